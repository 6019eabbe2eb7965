/*
 * Takes a folder for a tool's output and puts a finished run there. The constructor sorts the path
 * into one of three cases: an empty folder is written in place, a missing one is made by renaming
 * a temporary folder, and one with an earlier output is exchanged for the new one. The caller
 * writes under stagingPath() and then calls commit(), which lists the files in a marker; the next
 * run reads it to tell the tool's files from the user's.
 */
#include "outputfolder.h"

#include "citymaperror.h"
#include "regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

/// A marker holds a few lines per street and sheet: far less than this.
constexpr qint64 MaxMarkerBytes = qint64(64) << 20;
/// How many foreign files a refusal names.
constexpr int NamedFiles = 3;

// Reads errno, so it has to follow the failed call before another one changes it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// On POSIX, rename() replaces an empty folder, which commit() needs to move the earlier output
// onto a fresh temporary one. It also leaves its reason in errno for systemError().
bool renamed(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

/// The files an earlier output lists in its marker (its first line the title, then the files, one a
/// line); empty when `folder` holds no marker of one.
QSet<QString> markedFiles(const QString &folder, const OutputFolder::Kind &kind)
{
    RegularFile marker(folder + u'/' + kind.markerName);
    // readAll() closes the file when it is too long or a read fails, so the check after it covers
    // those cases as well as a missing marker.
    const QString text = QString::fromUtf8(marker.readAll(MaxMarkerBytes));
    if (!marker.isOpen())
        return {};
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.front() != kind.markerTitle)
        return {};
    lines.removeFirst();
    QSet<QString> files(lines.cbegin(), lines.cend());
    // The marker does not list itself. Adding it also keeps the set non-empty for an output of no
    // files, since the constructor takes an empty set as no marker.
    files.insert(kind.markerName);
    return files;
}

/// The entries of `folder` that the output did not write, as paths relative to it: files not in
/// `files`, folders that hold none of them, links and anything else.
QStringList foreignEntries(const QString &folder, const QSet<QString> &files)
{
    QSet<QString> folders;
    // A file a/b/c.html makes both a and a/b folders of the output.
    for (const QString &file : files) {
        for (qsizetype slash = file.indexOf(u'/'); slash > 0; slash = file.indexOf(u'/', slash + 1))
            folders.insert(file.first(slash));
    }
    QStringList foreign;
    const QDir base(folder);
    // Hidden and System bring in dot files, FIFOs and broken links; one missed here would be
    // deleted with the earlier output.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        // Links are tested first because isDir() and isFile() look through them: a link is foreign
        // even under a listed name.
        const bool ours = info.isSymLink() ? false
                          : info.isDir()   ? folders.contains(relative)
                          : info.isFile()  ? files.contains(relative)
                                           : false;
        if (!ours)
            foreign.append(relative);
    }
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

QString named(const QStringList &entries)
{
    QString text = entries.mid(0, NamedFiles).join(QStringLiteral(", "));
    if (entries.size() > NamedFiles)
        text += QStringLiteral(" and %1 more").arg(entries.size() - NamedFiles);
    return text;
}

} // namespace

