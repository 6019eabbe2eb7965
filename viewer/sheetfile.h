#pragma once

#include <QByteArray>
#include <QString>

/// Reading a map sheet file: whole, or as much of it as a sheet of the size its header gives can need
/// (SheetLimits::maxFileBytes()). Only regular files are read: a directory, a FIFO or a device named
/// like a sheet is refused without waiting on it. Any failure is thrown as CitymapError
/// "Не могу открыть файл <path>" with the path exactly as given.
namespace SheetFile {

/// The file's bytes; they go into `buffer`'s memory when it is not shared and large enough, so that
/// sheet after sheet is read into the same memory.
QByteArray read(const QString &path, QByteArray buffer = QByteArray());

} // namespace SheetFile
