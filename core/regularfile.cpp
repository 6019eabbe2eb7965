/*
 * Opens a path without waiting, checks the type of what was opened, and reads from it up to a
 * limit. The platform block gives Windows and POSIX the same small set of helpers, so the class
 * below it is written once. Failures go through fail(), which sets the status and closes the
 * descriptor; later reads then return at once because isOpen() is false.
 */
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <climits>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Windows has no FIFOs to wait on; its C runtime offers the same calls under other names.
using Stat = struct _stat64;
int openForReading(const QString &path)
{
    // _O_BINARY keeps the C runtime from turning CRLF into LF and from ending at a Ctrl-Z byte.
    return ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDONLY | _O_BINARY);
}
int statusOf(int fd, Stat *status)
{
    return ::_fstat64(fd, status);
}
int statusOf(const QString &path, Stat *status)
{
    return ::_wstat64(reinterpret_cast<const wchar_t *>(path.utf16()), status);
}
qint64 readSome(int fd, char *data, qint64 size)
{
    // _read() takes an unsigned count and returns an int, so a larger request is cut; readInto()
    // loops for the rest.
    return ::_read(fd, data, unsigned(qMin<qint64>(size, INT_MAX)));
}
void closeFile(int fd)
{
    ::_close(fd);
}
bool isRegular(const Stat &status)
{
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
bool isDirectory(const Stat &status)
{
    return (status.st_mode & _S_IFMT) == _S_IFDIR;
}
#else
using Stat = struct stat;
int openForReading(const QString &path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
int statusOf(int fd, Stat *status)
{
    return ::fstat(fd, status);
}
int statusOf(const QString &path, Stat *status)
{
    return ::stat(QFile::encodeName(path).constData(), status);
}
qint64 readSome(int fd, char *data, qint64 size)
{
    return qint64(::read(fd, data, size_t(size)));
}
void closeFile(int fd)
{
    ::close(fd);
}
bool isRegular(const Stat &status)
{
    return S_ISREG(status.st_mode);
}
bool isDirectory(const Stat &status)
{
    return S_ISDIR(status.st_mode);
}
#endif

} // namespace

RegularFile::RegularFile(const QString &path)
{
    m_fd = openForReading(path);
    Stat status;
    if (m_fd < 0) {
        // Saved because statusOf() below may change errno.
        const int error = errno;
        // A folder or a device that cannot be opened is still told as what it is.
        if (statusOf(path, &status) == 0 && !isRegular(status))
            fail(isDirectory(status) ? Status::Directory : Status::NotRegular);
        else
            fail(error == ENOENT || error == ENOTDIR ? Status::Missing : Status::Failed, error);
        return;
    }
    // Asks about the descriptor, not the path, which may name something else by now.
    if (statusOf(m_fd, &status) != 0) {
        fail(Status::Failed, errno);
        return;
    }
    if (!isRegular(status)) {
        fail(isDirectory(status) ? Status::Directory : Status::NotRegular);
        return;
    }
    m_status = Status::Open;
    m_size = qint64(status.st_size);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        closeFile(m_fd);
}

void RegularFile::fail(Status status, int error)
{
    m_status = status;
    // The same text QFile gives for the same failure.
    m_errorString = error != 0 ? qt_error_string(error) : QString();
    if (m_fd >= 0) {
        closeFile(m_fd);
        // Keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
    }
}

qsizetype RegularFile::readInto(QByteArray &data, qsizetype from)
{
    if (!isOpen())
        return -1;
    qsizetype filled = from;
    while (filled < data.size()) {
        const qint64 n = readSome(m_fd, data.data() + filled, data.size() - filled);
        // A signal can interrupt a read before it has any data; the read is then tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(Status::Failed, errno);
            return -1;
        }
        if (n == 0)
            break;
        filled += qsizetype(n);
    }
    // Less than data.size() here means the file ended; readAll() relies on it.
    return filled;
}

QByteArray RegularFile::readAll(qint64 limit)
{
    if (!isOpen())
        return {};
    if (m_size > limit) {
        fail(Status::TooLarge);
        return {};
    }
    // In pieces up to one byte past the limit, which tells a file that holds more.
    constexpr qint64 Piece = 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(m_size + 1));
    qsizetype filled = 0;
    for (;;) {
        // With a limit of 10 the first read asks for 11 bytes: a file of 10 fills 10 and ends, one
        // of 11 passes the limit and is refused.
        const qsizetype wanted = qsizetype(qMin(Piece, limit + 1 - filled));
        bytes.resize(filled + wanted);
        const qsizetype now = readInto(bytes, filled);
        if (now < 0)
            return {};
        const bool ended = now < filled + wanted;
        filled = now;
        if (filled > limit) {
            fail(Status::TooLarge);
            return {};
        }
        if (ended)
            break;
    }
    // Cuts the part of the last piece that no read filled.
    bytes.truncate(filled);
    return bytes;
}
