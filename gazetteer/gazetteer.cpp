#include "gazetteer.h"

#include "citymaperror.h"
#include "cp1251.h"
#include "loaderror.h"
#include "words.h"

#include <QFile>
#include <QVarLengthArray>

namespace {

QStringList resourceLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("Не удается открыть %1").arg(path));
    return Gazetteer::splitLines(file.readAll());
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
    const QString text = Cp1251::decode(cp1251);
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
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
    table.disableControls();
    try {
        QVarLengthArray<QStringView, 8> words;
        for (int i = 0; i < lines.size(); ++i) {
            words.clear();
            for (int n = 1; n <= wordCount; ++n)
                words.append(ExtractWordView(n, lines[i]));
            try {
                table.appendRecord(std::span<const QStringView>(words.data(), size_t(words.size())));
            } catch (const CitymapError &e) {
                throw LoadError(e.message(), i + 1);
            }
        }
    } catch (...) {
        finishLoading(table);
        throw;
    }
    finishLoading(table);
}

} // namespace Gazetteer
