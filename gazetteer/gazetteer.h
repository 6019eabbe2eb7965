#pragma once

#include "memorytable.h"
#include "sourcelines.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

/// The street and link tables: their fields, the built-in lines and the loading of lines.
namespace Gazetteer {

/// UniKey (SmallInt), StreetName (String 30).
QList<MemoryTable::Field> streetFields();
/// UniKey, PictNum (SmallInt), Letter (String 2), Kvadrat (SmallInt).
QList<MemoryTable::Field> linkFields();

/// The lines of Windows-1251 text, split on LF, CRLF and a lone CR; no line keeps a CR, and a
/// final line break does not make an extra empty line.
QStringList splitLines(QByteArrayView cp1251);

/// The lines of a Windows-1251 file, split as splitLines() does; throws CitymapError
/// "cannot read <path>: <reason>" when the file cannot be read.
QStringList fileLines(const QString &path);

/// The gazetteer compiled into the program, as the program holds it.
SourceLines builtinStreets();
SourceLines builtinLinks();
/// The same, one string per line. Throw CitymapError when the resource is missing.
QStringList builtinStreetLines();
QStringList builtinLinkLines();

/// Appends one row per line from its words 1..wordCount (";"-separated), with the table's views
/// detached meanwhile. Whatever happens, the table then goes to its first row and its views
/// refresh. A line that does not convert stops the loading with LoadError, whose line() is the
/// 1-based index of that line in `lines`; the rows before it stay.
void loadLines(MemoryTable &table, const SourceLines &lines, int wordCount);
void loadLines(MemoryTable &table, const QStringList &lines, int wordCount);

} // namespace Gazetteer
