#include "sheetfile.h"

#include "citymaperror.h"
#include "jpegdecoder.h"
#include "sheetlimits.h"

#include <QFile>

#include <new>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

CitymapError cannotOpen(const QString &path)
{
    return CitymapError(QStringLiteral("Не могу открыть файл ") + path);
}

#ifndef Q_OS_WIN
/// Closes a file descriptor when the read is over, however it ends.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Fills `data` from `from` on as far as the file goes; returns the bytes it holds then.
qsizetype readInto(int fd, QByteArray *data, qsizetype from, const QString &path)
{
    qsizetype filled = from;
    while (filled < data->size()) {
        const ssize_t n = ::read(fd, data->data() + filled, size_t(data->size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw cannotOpen(path);
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}
#endif

} // namespace

QByteArray SheetFile::read(const QString &path, QByteArray buffer)
{
    try {
#ifdef Q_OS_WIN
        Q_UNUSED(buffer);
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw cannotOpen(path);
        return file.readAll();
#else
        // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
        const FileDescriptor fd(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat status;
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            throw cannotOpen(path);
        // Nothing past what a sheet of the size its header gives can need: a file padded to gigabytes
        // costs no more than the sheet it holds.
        const qint64 size = qint64(status.st_size);
        QByteArray data = std::move(buffer);
        data.resize(qsizetype(qMin(size, SheetLimits::HeaderBytes)));
        qsizetype filled = readInto(fd.get(), &data, 0, path);
        if (filled == data.size() && size > data.size()) {
            const QSize frame = JpegDecoder::frameSize(data);
            const qint64 limit = frame.isValid()
                                     ? SheetLimits::maxFileBytes(qint64(frame.width()) * frame.height())
                                     : SheetLimits::HeaderBytes;
            data.resize(qsizetype(qMin(size, limit)));
            filled = readInto(fd.get(), &data, filled, path);
        }
        data.truncate(filled);
        return data;
#endif
    } catch (const std::bad_alloc &) {
        throw cannotOpen(path);
    }
}
