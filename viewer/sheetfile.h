#pragma once

#include <QByteArray>
#include <QString>

/// Reads a map sheet file: whole, or as much of it as a sheet of the size its header gives can need
/// (SheetLimits::maxFileBytes()). Only regular files are read: a directory, a FIFO or a device named
/// like a sheet is refused without waiting on it. Any failure is thrown as CitymapError
/// "Не могу открыть файл <path>" with the path exactly as given.
class SheetFile
{
public:
    static QByteArray readSheetFile(const QString &path);
    static QByteArray read(const QString &path) { return readSheetFile(path); }

    /// How many reads have been asked for since the program started, failed ones included.
    static int readCount();
};
