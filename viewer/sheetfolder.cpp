#include "sheetfolder.h"

#include "citymaperror.h"
#include "jpegdecoder.h"
#include "mapgeometry.h"
#include "sheetfile.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

/// A path that reaches the folder `folder` names, byte for byte: its text when that is the same
/// bytes, or else a path through a descriptor held open on it, which `heldFd` receives (or -1).
QString reachableFolder(const QByteArray &folder, int &heldFd)
{
    heldFd = -1;
    const QString decoded = QFile::decodeName(folder);
    if (QFile::encodeName(decoded) == folder)
        return decoded;
#ifdef Q_OS_LINUX
    heldFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (heldFd >= 0)
        return QStringLiteral("/proc/self/fd/%1").arg(heldFd);
#endif
    return decoded;
}

void closeHeld(int &fd)
{
#ifdef Q_OS_LINUX
    if (fd >= 0)
        ::close(fd);
#endif
    fd = -1;
}

} // namespace

SheetFolder::~SheetFolder()
{
    closeHeld(m_heldFd);
}

void SheetFolder::setPath(const QString &dir)
{
    closeHeld(m_heldFd);
    m_path = dir;
    m_reachable.clear();
}

void SheetFolder::setPathBeside(const QByteArray &folder, const QString &shownAs)
{
    closeHeld(m_heldFd);
    m_path = shownAs + QStringLiteral("/Pictures");
    m_reachable = reachableFolder(folder, m_heldFd) + QStringLiteral("/Pictures");
    if (m_reachable == m_path)
        m_reachable.clear();
}

QString SheetFolder::sheetPath(int pictNum) const
{
    return MapGrid::sheetPath(m_path, pictNum);
}

const QByteArray &SheetFolder::read(int pictNum)
{
    if (m_reachable.isEmpty()) {
        m_bytes = SheetFile::read(sheetPath(pictNum), std::move(m_bytes));
        return m_bytes;
    }
    const QString reachable = MapGrid::sheetPath(m_reachable, pictNum);
    try {
        m_bytes = SheetFile::read(reachable, std::move(m_bytes));
    } catch (const CitymapError &error) {
        throw CitymapError(QString(error.message()).replace(reachable, sheetPath(pictNum)));
    }
    return m_bytes;
}

void SheetFolder::releaseLargeFile()
{
    if (m_bytes.capacity() > KeptFileBytes)
        m_bytes = QByteArray();
}

bool SheetFolder::opensSlowly(QByteArrayView jpeg)
{
    const QSize frame = JpegDecoder::frameSize(jpeg);
    return frame.isValid() && qint64(frame.width()) * frame.height() >= SlowSheetPixels;
}

void SheetFolder::returnFreedSheets()
{
#ifdef __GLIBC__
    // A fixed threshold also keeps glibc from raising it; blocks above it are mapped on their own.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
