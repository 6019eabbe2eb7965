#include "sheetfile.h"

#include "citymaperror.h"
#include "jpegdecoder.h"
#include "regularfile.h"
#include "sheetlimits.h"

#include <new>

namespace {

CitymapError cannotOpen(const QString &path)
{
    return CitymapError(QStringLiteral("Не могу открыть файл ") + path);
}

} // namespace

QByteArray SheetFile::read(const QString &path, QByteArray buffer)
{
    try {
        RegularFile file(path);
        if (!file.isOpen())
            throw cannotOpen(path);
        // Nothing past what a sheet of the size its header gives can need: a file padded to gigabytes
        // costs no more than the sheet it holds.
        const qint64 size = file.size();
        QByteArray data = std::move(buffer);
        data.resize(qsizetype(qMin(size, SheetLimits::HeaderBytes)));
        qsizetype filled = file.readInto(data, 0);
        if (filled == data.size() && size > data.size()) {
            const QSize frame = JpegDecoder::frameSize(data);
            const qint64 limit = frame.isValid()
                                     ? SheetLimits::maxFileBytes(qint64(frame.width()) * frame.height())
                                     : SheetLimits::HeaderBytes;
            data.resize(qsizetype(qMin(size, limit)));
            filled = file.readInto(data, filled);
        }
        if (filled < 0)
            throw cannotOpen(path);
        data.truncate(filled);
        return data;
    } catch (const std::bad_alloc &) {
        throw cannotOpen(path);
    }
}
