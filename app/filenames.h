#pragma once

#include <QByteArray>
#include <QString>

/// File names as the file system holds them (bytes) and as the user reads them.
namespace FileNames {

/// The path of the running executable file, as the bytes the file system holds.
QByteArray executableFile();
/// A file name's bytes as text: UTF-8 when they are UTF-8, else Windows-1251.
QString decodeFileName(const QByteArray &name);

} // namespace FileNames
