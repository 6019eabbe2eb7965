#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

/// A small RAM file system (tmpfs) mounted for one test, that can be filled up to a chosen amount of
/// free space: the full disk a user meets, for real. Mounting needs root; mount() says why it could not.
class FullFileSystem
{
public:
    FullFileSystem() = default;
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;
    ~FullFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir->path()});
    }

    /// Mounts `kilobytes` of tmpfs on a fresh folder. Returns why it could not, or an empty text.
    QString mount(int kilobytes)
    {
        if (::geteuid() != 0)
            return QStringLiteral("mounting a small file system needs root");
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return QStringLiteral("no temporary folder");
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1k,mode=0755").arg(kilobytes), QStringLiteral("tmpfs"),
                     m_dir->path()});
        if (!mount.waitForFinished(-1) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            return QStringLiteral("mount -t tmpfs failed: ") +
                   QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        m_mounted = true;
        return QString();
    }

    QString path() const { return m_dir->path(); }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

    /// Fills the file system with a file until no block is left, then gives back `freeBytes` (a multiple
    /// of the 4 KB page). Returns whether the file system ended up as asked.
    bool fill(qint64 freeBytes) const
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        return filler.size() >= freeBytes && filler.resize(filler.size() - freeBytes);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_mounted = false;
};
