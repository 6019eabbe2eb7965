/*
 * Loads a whole scan file into memory and decodes it, turning each failure it meets into a
 * CitymapError that holds only the reason, since the caller adds the path. The leading bytes
 * choose the decoder, not the file's extension. The pixel limit is applied before decoding
 * wherever the header gives a size, so an oversized picture is refused before memory is spent on
 * it.
 */
#include "scanreader.h"

#include "citymaperror.h"
#include "jpegdecoder.h"
#include "regularfile.h"
#include "sheetlimits.h"

#include <QBuffer>
#include <QImageReader>

#include <new>

namespace {

QString tooLarge(QSize size)
{
    return QStringLiteral("%1 × %2 pixels, more than the viewer's largest sheet (%3 pixels)")
        .arg(size.width())
        .arg(size.height())
        .arg(SheetLimits::MaxPixels);
}

} // namespace

namespace ScanReader {

QImage read(const QString &path)
{
    RegularFile file(path);
    switch (file.status()) {
    case RegularFile::Status::Open:
        break;
    case RegularFile::Status::Missing:
        throw CitymapError(QStringLiteral("no such file"));
    case RegularFile::Status::Directory:
        throw CitymapError(QStringLiteral("a directory, not a file"));
    case RegularFile::Status::NotRegular:
        throw CitymapError(QStringLiteral("not a regular file"));
    default:
        throw CitymapError(file.errorString());
    }
    QByteArray bytes;
    try {
        // The byte limit is derived from the pixel limit. Running out of memory is rethrown as
        // CitymapError, the one type the caller catches.
        bytes = file.readAll(SheetLimits::maxFileBytes(SheetLimits::MaxPixels));
    } catch (const std::bad_alloc &) {
        throw CitymapError(QStringLiteral("out of memory"));
    }
    // readAll() reports trouble through the file's status, so the status is looked at again before
    // the bytes are used.
    if (file.status() == RegularFile::Status::TooLarge)
        throw CitymapError(QStringLiteral("larger than any sheet the viewer takes"));
    if (file.status() != RegularFile::Status::Open)
        throw CitymapError(file.errorString());
    if (bytes.isEmpty())
        throw CitymapError(QStringLiteral("an empty file"));

    // FF D8 is the marker that starts every JPEG stream.
    if (bytes.startsWith("\xFF\xD8")) {
        // The product is taken in 64 bits: 65535 × 65535 is 4294836225, more than an int holds. A
        // frame size that cannot be read is left for decode() to deal with.
        const QSize frame = JpegDecoder::frameSize(bytes);
        if (frame.isValid() && qint64(frame.width()) * frame.height() > SheetLimits::MaxPixels)
            throw CitymapError(tooLarge(frame));
        try {
            return JpegDecoder::decode(bytes, path);
        } catch (const CitymapError &e) {
            throw CitymapError(QStringLiteral("not a readable JPEG (%1)").arg(e.message()));
        }
    }
    // The buffer refers to `bytes` without copying them, so `bytes` must outlive both the buffer
    // and the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Some formats do not tell their size before decoding; size() is then invalid and the check
    // after the read takes over.
    const QSize size = reader.size();
    if (!reader.canRead())
        throw CitymapError(QStringLiteral("not a JPEG, PNG or TIFF picture"));
    if (size.isValid() && qint64(size.width()) * size.height() > SheetLimits::MaxPixels)
        throw CitymapError(tooLarge(size));
    // The size is checked above: a sheet-sized scan of 16 bits a channel may take 8 bytes a pixel.
    QImageReader::setAllocationLimit(int(SheetLimits::MaxPixels * 8 / (1024 * 1024)));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw CitymapError(QStringLiteral("not a readable %1 picture (%2)")
                               .arg(QString::fromLatin1(reader.format()).toUpper(), reader.errorString()));
    if (qint64(image.width()) * image.height() > SheetLimits::MaxPixels)
        throw CitymapError(tooLarge(image.size()));
    // Pictures with a palette or 16 bits a channel come out in the same 32-bit layout as the rest.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace ScanReader
