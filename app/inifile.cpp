#include "inifile.h"

#include "citymaperror.h"
#include "regularfile.h"
#include "textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Far more than any placement file; a bigger file is not ours and is not read into memory.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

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
bool syncedToDisk(const QSaveFile &file)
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
    const QString folder = QFileInfo(m_fileName).absolutePath();
    const QByteArray bytes = toBytes();
    // A file the reader refuses would lock the placement out at every start and close from then on.
    if (bytes.size() > MaxFileSize)
        throw CitymapError(withPath("Не могу записать в %1", m_fileName));
    QSaveFile file(m_fileName);
    // Unbuffered, so that a full disk fails the write itself. A buffered QSaveFile meets it only in the
    // flush inside commit(), which then still renames the cut-off file over the old one.
    const bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                         file.write(bytes) == bytes.size() && file.error() == QFileDevice::NoError &&
                         syncedToDisk(file);
    // Without commit() the temporary file goes with `file`, and the old file stays as it was.
    if (!written || !file.commit())
        throw CitymapError(withPath("Не могу записать в %1", m_fileName));
    syncFolder(folder);
}
