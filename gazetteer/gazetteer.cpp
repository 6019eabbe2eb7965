#include "gazetteer.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "loaderror.h"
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
    return {{QStringLiteral("UniKey"), T::SmallInt}, {QStringLiteral("StreetName"), T::String, 30}};
}

QList<MemoryTable::Field> linkFields()
{
    using T = MemoryTable::FieldType;
    return {{QStringLiteral("UniKey"), T::SmallInt},
            {QStringLiteral("PictNum"), T::SmallInt},
            {QStringLiteral("Letter"), T::String, 2},
            {QStringLiteral("Kvadrat"), T::SmallInt}};
}

QStringList splitLines(QByteArrayView cp1251)
{
    return SourceLines::fromCp1251(cp1251.toByteArray()).toStringList();
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return splitLines(file.readAll());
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
    table.disableControls();
    try {
        QVarLengthArray<QStringView, 8> words(wordCount);
        QString line;
        table.reserve(table.rowCount() + lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            ExtractWordViews(lines.at(i, line), words.data(), wordCount);
            try {
                table.appendRecord(std::span<const QStringView>(words.data(), size_t(words.size())));
            } catch (const CitymapError &e) {
                throw LoadError(e.message(), int(i + 1));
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
