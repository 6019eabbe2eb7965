#pragma once

#include <QByteArray>
#include <QString>

/// A file opened for reading only when it is a regular file. It is opened without waiting (a FIFO
/// nobody writes to would otherwise hold the open) and the opened file itself is checked, so a FIFO,
/// a device or a folder put in the path's place between a check and the open is refused all the same.
/// Reads never go past what the caller asks for: a wrong file (a disk image, a device) cannot take the
/// machine's memory.
class RegularFile
{
public:
    enum class Status {
        Open,       ///< a regular file, ready to read
        Missing,    ///< nothing has the name (or a folder on the way is a file)
        Directory,  ///< a folder
        NotRegular, ///< a FIFO, a device, a socket
        TooLarge,   ///< holds more than readAll() was allowed to read
        Failed,     ///< cannot be opened or read for another reason: errorString()
    };

    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    /// The system's reason for the last failure to open or read, as QFile states it.
    const QString &errorString() const { return m_errorString; }
    /// The size the opened file states; 0 for files that state none (under /proc).
    qint64 size() const { return m_size; }

    /// Reads on into `data` from index `from` until `data` is full or the file ends, and returns how
    /// many bytes `data` then holds; -1 when a read fails (status Failed).
    qsizetype readInto(QByteArray &data, qsizetype from);
    /// The rest of the file when it holds at most `limit` bytes more. Otherwise the status becomes
    /// TooLarge (Failed when a read fails) and the result is empty. Reads in pieces, so a file that
    /// grows while it is read, or states no size, still stops at the limit.
    QByteArray readAll(qint64 limit);

private:
    void fail(Status status, int error = 0);

    int m_fd = -1;
    Status m_status = Status::Failed;
    QString m_errorString;
    qint64 m_size = 0;
};
