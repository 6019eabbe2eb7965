#pragma once

#include "memorytable.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>

/// The street table's fields, by their index in streetFields(): what the program reads a street
/// field by, so that a wrong field does not compile.
namespace StreetField {
enum : int { UniKey, StreetName, Count };
} // namespace StreetField

/// The link table's fields, by their index in linkFields().
namespace LinkField {
enum : int { UniKey, PictNum, Letter, Kvadrat, Count };
} // namespace LinkField

/// The street and link tables: their fields, the built-in lines and the loading of lines.
namespace Gazetteer {

/// The field names, at the index of their constant; the names the line files and the messages use.
inline constexpr std::array<const char *, StreetField::Count> StreetFieldNames = {"UniKey", "StreetName"};
inline constexpr std::array<const char *, LinkField::Count> LinkFieldNames = {"UniKey", "PictNum", "Letter",
                                                                              "Kvadrat"};

/// The characters the street name field holds: a longer name is cut to them.
inline constexpr int StreetNameSize = 30;
/// The characters the row letter field holds.
inline constexpr int LetterSize = 2;

/// UniKey (SmallInt), StreetName (String StreetNameSize).
QList<MemoryTable::Field> streetFields();
/// UniKey, PictNum (SmallInt), Letter (String LetterSize), Kvadrat (SmallInt).
QList<MemoryTable::Field> linkFields();

/// Whether link row `row` is one of the links of the street whose key is `streetKey`: the one
/// rule that ties a link to its street.
inline bool isLinkOfStreet(const MemoryTable &links, int row, int streetKey)
{
    return links.integerAt(row, LinkField::UniKey) == streetKey;
}

/// The lines of Windows-1251 text, split on LF, CRLF and a lone CR; no line keeps a CR, and a
/// final line break does not make an extra empty line.
QStringList splitLines(QByteArrayView cp1251);

/// The largest line file that fileBytes() reads: many times any city's gazetteer, and small enough
/// that a wrong file (a disk image, a device) cannot take the machine's memory.
inline constexpr qint64 MaxLineFileSize = 64 * 1024 * 1024;

/// The bytes of a line file. Only a regular file of at most MaxLineFileSize bytes is read, so a
/// device, a FIFO or a directory is refused without waiting on it; throws CitymapError
/// "cannot read <path>: <reason>" when the file cannot be read.
QByteArray fileBytes(const QString &path);

/// The lines of a Windows-1251 file read by fileBytes(), split as splitLines() does.
QStringList fileLines(const QString &path);

/// The gazetteer compiled into the program, one string per line. Throw CitymapError when the
/// resource is missing.
QStringList builtinStreetLines();
QStringList builtinLinkLines();

/// Appends one row per line from its words 1..wordCount (";"-separated), with the table's views
/// detached meanwhile. Whatever happens, the table then goes to its first row and its views
/// refresh. A line that does not convert stops the loading with LoadError, whose line() is the
/// 1-based index of that line in `lines`; the rows before it stay.
void loadLines(MemoryTable &table, const QStringList &lines, int wordCount);

/// Called for a line that does not convert, with its 1-based index and the conversion's message.
using FailedLine = std::function<void(qsizetype line, const QString &message)>;
/// Loads as loadLines() does, but a line that does not convert is handed to `failed` and skipped,
/// and the loading goes on with the next line; `failed` may throw to stop it.
void loadLines(MemoryTable &table, const QStringList &lines, int wordCount, const FailedLine &failed);

} // namespace Gazetteer
