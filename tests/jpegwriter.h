#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

/// Writes JPEG files of every kind a scanner or a print workflow makes, with libjpeg itself, for the
/// tests of the decoder and the sheet reader: baseline or progressive, greyscale, RGB, YCbCr, CMYK
/// and YCCK, any sampling, restart markers, arithmetic coding. Pixels come from a function that
/// gives each one's RGB colour; for the CMYK kinds the colour is turned into inks, stored inverted
/// as Adobe's files hold them when the Adobe marker is written.
class JpegWriter
{
public:
    using Colour = std::function<QColor(int x, int y)>;

    QSize size{64, 48};
    J_COLOR_SPACE stored = JCS_YCbCr; // JCS_GRAYSCALE, JCS_RGB, JCS_YCbCr, JCS_CMYK or JCS_YCCK
    bool progressive = false;
    bool arithmetic = false;
    bool adobeMarker = true; // for CMYK: without it the inks are stored plainly
    QList<QSize> sampling;   // per component, h x v; empty keeps libjpeg's defaults
    unsigned restartInterval = 0;
    int restartInRows = 0;
    int quality = 90;

    QByteArray write(const Colour &colour) const
    {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char *buffer = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&c, &buffer, &length);
        const bool inks = stored == JCS_CMYK || stored == JCS_YCCK;
        c.image_width = JDIMENSION(size.width());
        c.image_height = JDIMENSION(size.height());
        c.input_components = stored == JCS_GRAYSCALE ? 1 : inks ? 4 : 3;
        c.in_color_space = stored == JCS_GRAYSCALE ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_colorspace(&c, stored);
        jpeg_set_quality(&c, quality, TRUE);
        c.write_Adobe_marker = inks ? adobeMarker : c.write_Adobe_marker;
        for (int i = 0; i < sampling.size() && i < c.num_components; ++i) {
            c.comp_info[i].h_samp_factor = sampling[i].width();
            c.comp_info[i].v_samp_factor = sampling[i].height();
        }
        c.arith_code = arithmetic;
        c.restart_interval = restartInterval;
        c.restart_in_rows = restartInRows;
        if (progressive)
            jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(size_t(size.width()) * c.input_components);
        while (c.next_scanline < c.image_height) {
            for (int x = 0; x < size.width(); ++x)
                store(colour(x, int(c.next_scanline)), &row[size_t(x) * c.input_components], inks);
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&c, rows, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(length));
        std::free(buffer);
        return out;
    }

    /// Four quarters: red top left, green top right, blue bottom left, grey (100, 100, 100) bottom
    /// right.
    static QColor quarters(int x, int y, QSize size)
    {
        const bool right = x >= size.width() / 2;
        if (y < size.height() / 2)
            return right ? QColor(0, 255, 0) : QColor(255, 0, 0);
        return right ? QColor(100, 100, 100) : QColor(0, 0, 255);
    }

    /// `jpeg` with the picture size in its frame header replaced.
    static QByteArray withFrameSize(QByteArray jpeg, int width, int height)
    {
        for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
            const auto marker = uchar(jpeg[i + 1]);
            if (uchar(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                marker != 0xC8 && marker != 0xCC) {
                jpeg[i + 5] = char(height >> 8);
                jpeg[i + 6] = char(height);
                jpeg[i + 7] = char(width >> 8);
                jpeg[i + 8] = char(width);
                return jpeg;
            }
        }
        std::fprintf(stderr, "no frame header\n");
        std::abort();
    }

    /// `jpeg` with its last scan (header and data) written `extra` more times before the end marker.
    static QByteArray withLastScanRepeated(const QByteArray &jpeg, int extra)
    {
        const qsizetype scan = jpeg.lastIndexOf("\xFF\xDA");
        const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
        if (scan < 0 || end < scan) {
            std::fprintf(stderr, "no last scan\n");
            std::abort();
        }
        QByteArray out = jpeg.left(end);
        for (int i = 0; i < extra; ++i)
            out += jpeg.mid(scan, end - scan);
        return out + jpeg.mid(end);
    }

private:
    void store(QColor colour, unsigned char *out, bool inks) const
    {
        if (stored == JCS_GRAYSCALE) {
            out[0] = uchar(qGray(colour.rgb()));
        } else if (!inks) {
            out[0] = uchar(colour.red());
            out[1] = uchar(colour.green());
            out[2] = uchar(colour.blue());
        } else {
            // Black takes what the three lights share; the colour inks the rest.
            const int light = qMax(colour.red(), qMax(colour.green(), colour.blue()));
            const auto part = [light](int value) { return light == 0 ? 0 : 255 * (light - value) / light; };
            const int ink[4] = {part(colour.red()), part(colour.green()), part(colour.blue()), 255 - light};
            for (int i = 0; i < 4; ++i)
                out[i] = uchar(adobeMarker ? 255 - ink[i] : ink[i]);
        }
    }
};
