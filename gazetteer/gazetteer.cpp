/*
 * Brings gazetteer lines from a file or a built-in resource into a MemoryTable. Both sources give
 * raw bytes that splitLines() cuts and decodes, and loadLines() then turns each line into words
 * and each set of words into a row. Signals are held back for the whole load, and every way out of
 * it passes through finishLoading(), so the table's views see one refresh at the end.
 */
#include "gazetteer.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "loaderror.h"
#include "regularfile.h"
#include "textlines.h"
#include "words.h"

#include <QFile>
#include <QVarLengthArray>

#include <string_view>
#include <vector>

namespace {

QStringList resourceLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("Не удается открыть %1").arg(path));
    return Gazetteer::splitLines(file.readAll());
}

// The cursor moves while signals are still held; enableControls() then rebuilds the visible rows
// and announces both changes together.
void finishLoading(MemoryTable &table)
{
    table.first();
    table.enableControls();
}

} // namespace

namespace Gazetteer {

QList<MemoryTable::Field> streetFields()
{
    using T = MemoryTable::FieldType;
    QList<MemoryTable::Field> fields(StreetField::Count);
    // Each field is placed at the index of its constant, so the order of the calls does not
    // matter. The size stays 0 for integers, which have no length limit to keep.
    const auto set = [&](int field, T type, int size = 0) {
        fields[field] = {QString::fromLatin1(StreetFieldNames[field]), type, size};
    };
    set(StreetField::UniKey, T::SmallInt);
    set(StreetField::StreetName, T::String, StreetNameSize);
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
    set(LinkField::Letter, T::String, LetterSize);
    set(LinkField::Kvadrat, T::SmallInt);
    return fields;
}

QStringList splitLines(QByteArrayView cp1251)
{
    std::vector<qsizetype> ends;
    std::vector<unsigned char> breaks;
    TextLines::split(cp1251, ends, breaks);
    QStringList lines;
    qsizetype start = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        // ends[i] is where line i stops and breaks[i] the length of its line break. For "a\r\nb"
        // the first line ends at 1 with a break of 2, so the next one starts at 3.
        lines.append(Cp1251::decode(cp1251.sliced(start, ends[i] - start)));
        start = ends[i] + breaks[i];
    }
    return lines;
}

QByteArray fileBytes(const QString &path)
{
    const auto cannotRead = [&path](const QString &reason) {
        return CitymapError(QStringLiteral("cannot read %1: %2").arg(path, reason));
    };
    RegularFile file(path);
    QByteArray bytes = file.readAll(MaxLineFileSize);
    // The status is looked at only after the read, and the bytes are handed out just when it is
    // still Open.
    switch (file.status()) {
    case RegularFile::Status::Open:
        return bytes;
    case RegularFile::Status::Directory:
        throw cannotRead(QStringLiteral("a directory, not a file"));
    case RegularFile::Status::NotRegular:
        throw cannotRead(QStringLiteral("not a regular file"));
    case RegularFile::Status::TooLarge:
        throw cannotRead(QStringLiteral("larger than %1 MiB, the limit for a line file")
                             .arg(MaxLineFileSize / (1024 * 1024)));
    // These two share the throw below, which takes its reason from the file object.
    case RegularFile::Status::Missing:
    case RegularFile::Status::Failed:
        break;
    }
    throw cannotRead(file.errorString());
}

QStringList fileLines(const QString &path)
{
    return splitLines(fileBytes(path));
}

QStringList builtinStreetLines()
{
    return resourceLines(QStringLiteral(":/streets.txt"));
}

QStringList builtinLinkLines()
{
    return resourceLines(QStringLiteral(":/links.txt"));
}

void loadLines(MemoryTable &table, const QStringList &lines, int wordCount)
{
    // The handler's exception leaves the loop of the other overload, whose outer catch finishes
    // the table before passing it on.
    loadLines(table, lines, wordCount,
              [](qsizetype line, const QString &message) { throw LoadError(message, int(line)); });
}

void loadLines(MemoryTable &table, const QStringList &lines, int wordCount, const FailedLine &failed)
{
    table.disableControls();
    try {
        QVarLengthArray<QStringView, 8> words(wordCount);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Words::extractFirst(lines[i], words.data(), wordCount);
            try {
                // appendRecord() copies the characters it keeps, so the same word buffer serves
                // every line. It stores nothing when a value fails, so a skipped line leaves no
                // partial row.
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

} // namespace Gazetteer
