#include "inifile.h"

#include "citymaperror.h"
#include "regularfile.h"
#include "textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// What the temporary file of a save adds to the file's name; the six X become a unique part.
const QString TemporarySuffix = QStringLiteral(".save-XXXXXX");

const QString Utf8Bom = QStringLiteral("\u00EF\u00BB\u00BF");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The name of the section a line opens, or nothing when the line is no section header.
std::optional<QStringView> sectionName(QStringView line, bool firstLine)
{
    if (firstLine && line.startsWith(Utf8Bom))
        line = line.sliced(Utf8Bom.size());
    line = trimmedBlanks(line);
    if (!line.startsWith(u'['))
        return std::nullopt;
    line = line.sliced(1);
    const qsizetype close = line.indexOf(u']');
    return trimmedBlanks(close < 0 ? line : line.first(close));
}

struct KeyLine
{
    QStringView key;
    QStringView value;
};

std::optional<KeyLine> keyLine(QStringView line)
{
    const QStringView text = trimmedBlanks(line);
    if (text.startsWith(u';'))
        return std::nullopt;
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QStringView key = trimmedBlanks(text.first(equals));
    if (key.isEmpty())
        return std::nullopt;
    return KeyLine{key, trimmedBlanks(text.sliced(equals + 1))};
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString withPath(const char *format, const QString &fileName)
{
    return QString::fromUtf8(format).arg(QDir::toNativeSeparators(fileName));
}

// Whether the written blocks have reached the disk. A file system may report a failure (an I/O error,
// a full disk it learns of only now) at this point and nowhere else.
bool syncedToDisk(const QFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// Makes the rename itself last through a power cut. The new file is in place already, so a failure
// here is nothing to report.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Puts `from` in the place of `to` in one step, over the old file.
bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

#ifdef Q_OS_UNIX
// A save holds a lock on its temporary file until the rename, so that another save (of this program
// run twice) tells a file being written from one that a killed save left behind. Whether the name
// still holds the file once locked: another save may have taken it for a leftover just before.
bool lockedAsOurs(const QTemporaryFile &file)
{
    ::flock(file.handle(), LOCK_EX | LOCK_NB); // where the file system has no locks, nothing is removed
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(file.handle(), &opened) == 0 &&
           ::stat(QFile::encodeName(file.fileName()).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the temporary files that saves of `fileName` left in `folder` when they were killed before
// their rename: regular files of this user, named as a save names them, that no running save holds.
void removeLeftovers(const QString &folder, const QString &fileName)
{
    const QString prefix = fileName + TemporarySuffix.chopped(6);
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status = {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}
#endif

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

void IniFile::load()
{
    m_lines.clear();
    m_damaged = false;

    // Opened without waiting: a FIFO or a device would block the start or read without end.
    RegularFile file(m_fileName);
    if (file.status() == RegularFile::Status::Missing)
        return;
    const QByteArray bytes = file.readAll(MaxFileSize);
    if (!file.isOpen())
        throw CitymapError(withPath("Не могу прочитать %1", m_fileName));
    setBytes(bytes);
    // Counted as save() writes it (CRLF, no NULs): a file in that form already (one this program wrote)
    // up to the limit, any other with room left for the keys a program sets, so that what is read can
    // be written back and what is written can be read again.
    const QByteArray written = toBytes();
    if (written.size() > MaxFileSize - (written == bytes ? 0 : RoomForKeys)) {
        m_lines.clear();
        m_damaged = false;
        throw CitymapError(withPath("Не могу прочитать %1", m_fileName));
    }
}

void IniFile::setBytes(const QByteArray &bytes)
{
    m_damaged = bytes.contains('\0');
    m_lines.clear();
    // The lines end as in the gazetteer's line files.
    std::vector<qsizetype> ends;
    std::vector<unsigned char> breaks;
    TextLines::split(bytes, ends, breaks);
    qsizetype start = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        m_lines.append(QString::fromLatin1(bytes.sliced(start, ends[i] - start)));
        start = ends[i] + breaks[i];
    }
}

IniFile::SectionSpan IniFile::findSection(const QString &section) const
{
    SectionSpan span;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i], i == 0);
        if (!name)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section))
            span.header = i;
    }
    if (span.header >= 0)
        span.end = m_lines.size();
    return span;
}

qsizetype IniFile::findKey(const SectionSpan &span, const QString &key) const
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const auto line = keyLine(m_lines[i]);
        if (line && sameName(line->key, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const SectionSpan span = findSection(section);
    if (span.header < 0)
        return std::nullopt;
    const qsizetype index = findKey(span, key);
    if (index < 0)
        return std::nullopt;
    return keyLine(m_lines[index])->value.toString();
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + value;
    const SectionSpan span = findSection(section);
    if (span.header < 0) {
        m_lines << u'[' + section + u']' << line;
        return;
    }
    if (const qsizetype index = findKey(span, key); index >= 0) {
        m_lines[index] = line;
        return;
    }
    qsizetype insertAt = span.end;
    while (insertAt > span.header + 1 && trimmedBlanks(m_lines[insertAt - 1]).isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    for (const QString &line : m_lines) {
        QByteArray latin1 = line.toLatin1();
        if (latin1.contains('\0')) {
            const bool onlyNuls = latin1.count('\0') == latin1.size();
            latin1.replace('\0', QByteArray());
            if (onlyNuls)
                continue;
        }
        bytes += latin1;
        bytes += "\r\n";
    }
    return bytes;
}

void IniFile::save() const
{
    // A link is written through, as an editor does: the file it leads to is replaced.
    QFileInfo target(m_fileName);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString folder = target.absolutePath();
    const QByteArray bytes = toBytes();
    // A file the reader refuses would lock the placement out at every start and close from then on. A
    // file that was read is always within this: the reader leaves room for the keys set since.
    if (bytes.size() > MaxFileSize || !QDir().mkpath(folder))
        throw CitymapError(withPath("Не могу записать в %1", m_fileName));
#ifdef Q_OS_UNIX
    removeLeftovers(folder, target.fileName());
#endif
    // Written beside the old file and renamed over it only when all of it is on the disk, so a crash or a
    // full disk never leaves half a file behind; on a failure it goes with `file`.
    std::unique_ptr<QTemporaryFile> file;
    for (int attempt = 0; attempt < 3 && !file; ++attempt) {
        auto opened = std::make_unique<QTemporaryFile>(target.absoluteFilePath() + TemporarySuffix);
        if (!opened->open())
            break;
#ifdef Q_OS_UNIX
        if (!lockedAsOurs(*opened))
            continue;
        // The new file keeps the old one's permissions.
        struct stat old = {};
        if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0)
            ::fchmod(opened->handle(), old.st_mode & 07777);
#endif
        file = std::move(opened);
    }
    const bool written = file && file->write(bytes) == bytes.size() && file->flush() &&
                         file->error() == QFileDevice::NoError && syncedToDisk(*file) &&
                         replaceFile(file->fileName(), target.absoluteFilePath());
    if (!written)
        throw CitymapError(withPath("Не могу записать в %1", m_fileName));
    file->setAutoRemove(false);
    syncFolder(folder);
}
