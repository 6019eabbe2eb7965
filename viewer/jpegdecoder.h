#pragma once

#include "sheetlimits.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

/// Decodes a whole JPEG file held in memory into a picture of its full size, in the format Qt paints
/// fastest: baseline or progressive, colour, greyscale or CMYK (Adobe's inverted CMYK and YCCK
/// included), any sampling, with or without restart markers. Failures are thrown as CitymapError:
/// "JPEG error #<n>" with libjpeg's own message code, or for a sheet beyond SheetLimits the message that
/// names the limit: its size, its scans' work, or the memory it needs. Damage the decoder works around
/// (warnings, data cut short after a valid header) is not a failure. A baseline file with restart markers at
/// the starts of rows of blocks is decoded in bands on several threads, to the very same pixels; any other
/// file, or any surprise in a band, is read in one go.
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
        qint64 memory = 0; ///< the bytes the decode takes at its peak, as foreseen from the header
        int bands = 1;     ///< bands of the picture decoded side by side (1: the file was read in one go)
    };

    /// How a file that allows bands is decoded: in bands side by side, or in one pass (to compare with).
    enum class Passes { Bands, One };

    /// The picture in QImage::Format_RGB32. A sheet with more than SheetLimits::MaxPixels pixels, or
    /// whose decode would take more than `memoryBudget` bytes at its peak, is refused before any pixel
    /// memory is taken, and so is one whose pixels cannot be allocated; one whose scans would cost more
    /// than SheetLimits::maxDecodingWork() is refused before its pixels are decoded. The message names
    /// `fileName`. Data past SheetLimits::maxFileBytes() is not looked at.
    static QImage decode(QByteArrayView jpegData, const QString &fileName = QString(), Work *work = nullptr,
                         Passes passes = Passes::Bands, qint64 memoryBudget = SheetLimits::memoryBudget());

    /// The picture size a file's header gives, or an invalid size when the header cannot be read
    /// from `jpegStart`.
    static QSize frameSize(QByteArrayView jpegStart);

    /// "Лист <fileName> слишком велик: <width> × <height> точек".
    static QString tooLargeMessage(const QString &fileName, qint64 width, qint64 height);
    /// "Лист <fileName> слишком сложен: работы в <n,n> раза больше, чем у обычного листа того же
    /// размера, а допустимо в 6 раз", the factor `work` / `baselineWork` in tenths, rounded up.
    static QString tooMuchWorkMessage(const QString &fileName, qint64 work, qint64 baselineWork);
    /// "Для листа <fileName> не хватает памяти: нужно около <needed> МБ", and when `budget` is the reason
    /// ", а можно взять не больше <budget> МБ, половину памяти компьютера"; mebibytes, rounded up.
    static QString outOfMemoryMessage(const QString &fileName, qint64 needed, qint64 budget);
};
