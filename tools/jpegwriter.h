#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

/// Writes JPEG files in memory with libjpeg, for the sample sheets, the test files and the benchmarks:
/// baseline or progressive (libjpeg's simple progression or a scan script of one's own), Huffman
/// tables standard or optimised, arithmetic coding, greyscale, RGB, YCbCr, CMYK and YCCK with or
/// without Adobe's marker, any sampling, restart markers. Set the options, then write a QImage or
/// pixels given one at a time. Failures come back as an empty array with libjpeg's message; nothing
/// is kept between writes, so one writer may be used from several threads.
class JpegWriter
{
public:
    /// How the file stores its colour.
    enum class Stored { Greyscale, Rgb, YCbCr, Cmyk, Ycck };

    /// One scan of a scan script: the components it holds (indices into the frame's), the coefficients
    /// from `first` to `last` (0 to 63), and the bit positions of successive approximation.
    struct Scan
    {
        QList<int> components;
        int first = 0;
        int last = 63;
        int high = 0;
        int low = 0;
    };

    /// Writes the samples of the pixel at `x`, `y` into `samples`, as many as the stored colour takes
    /// in: one grey level for Greyscale; red, green and blue for Rgb and YCbCr; the four inks for
    /// Cmyk and Ycck, as they are to be stored (Adobe's files hold them inverted).
    using Pixel = std::function<void(int x, int y, unsigned char *samples)>;

    QSize size; // for write(Pixel); write(QImage) takes the image's
    Stored stored = Stored::YCbCr;
    int quality = 75;             // 1 to 100
    bool optimiseHuffman = false; // progressive files get optimised tables whatever this says
    bool progressive = false;     // libjpeg's simple progression, when `scans` is empty
    bool arithmetic = false;
    bool adobeMarker = true;      // for Cmyk and Ycck
    QList<QSize> sampling;        // per component, h x v; those not given keep libjpeg's defaults
    unsigned restartInterval = 0; // in MCUs
    int restartInRows = 0;        // in rows of MCUs, when `restartInterval` is 0
    QList<Scan> scans;            // a scan script of its own; empty for libjpeg's

    /// The JPEG file of `image`, stored as `stored` says (Greyscale, Rgb or YCbCr); an empty array,
    /// with libjpeg's message in `error`, on failure.
    QByteArray write(const QImage &image, QString *error = nullptr) const;
    /// The JPEG file of `size` pixels from `pixel`; an empty array, with libjpeg's message in `error`,
    /// on failure.
    QByteArray write(const Pixel &pixel, QString *error = nullptr) const;

    /// `jpeg` as `jpegtran -restart 1 -copy none` writes it: the same coefficients, sequential, with a
    /// restart marker at the start of every row of MCUs, and of the other markers only those libjpeg
    /// writes itself (JFIF, and Adobe's when the file has it), so the same picture. A file the viewer
    /// refuses (by SheetLimits: its size, the memory, its scans' work) is refused with the viewer's
    /// message in `error`, before any of its scans is read; one that does not read gives an empty array
    /// with libjpeg's message.
    static QByteArray withRestartMarkers(QByteArrayView jpeg, QString *error = nullptr);
    /// `jpeg` with the picture size in its frame header replaced; `jpeg` itself when it has none.
    static QByteArray withFrameSize(QByteArray jpeg, int width, int height);
    /// `jpeg` with its last scan (header and data) written `extra` more times before the end marker;
    /// `jpeg` itself when it has no scan.
    static QByteArray withLastScanRepeated(const QByteArray &jpeg, int extra);
};
