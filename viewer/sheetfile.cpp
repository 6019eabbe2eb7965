#include "sheetfile.h"

#include "citymaperror.h"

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

int s_readCount = 0;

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
#endif

} // namespace

int SheetFile::readCount()
{
    return s_readCount;
}

QByteArray SheetFile::readSheetFile(const QString &path)
{
    ++s_readCount;
    try {
#ifdef Q_OS_WIN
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
        QByteArray data(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < data.size()) {
            const ssize_t n = ::read(fd.get(), data.data() + filled, size_t(data.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw cannotOpen(path);
            if (n == 0)
                break;
            filled += n;
        }
        data.truncate(filled);
        return data;
#endif
    } catch (const std::bad_alloc &) {
        throw cannotOpen(path);
    }
}
