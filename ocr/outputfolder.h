#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

/// The folder a tool writes its output into: made when missing, refused when it holds files the tool
/// did not write, and filled all at once: the files are written into a temporary folder beside it, which
/// then takes its place, so that a failed run leaves the last output as it was.
namespace OutputFolder {

using Files = QList<QPair<QString, QByteArray>>;

/// Writes `files` (name, bytes) into `folder`. A folder that exists may be empty or hold only files
/// named in `ownNames` (an earlier run's); anything else throws CitymapError naming it, and so does a
/// failure to write.
void write(const QString &folder, const Files &files, const QStringList &ownNames);

} // namespace OutputFolder