OutputFolder::OutputFolder(const QString &path, const Kind &kind) : m_kind(kind), m_given(path)
{
    if (path.isEmpty())
        throw CitymapError(QStringLiteral("%1 needs a folder").arg(kind.option));
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir())
            throw CitymapError(QStringLiteral("%1 is not a folder; the %2 needs a new or an empty one")
                                   .arg(path, kind.noun));
        // With a link resolved, commit() renames the folder it points to and the link itself
        // stays.
        m_target = info.canonicalFilePath();
        if (m_target.isEmpty()) // a folder deleted while in use, such as a removed current folder
            throw CitymapError(QStringLiteral("%1 cannot be reached: %2").arg(path, systemError()));
        const bool empty =
            QDir(m_target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (empty) {
            m_inPlace = true;
            return;
        }
        // Without a marker the folder still passes when it holds nothing outside `unmarked`; that
        // list then stands in for the marker's.
        QSet<QString> files = markedFiles(m_target, kind);
        if (files.isEmpty() &&
            foreignEntries(m_target, {kind.unmarked.cbegin(), kind.unmarked.cend()}).isEmpty())
            files = {kind.unmarked.cbegin(), kind.unmarked.cend()};
        if (files.isEmpty())
            throw CitymapError(
                QStringLiteral("%1 is not empty and holds no earlier %2 (it has no %3; it holds "
                               "%4): nothing is written there; give a new or an empty folder")
                    .arg(path, kind.noun, kind.markerName, named(foreignEntries(m_target, {}))));
        // A marker alone is not enough: with index.html listed and notes.txt beside it, notes.txt
        // is foreign and the folder is refused.
        const QStringList foreign = foreignEntries(m_target, files);
        if (!foreign.isEmpty())
            throw CitymapError(QStringLiteral("%1 holds an earlier %2 and files it did not write (%3): "
                                              "nothing is written there; move them elsewhere or give "
                                              "another folder")
                                   .arg(path, kind.noun, named(foreign)));
        m_replacesEarlier = true;
    } else if (info.isSymLink()) {
        throw CitymapError(
            QStringLiteral("%1 is a link to nothing; give a new or an empty folder").arg(path));
    } else {
        // cleanPath() drops a trailing slash; out/ would otherwise have an empty fileName() below.
        m_target = QDir::cleanPath(info.absoluteFilePath());
    }

    const QFileInfo target(m_target);
    const QString parent = target.path();
    if (!QDir().mkpath(parent))
        throw CitymapError(QStringLiteral("cannot make the folder %1").arg(parent));
    // rename() cannot cross file systems, so the temporary folder is made beside the target: for
    // report it is .report- and six random characters.
    m_staging = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") + target.fileName() +
                                                QStringLiteral("-XXXXXX"));
    if (!m_staging->isValid())
        throw CitymapError(QStringLiteral("cannot write beside %1: %2").arg(path, m_staging->errorString()));
}

OutputFolder::~OutputFolder()
{
    // Output staged beside the target needs nothing here: m_staging deletes its folder unless
    // commit() switched that off.
    if (!m_inPlace || m_committed)
        return;
    // The folder was empty: what is in it now is what this run wrote.
    const QFileInfoList written =
        QDir(m_target).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : written) {
        // A link is removed as a link; removeRecursively() on it would empty the folder it points
        // to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString OutputFolder::stagingPath() const
{
    return m_inPlace ? m_target : m_staging->path();
}

void OutputFolder::commit()
{
    const QString staging = stagingPath();
    // Collected before the marker is written, and sorted because directory order is not fixed.
    QStringList files;
    const QDir base(staging);
    QDirIterator it(staging, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    std::sort(files.begin(), files.end());
    writeFile(staging + u'/' + m_kind.markerName,
              (m_kind.markerTitle + u'\n' + files.join(u'\n') + u'\n').toUtf8());
    if (m_inPlace) {
        m_committed = true;
        return;
    }

    // The temporary folder was made private; the output gets a new folder's permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(staging).constData(), 0777 & ~mask);

    if (!m_replacesEarlier) {
        if (!renamed(staging, m_target))
            throw CitymapError(
                QStringLiteral("cannot put the %1 in %2: %3").arg(m_kind.noun, m_given, systemError()));
        m_staging->setAutoRemove(false);
        return;
    }
    const QFileInfo target(m_target);
    // The earlier output is moved aside first because rename() does not replace a folder that has
    // files in it.
    QTemporaryDir earlier(target.path() + QStringLiteral("/.") + target.fileName() +
                          QStringLiteral("-old-XXXXXX"));
    if (!earlier.isValid() || !renamed(m_target, earlier.path()))
        throw CitymapError(QStringLiteral("cannot move the earlier %1 out of %2: %3")
                               .arg(m_kind.noun, m_given, systemError()));
    if (!renamed(staging, m_target)) {
        // Kept before the rename back, which may overwrite errno.
        const QString reason = systemError();
        renamed(earlier.path(), m_target);
        // If the move back failed too, the earlier output is still in this folder, and automatic
        // removal would delete it.
        earlier.setAutoRemove(false);
        throw CitymapError(QStringLiteral("cannot put the %1 in %2: %3").arg(m_kind.noun, m_given, reason));
    }
    m_staging->setAutoRemove(false);
    // `earlier` goes with its files: the earlier output, and only that, as checked.
}

void OutputFolder::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // write() may only fill QFile's buffer, so a full disk can show up first at flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw CitymapError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}
