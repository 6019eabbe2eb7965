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
    /// The file's bytes; they go into `buffer`'s memory when it is not shared and large enough, so that
    /// sheet after sheet is read into the same memory.
    static QByteArray readSheetFile(const QString &path, QByteArray buffer = QByteArray());
    static QByteArray read(const QString &path, QByteArray buffer = QByteArray())
    {
        return readSheetFile(path, std::move(buffer));
    }

    /// How many reads have been asked for since the program started, failed ones included.
    static int readCount();
};
