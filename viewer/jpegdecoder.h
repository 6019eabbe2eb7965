#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

/// Decodes a whole JPEG file held in memory into a picture of its full size, in the format Qt paints
/// fastest: baseline or progressive, colour, greyscale or CMYK (Adobe's inverted CMYK and YCCK
/// included), any sampling, with or without restart markers. Failures are thrown as CitymapError:
/// "JPEG error #<n>" with libjpeg's own message code, or the too-large message for a sheet beyond
/// SheetLimits. Damage the decoder works around (warnings, data cut short after a valid header) is
/// not a failure. A baseline file with restart markers at the starts of rows of blocks is decoded in
/// bands on several threads, to the very same pixels; any other file, or any surprise in a band, is
/// read in one go.
class JpegDecoder
{
public:
    /// What a decode cost in SheetLimits' units of decoding work, and what it was allowed: `foreseen`
    /// as counted from the scan headers before decoding, `done` as libjpeg went through the scans.
    struct Work
    {
        qint64 foreseen = 0;
        qint64 done = 0;
        qint64 allowed = 0;
        int bands = 1; ///< bands of the picture decoded side by side (1: the file was read in one go)
    };

    /// How a file that allows bands is decoded: in bands side by side, or in one pass (to compare with).
    enum class Passes { Bands, One };

    /// The picture in QImage::Format_RGB32. A sheet with more than SheetLimits::MaxPixels pixels, or
    /// whose pixels cannot be allocated, is refused before any pixel memory is taken, and one whose
    /// scans would cost more than SheetLimits::maxDecodingWork() before its pixels are decoded; the
    /// message names `fileName`. Data past SheetLimits::maxFileBytes() is not looked at.
    static QImage decode(QByteArrayView jpegData, const QString &fileName = QString(), Work *work = nullptr,
                         Passes passes = Passes::Bands);

    /// The picture size a file's header gives, or an invalid size when the header cannot be read
    /// from `jpegStart`.
    static QSize frameSize(QByteArrayView jpegStart);

    /// "Лист <fileName> слишком велик: <width> × <height> точек".
    static QString tooLargeMessage(const QString &fileName, qint64 width, qint64 height);
};
