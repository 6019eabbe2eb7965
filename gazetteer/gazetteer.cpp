/*
 * Describes the fields of the street and link tables and fills such tables from Windows-1251 text,
 * either compiled into the program or read from a file of limited size. The bytes become
 * SourceLines, each line is cut into words, and the words are appended to a MemoryTable as one
 * row. The table's views are detached during a load, and the normal and the failing exit both
 * attach them again. A street's links are then shown by filtering the link table on its key.
 */
#include "gazetteer.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "loaderror.h"
#include "sourcelines.h"
#include "words.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QVarLengthArray>

#include <string_view>

namespace {

SourceLines resourceLines(const QString &path)
{
    // Stored uncompressed, a compiled-in file's bytes serve as they are, without a copy.
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return SourceLines::fromCp1251(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    // A compressed resource is read through QFile, which unpacks it. A path that names no resource
    // comes here too and fails in open().
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("Не удается открыть %1").arg(path));
    return SourceLines::fromCp1251(file.readAll());
}

void finishLoading(MemoryTable &table)
{
    // The cursor moves while the controls are still disabled, so when enableControls() refreshes
    // the views they already find the first row current.
    table.first();
    table.enableControls();
}

} // namespace

namespace Gazetteer {

namespace {

// Each constant stands at the index of its own name, so the name a field is looked up by and the
// constant it is read by are the same field.
template <std::size_t N>
constexpr bool named(const std::array<const char *, N> &names, int field, std::string_view name)
{
    // Too few names would leave null pointers at the end of the array; testing for them first
    // gives a failed assertion instead of a comparison with null.
    return names[field] != nullptr && names[field] == name;
}
static_assert(named(StreetFieldNames, StreetField::UniKey, "UniKey") &&
              named(StreetFieldNames, StreetField::StreetName, "StreetName"));
static_assert(named(LinkFieldNames, LinkField::UniKey, "UniKey") &&
              named(LinkFieldNames, LinkField::PictNum, "PictNum") &&
              named(LinkFieldNames, LinkField::Letter, "Letter") &&
              named(LinkFieldNames, LinkField::Kvadrat, "Kvadrat"));

} // namespace

QList<MemoryTable::Field> streetFields()
{
    using T = MemoryTable::FieldType;
    QList<MemoryTable::Field> fields(StreetField::Count);
    // Each entry is written at the index of its constant, so the order of the set() calls does not
    // matter, but a constant without a call would keep an empty name.
    const auto set = [&](int field, T type, int size = 0) {
        fields[field] = {QString::fromLatin1(StreetFieldNames[field]), type, size};
    };
    set(StreetField::UniKey, T::SmallInt);
    set(StreetField::StreetName, T::String, 30);
    return fields;
}

QList<MemoryTable::Field> linkFields()
{
    using T = MemoryTable::FieldType;
    QList<MemoryTable::Field> fields(LinkField::Count);
    const auto set = [&](int field, T type, int size = 0) {
        fields[field] = {QString::fromLatin1(LinkFieldNames[field]), type, size};
    };
    set(LinkField::UniKey, T::SmallInt);
    set(LinkField::PictNum, T::SmallInt);
    set(LinkField::Letter, T::String, 2);
    set(LinkField::Kvadrat, T::SmallInt);
    return fields;
}

void showLinksOfStreet(MemoryTable &links, int streetKey)
{
    // The filter has to be off first: setFiltered(true) on a filtered table returns at once and
    // would leave the previous street's rows in view. With link keys 1, 1, 2, 2, 2, 3 and street
    // 2, switching on tests just rows 2 to 4.
    links.setFiltered(false);
    links.setOnFilterRecord(
        [streetKey](const MemoryTable &table, int row) { return isLinkOfStreet(table, row, streetKey); });
    links.setFilterKeyHint(LinkField::UniKey, streetKey);
    links.setFiltered(true);
}

QStringList splitLines(QByteArrayView cp1251)
{
    return SourceLines::fromCp1251(cp1251.toByteArray()).toStringList();
}

QByteArray fileBytes(const QString &path)
{
    const auto cannotRead = [&path](const QString &reason) {
        return CitymapError(QStringLiteral("cannot read %1: %2").arg(path, reason));
    };
    const auto tooLarge = [&]() {
        return cannotRead(QStringLiteral("larger than %1 MiB, the limit for a line file")
                              .arg(MaxLineFileSize / (1024 * 1024)));
    };
    const QFileInfo info(path);
    // Checked before opening: opening a FIFO waits for a writer, and a device reads without end.
    if (info.exists() && !info.isFile())
        throw cannotRead(info.isDir() ? QStringLiteral("a directory, not a file")
                                      : QStringLiteral("not a regular file"));
    if (info.size() > MaxLineFileSize)
        throw tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotRead(file.errorString());
    // Read in pieces up to one byte past the limit: the file may be growing, and some files
    // (under /proc) state no size at all.
    constexpr qint64 piece = 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin(info.size(), MaxLineFileSize) + 1));
    // A file of exactly the limit gets one more turn that asks for a single byte, receives none
    // and ends the loop. If that byte does arrive, the size passes the limit and the file is
    // refused below.
    while (bytes.size() <= MaxLineFileSize) {
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(qMin(piece, MaxLineFileSize + 1 - start)));
        const qint64 n = file.read(bytes.data() + start, bytes.size() - start);
        if (n < 0)
            throw cannotRead(file.errorString());
        bytes.resize(start + qsizetype(n));
        if (n == 0)
            break;
    }
    if (bytes.size() > MaxLineFileSize)
        throw tooLarge();
    return bytes;
}

QStringList fileLines(const QString &path)
{
    return splitLines(fileBytes(path));
}

SourceLines builtinStreets()
{
    return resourceLines(QStringLiteral(":/streets.txt"));
}

SourceLines builtinLinks()
{
    return resourceLines(QStringLiteral(":/links.txt"));
}

QStringList builtinStreetLines()
{
    return builtinStreets().toStringList();
}

QStringList builtinLinkLines()
{
    return builtinLinks().toStringList();
}

void loadLines(MemoryTable &table, const SourceLines &lines, int wordCount)
{
    // The handler throws from inside the other overload's catch clause, so its LoadError is not
    // caught there again as a CitymapError but leaves through the outer catch, which restores the
    // table.
    loadLines(table, lines, wordCount,
              [](qsizetype line, const QString &message) { throw LoadError(message, int(line)); });
}

void loadLines(MemoryTable &table, const SourceLines &lines, int wordCount, const FailedLine &failed)
{
    table.disableControls();
    try {
        QVarLengthArray<QStringView, 8> words(wordCount);
        QString line;
        table.reserve(table.rowCount() + lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The words are only views; appendRecord() copies them before the next line overwrites
            // the array.
            extractWordViews(lines.at(i, line), words.data(), wordCount);
            try {
                table.appendRecord(std::span<const QStringView>(words.data(), size_t(words.size())));
            } catch (const CitymapError &e) {
                failed(i + 1, e.message());
            }
        }
    } catch (...) {
        finishLoading(table);
        throw;
    }
    finishLoading(table);
}

void loadLines(MemoryTable &table, const QStringList &lines, int wordCount)
{
    loadLines(table, SourceLines(lines), wordCount);
}

} // namespace Gazetteer
