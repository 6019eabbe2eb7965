/*
 * Replaces an output folder as a whole. The target is checked first, then the files are written
 * into a temporary sibling folder, and only after that is the old folder emptied and removed and
 * the new one renamed into its place. An error before the swap leaves the old output untouched,
 * and the temporary folder is deleted when its object goes out of scope.
 */
#include "outputfolder.h"

#include "citymaperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace OutputFolder {

void write(const QString &folder, const Files &files, const QStringList &ownNames)
{
    const QFileInfo target(folder);
    const QString path = target.absoluteFilePath();
    // exists() follows links and is false for a dangling one, so links are tested for separately.
    if (target.exists() || target.isSymLink()) {
        if (target.isSymLink() || !target.isDir())
            throw CitymapError(QStringLiteral("%1 is not a folder").arg(folder));
        const QStringList held =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QStringList foreign;
        for (const QString &name : held) {
            // A subfolder counts as foreign even under an own name, since the later clean-up
            // removes files only.
            if (!ownNames.contains(name) || !QFileInfo(QDir(path).filePath(name)).isFile())
                foreign.append(name);
        }
        if (!foreign.isEmpty()) {
            throw CitymapError(QStringLiteral("%1 holds files this tool did not write (%2); give a new or "
                                              "empty folder")
                                   .arg(folder, foreign.mid(0, 3).join(QStringLiteral(", "))));
        }
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw CitymapError(QStringLiteral("cannot make the folder %1").arg(parent));
    // Made in the target's parent so that the final step is a plain rename next to it.
    QTemporaryDir temporary(parent + u'/' + u'.' + QFileInfo(path).fileName() + QStringLiteral("-XXXXXX"));
    if (!temporary.isValid())
        throw CitymapError(QStringLiteral("cannot write into %1: %2").arg(parent, temporary.errorString()));
    for (const auto &[name, bytes] : files) {
        QFile file(temporary.filePath(name));
        // Writes are buffered, so a full disk may show only at the flush.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw CitymapError(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
    // QTemporaryDir makes its folder for the owner alone; the finished output should be readable
    // by others too.
    QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
    // An earlier run's files go only now that the new ones are all written.
    if (QFileInfo::exists(path)) {
        QDir old(path);
        for (const QString &name : old.entryList(QDir::Files | QDir::Hidden | QDir::System))
            old.remove(name);
        // rmdir takes only an empty folder, so anything added since the check stops the
        // replacement here.
        if (!QDir(parent).rmdir(QFileInfo(path).fileName()))
            throw CitymapError(QStringLiteral("cannot replace the folder %1").arg(folder));
    }
    if (!QDir(parent).rename(QFileInfo(temporary.path()).fileName(), QFileInfo(path).fileName()))
        throw CitymapError(QStringLiteral("cannot rename %1 to %2").arg(temporary.path(), folder));
    // The folder is now the output under its new name, so the temporary object must no longer try
    // to delete it.
    temporary.setAutoRemove(false);
}

} // namespace OutputFolder
