#include "gazetteer.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "loaderror.h"
#include "regularfile.h"
#include "sourcelines.h"
#include "words.h"

#include <QFile>
#include <QResource>
#include <QVarLengthArray>

namespace {

SourceLines resourceLines(const QString &path)
{
    // Stored uncompressed, a compiled-in file's bytes serve as they are, without a copy.
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return SourceLines::fromCp1251(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("Не удается открыть %1").arg(path));
    return SourceLines::fromCp1251(file.readAll());
}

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
    return SourceLines::fromCp1251(cp1251.toByteArray()).toStringList();
}

QByteArray fileBytes(const QString &path)
{
    const auto cannotRead = [&path](const QString &reason) {
        return CitymapError(QStringLiteral("cannot read %1: %2").arg(path, reason));
    };
    RegularFile file(path);
    QByteArray bytes = file.readAll(MaxLineFileSize);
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
            Words::extractFirst(lines.at(i, line), words.data(), wordCount);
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
