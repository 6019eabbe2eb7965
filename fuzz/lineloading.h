#pragma once

#include "cp1251.h"
#include "fuzzcheck.h"
#include "gazetteer.h"
#include "loaderror.h"
#include "memorytable.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

// The lines of a gazetteer file as the program splits them, checked against a plain
// replace-and-split of the same text; also checks that the bytes survive a Windows-1251 round trip.
inline QStringList splitCheckedLines(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString text = Cp1251::decode(bytes);
    FUZZ_CHECK(text.size() == bytes.size());
    FUZZ_CHECK(Cp1251::encode(text) == bytes.toByteArray());
    FUZZ_CHECK(Cp1251::upper(bytes).size() == bytes.size());

    const QStringList lines = Gazetteer::splitLines(bytes);
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList expected = unified.split(u'\n');
    if (expected.last().isEmpty())
        expected.removeLast();
    FUZZ_CHECK(lines == expected);
    return lines;
}

// The visible rows as counted, indexed and looked up one by one, then the list itself.
inline void checkVisible(const MemoryTable &table, const std::vector<int> &expected)
{
    const int count = int(expected.size());
    FUZZ_CHECK(table.visibleCount() == count);
    FUZZ_CHECK(table.visibleRowAt(-1) == -1);
    FUZZ_CHECK(table.visibleRowAt(count) == -1);
    FUZZ_CHECK(table.visibleIndexOf(-1) == -1);
    FUZZ_CHECK(table.visibleIndexOf(table.rowCount()) == -1);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(table.visibleRowAt(i) == expected[size_t(i)]);
        FUZZ_CHECK(table.visibleIndexOf(expected[size_t(i)]) == i);
    }
    FUZZ_CHECK(table.visibleRows() == expected);
}

inline std::vector<int> liveRows(const MemoryTable &table)
{
    std::vector<int> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!table.isDeleted(row))
            rows.push_back(row);
    }
    return rows;
}

// Loads `lines` into `table` and checks what loading promises: every line a row, or the rows
// before the failing line and that line's number; the cursor on the first row; text fields cut
// to their size.
inline void loadChecked(MemoryTable &table, const QStringList &lines, int wordCount)
{
    int loaded = int(lines.size());
    try {
        Gazetteer::loadLines(table, lines, wordCount);
    } catch (const LoadError &e) {
        FUZZ_CHECK(e.line() >= 1 && e.line() <= lines.size());
        FUZZ_CHECK(!e.message().isEmpty());
        loaded = e.line() - 1;
    }
    FUZZ_CHECK(table.recordCount() == loaded);
    FUZZ_CHECK(table.rowCount() == loaded);
    FUZZ_CHECK(!table.controlsDisabled());
    checkVisible(table, liveRows(table));
    FUZZ_CHECK(table.currentRow() == (loaded > 0 ? 0 : -1));

    const QList<MemoryTable::Field> &fields = table.fields();
    int walked = 0;
    for (table.first(); !table.eof(); table.next()) {
        FUZZ_CHECK(table.currentRow() == walked);
        for (int f = 0; f < fields.size(); ++f) {
            const QString value = table.fieldAsString(f);
            if (fields[f].type == MemoryTable::FieldType::String)
                FUZZ_CHECK(value.size() <= fields[f].size);
            else
                FUZZ_CHECK(value.isEmpty() || value.toInt() == table.fieldAsInteger(f));
        }
        ++walked;
    }
    FUZZ_CHECK(walked == loaded);
}
