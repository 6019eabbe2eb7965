/*
 * Exercises an in-memory table that behaves like a dataset with a cursor: rows are appended,
 * filtered, located and deleted while signals tell a view what changed. Small helpers build a
 * table of known keys and install a filter, and each test then drives the cursor and compares the
 * current row, the bof and eof flags, the visible rows and the signal counts. Two numberings run
 * through the tests: a row index, which stays fixed for the life of the row, and a position among
 * the visible rows, which shifts as rows are filtered or deleted. Signal spies are attached after
 * the setup calls, so they count just the step under test.
 */
#include "citymaperror.h"
#include "memorytable.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using FieldType = MemoryTable::FieldType;

// Field 0 is the integer Key and field 1 the text Name, limited to 5 characters. The tests address
// fields by these numbers, so changing their order breaks nearly every expectation below. The
// caller owns the table.
std::unique_ptr<MemoryTable> makeTable()
{
    return std::make_unique<MemoryTable>(
        QList<MemoryTable::Field>{{"Key", FieldType::SmallInt}, {"Name", FieldType::String, 5}});
}

// Rows "k;name" with names a, b, c, ... when only keys are given.
std::unique_ptr<MemoryTable> tableWithKeys(const QList<int> &keys)
{
    // The names follow the position, not the key: keys {3, 1} give the rows "3;a" and "1;b". The
    // last appended row is left current, so tests that need another starting point move there
    // first.
    auto table = makeTable();
    for (int i = 0; i < keys.size(); ++i)
        table->appendRecord({QString::number(keys[i]), QString(QChar(u'a' + i))});
    return table;
}

// Filters to the given row indices.
void filterTo(MemoryTable &table, const QList<int> &rows)
{
    // The set is copied into the lambda because the filter is called long after this function has
    // returned. An empty list refuses every row, which the tests use to get a table that has rows
    // but no current one. Use it on an unfiltered table: switching on a filter that is already on
    // does not rebuild the view.
    const QSet<int> accepted(rows.begin(), rows.end());
    table.setOnFilterRecord([accepted](const MemoryTable &, int row) { return accepted.contains(row); });
    table.setFiltered(true);
}

// QCOMPARE wants the same type on both sides, and the expected rows are kept as QList while
// visibleRows() is compared as a std::vector.
std::vector<int> vec(const QList<int> &list)
{
    return std::vector<int>(list.begin(), list.end());
}

} // namespace

// Every test builds its own table, so there is no init or cleanup slot and no order to keep
// between tests.
class tst_MemoryTable : public QObject
{
    Q_OBJECT
private slots:
    void append_data();
    void append();
    void appendFailureAddsNothing();
    void appendWithControlsEnabledSignals();
    void emptyTableReadsNothing();
    void fieldAccessByIndex_data();
    void fieldAccessByIndex();
    void navigation_data();
    void navigation();
    void filterUsesCriteriaOfTheMoment();
    void filterSwitch();
    void locate_data();
    void locate();
    void deleteRecord_data();
    void deleteRecord();
    void deleteKeepsRowIndices();
    void deleteWithoutCurrentRow();
    void controlsDisabled();
    void refilter();
    void setCurrentRow();
    void visibleLookups_data();
    void visibleLookups();
};

void tst_MemoryTable::append_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("keyNull");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");

    QTest::newRow("both values") << QStringList{"7", "abc"} << false << 7 << "abc";
    QTest::newRow("leading blanks") << QStringList{"  7", "abc"} << false << 7 << "abc";
    QTest::newRow("name at its size") << QStringList{"1", "abcde"} << false << 1 << "abcde";
    QTest::newRow("long name cut") << QStringList{"1", "abcdefgh"} << false << 1 << "abcde";
    // The size counts characters, not encoded bytes: the seven letters are cut to five, although
    // each takes two bytes in UTF-8.
    QTest::newRow("cyrillic name cut") << QStringList{"1", "Садовая"} << false << 1 << "Садов";
    // Cutting between the two halves of a surrogate pair would leave a broken character.
    QTest::newRow("cut before surrogate pair")
        << QStringList{"1", u"abcd\U0001F600"_qs} << false << 1 << "abcd";
    // An empty text for an integer field is stored as null rather than refused; a text such as
    // "12a" is an error, see appendFailureAddsNothing().
    QTest::newRow("empty key is null") << QStringList{"", "abc"} << true << 0 << "abc";
    // Fields without a value are filled as if they had been given an empty text, so a short list
    // still makes a complete row.
    QTest::newRow("missing values") << QStringList{} << true << 0 << "";
    QTest::newRow("extra values ignored") << QStringList{"3", "abc", "zzz"} << false << 3 << "abc";
}

void tst_MemoryTable::append()
{
    QFETCH(QStringList, values);
    QFETCH(bool, keyNull);
    QFETCH(int, key);
    QFETCH(QString, name);

    // Two rows already exist, so the appended one must get index 2 and become current.
    auto table = tableWithKeys({1, 2});
    table->appendRecord(values);
    QCOMPARE(table->recordCount(), 3);
    QCOMPARE(table->currentRow(), 2);
    QVERIFY(!table->bof());
    // The new row is the last one, yet eof stays false: the flag tells that a move ran to the end,
    // not that the cursor stands on the last row.
    QVERIFY(!table->eof());
    QCOMPARE(table->isNullAt(2, 0), keyNull);
    QCOMPARE(table->fieldAsInteger(0), key);
    // A null key reads as 0 through fieldAsInteger() but as an empty text here, so the text is
    // what tells null from a stored 0.
    QCOMPARE(table->fieldAsString(0), keyNull ? QString() : QString::number(key));
    QCOMPARE(table->fieldAsString(1), name);
    // Reads the row before the new one, to show that the append left its neighbour alone.
    QCOMPARE(table->stringAt(1, 1), QString("b"));
}

void tst_MemoryTable::appendFailureAddsNothing()
{
    auto table = tableWithKeys({1, 2});
    // Moves away from the last row, so that a failed append which still moved the cursor would be
    // noticed.
    table->first();
    try {
        table->appendRecord({"12a", "bad"});
        QFAIL("a bad integer was accepted");
    } catch (const CitymapError &e) {
        QCOMPARE(e.message(), QString("'12a' - неверное целое значение для поля 'Key'"));
    }
    // The two counts differ once rows are deleted: recordCount() leaves deleted rows out,
    // rowCount() includes them. Both must be unchanged after a failed append.
    QCOMPARE(table->recordCount(), 2);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->currentRow(), 0);

    // No column may have kept a half-stored value: the next row lines up in every field.
    table->appendRecord({"3", "c"});
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->integerAt(2, 0), 3);
    QCOMPARE(table->stringAt(2, 1), QString("c"));
}

void tst_MemoryTable::appendWithControlsEnabledSignals()
{
    auto table = tableWithKeys({1});
    // Attached after the first row exists, so the counts of 1 belong to the second append alone.
    QSignalSpy refreshed(table.get(), &MemoryTable::refreshed);
    QSignalSpy moved(table.get(), &MemoryTable::currentRowChanged);
    table->appendRecord({"2", "b"});
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(table->visibleRows(), vec({0, 1}));
}

void tst_MemoryTable::emptyTableReadsNothing()
{
    // A table without rows reads as 0 and the empty text, without an error.
    auto empty = makeTable();
    // Having no current row is shown as -1 together with both end flags set; a table whose filter
    // refuses everything looks the same.
    QCOMPARE(empty->currentRow(), -1);
    QVERIFY(empty->bof() && empty->eof());
    QCOMPARE(empty->fieldAsInteger(0), 0);
    QCOMPARE(empty->fieldAsString(1), QString());
}

void tst_MemoryTable::fieldAccessByIndex_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("integer");
    QTest::addColumn<QString>("text");

    QTest::newRow("integer field") << true << 0 << 5 << "5";
    // The text "12" is converted when it is read as an integer, so the type of the field does not
    // limit which accessor may be used.
    QTest::newRow("string field") << true << 1 << 12 << "12";
    // The table has fields 0 and 1. An index outside them reads as 0 and the empty text instead of
    // raising an error.
    QTest::newRow("past the last field") << true << 2 << 0 << "";
    QTest::newRow("negative field") << true << -1 << 0 << "";
    QTest::newRow("no current row") << false << 0 << 0 << "";
    QTest::newRow("no current row, string field") << false << 1 << 0 << "";
}

void tst_MemoryTable::fieldAccessByIndex()
{
    QFETCH(bool, current);
    QFETCH(int, field);

    auto table = makeTable();
    table->appendRecord({"3", "z"});
    table->appendRecord({"5", "12"});
    // The rows stay in the table; refusing them all just takes the current row away.
    if (!current)
        filterTo(*table, {});
    QTEST(table->fieldAsInteger(field), "integer");
    QTEST(table->fieldAsString(field), "text");
    // Reading a field, even one that does not exist, must not move the cursor.
    QCOMPARE(table->currentRow(), current ? 1 : -1);
}

void tst_MemoryTable::navigation_data()
{
    QTest::addColumn<int>("rows");
    // Kept apart from the accepted list because an empty list with the filter on means that
    // nothing passes, not that there is no filter.
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QList<int>>("accepted");
    QTest::addColumn<QString>("moves"); // F first, L last, N next, P prior
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");

    const QList<int> none;
    // first() sets bof at once and last() sets eof at once, while next() and prior() set a flag
    // only when they find no row to go to.
    QTest::newRow("first") << 5 << false << none << "F" << 0 << true << false;
    QTest::newRow("last") << 5 << false << none << "L" << 4 << false << true;
    QTest::newRow("next") << 5 << false << none << "FN" << 1 << false << false;
    QTest::newRow("prior") << 5 << false << none << "LP" << 3 << false << false;
    QTest::newRow("next on last sets eof, stays") << 5 << false << none << "LN" << 4 << false << true;
    QTest::newRow("further next does nothing") << 5 << false << none << "LNN" << 4 << false << true;
    QTest::newRow("prior on first sets bof, stays") << 5 << false << none << "FP" << 0 << true << false;
    QTest::newRow("further prior does nothing") << 5 << false << none << "FPP" << 0 << true << false;
    // A move the other way leaves the end state with a real step: from row 4 with eof set, prior()
    // goes to row 3 and clears the flag.
    QTest::newRow("prior after eof moves") << 5 << false << none << "LNP" << 3 << false << false;
    QTest::newRow("next after bof moves") << 5 << false << none << "FPN" << 1 << false << false;
    // Four steps reach row 4 and the fifth finds nothing, which sets eof. A loop that runs until
    // eof therefore sees the last row before it stops.
    QTest::newRow("walk to the end") << 5 << false << none << "FNNNNN" << 4 << false << true;
    QTest::newRow("single row: first") << 1 << false << none << "F" << 0 << true << false;
    // The failed step sets eof and also clears the bof that first() had set, though the row is the
    // same.
    QTest::newRow("single row: next sets eof") << 1 << false << none << "FN" << 0 << false << true;
    QTest::newRow("empty table") << 0 << false << none << "F" << -1 << true << true;
    QTest::newRow("empty table, moves") << 0 << false << none << "FNPL" << -1 << true << true;
    QTest::newRow("filtered first") << 5 << true << QList<int>{1, 3} << "F" << 1 << true << false;
    // Row 3 is the last visible one, but eof is still false because the step succeeded; the next
    // case takes one step more and gets it.
    QTest::newRow("filtered skips refused") << 5 << true << QList<int>{1, 3} << "FN" << 3 << false << false;
    QTest::newRow("filtered last") << 5 << true << QList<int>{1, 3} << "L" << 3 << false << true;
    QTest::newRow("filtered prior skips") << 5 << true << QList<int>{1, 3} << "LP" << 1 << false << false;
    QTest::newRow("filtered past last visible")
        << 5 << true << QList<int>{1, 3} << "FNN" << 3 << false << true;
    QTest::newRow("filtered before first visible")
        << 5 << true << QList<int>{1, 3} << "LPP" << 1 << true << false;
    QTest::newRow("nothing passes") << 5 << true << QList<int>{} << "F" << -1 << true << true;
    QTest::newRow("nothing passes, moves") << 5 << true << QList<int>{} << "FNLP" << -1 << true << true;
}

void tst_MemoryTable::navigation()
{
    QFETCH(int, rows);
    QFETCH(bool, filtered);
    QFETCH(QList<int>, accepted);
    QFETCH(QString, moves);

    QList<int> keys;
    for (int i = 0; i < rows; ++i)
        keys.append(i + 1);
    auto table = tableWithKeys(keys);
    if (filtered)
        filterTo(*table, accepted);
    // Plays the moves in order; a letter other than the four handled here is skipped.
    for (const QChar move : moves) {
        switch (move.unicode()) {
        case u'F':
            table->first();
            break;
        case u'L':
            table->last();
            break;
        case u'N':
            table->next();
            break;
        case u'P':
            table->prior();
            break;
        }
    }
    QTEST(table->currentRow(), "current");
    QTEST(table->bof(), "bof");
    QTEST(table->eof(), "eof");
}

void tst_MemoryTable::filterUsesCriteriaOfTheMoment()
{
    auto table = tableWithKeys({1, 2, 3, 4, 5});
    // Captured by reference below, so assigning to it changes the filter without the table being
    // told.
    int minimum = 2;
    table->setOnFilterRecord(
        [&minimum](const MemoryTable &t, int row) { return t.integerAt(row, 0) >= minimum; });
    table->setFiltered(true);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->visibleRows(), vec({1, 2, 3, 4}));

    // New criteria reach the rows the cursor moves to, but the view's rows stay until a switch.
    minimum = 4;
    // Starting from row 1, the test is asked again for each row: row 2 with key 3 is now refused
    // and row 3 with key 4 is taken. The visible list was built under the old minimum and still
    // holds rows 1 to 4.
    table->next();
    QCOMPARE(table->fieldAsInteger(0), 4);
    QCOMPARE(table->visibleRows(), vec({1, 2, 3, 4}));

    // Switching on again changes nothing; off and on applies the new criteria.
    QSignalSpy refreshed(table.get(), &MemoryTable::refreshed);
    table->setFiltered(true);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(table->fieldAsInteger(0), 4);
    table->setFiltered(false);
    table->setFiltered(true);
    // One signal for switching off and one for switching on.
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(table->visibleRows(), vec({3, 4}));
    QCOMPARE(table->currentRow(), 3);
}

void tst_MemoryTable::filterSwitch()
{
    auto table = tableWithKeys({1, 2, 3});
    table->setOnFilterRecord([](const MemoryTable &t, int row) { return t.integerAt(row, 0) != 1; });
    table->last();

    QSignalSpy refreshed(table.get(), &MemoryTable::refreshed);
    QSignalSpy moved(table.get(), &MemoryTable::currentRowChanged);
    // The filter is already off, so this is no real switch: no signal is sent and the cursor stays
    // on row 2.
    table->setFiltered(false);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(table->currentRow(), 2);

    table->setFiltered(true);
    QVERIFY(table->filtered());
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(moved.count(), 1);
    // Key 1 in row 0 is refused, so the first row of the new view is row 1, and bof is set as
    // after first().
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(table->bof());
    QVERIFY(!table->eof());

    // Every real switch goes to the first row of the new view, even from a later row.
    table->last();
    table->setFiltered(false);
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(table->visibleRows(), vec({0, 1, 2}));
    QCOMPARE(table->recordCount(), 3);
}

void tst_MemoryTable::locate_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("refused"); // rows the filter refuses; filtered when not empty
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("current"); // starts at row 0

    // Key 2 occurs twice in both lists. Whether the keys ascend or not, the match must be the
    // first accepted row in table order: row 1 here, row 2 in the unordered list.
    const QList<int> ascending{1, 2, 2, 3, 5};
    const QList<int> unordered{3, 1, 2, 5, 2};
    const QList<int> all;
    QTest::newRow("ascending: first of equal keys") << ascending << all << 2 << true << 1;
    QTest::newRow("ascending: last row") << ascending << all << 5 << true << 4;
    QTest::newRow("ascending: absent keeps row") << ascending << all << 4 << false << 0;
    QTest::newRow("ascending: below all keys") << ascending << all << -7 << false << 0;
    // With row 1 refused the search must go on to the other row with key 2, not give up at the
    // first match.
    QTest::newRow("ascending: honours filter") << ascending << QList<int>{1} << 2 << true << 2;
    QTest::newRow("ascending: all refused") << ascending << QList<int>{1, 2} << 2 << false << 0;
    QTest::newRow("unordered: first in table order") << unordered << all << 2 << true << 2;
    QTest::newRow("unordered: honours filter") << unordered << QList<int>{2} << 2 << true << 4;
    QTest::newRow("unordered: absent keeps row") << unordered << all << 4 << false << 0;
}

void tst_MemoryTable::locate()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, refused);
    QFETCH(int, key);

    auto table = tableWithKeys(keys);
    if (!refused.isEmpty()) {
        table->setOnFilterRecord([refused](const MemoryTable &, int row) { return !refused.contains(row); });
        table->setFiltered(true);
    }
    // The helper leaves the last row current. Starting from row 0 makes a successful search
    // visible as a move, and no case refuses row 0.
    table->setCurrentRow(0);
    QCOMPARE(table->currentRow(), 0);
    QTEST(table->locate(0, key), "found");
    QTEST(table->currentRow(), "current");
    // A field the table lacks finds nothing and keeps the row.
    table->setCurrentRow(0);
    QVERIFY(!table->locate(2, key));
    QVERIFY(!table->locate(-1, key));
    QCOMPARE(table->currentRow(), 0);
}

void tst_MemoryTable::deleteRecord_data()
{
    QTest::addColumn<QList<int>>("accepted"); // empty: not filtered
    // This is the index in the table, while removedIndex is the position among the visible rows
    // before the deletion, which is what the signals carry.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("removedIndex");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("visible");

    // Row numbers do not close up after a deletion: without row 2 the view lists 0, 1, 3, 4, and
    // the new current row is 3.
    QTest::newRow("middle: next becomes current") << QList<int>{} << 2 << 2 << 3 << QList<int>{0, 1, 3, 4};
    QTest::newRow("first: next becomes current") << QList<int>{} << 0 << 0 << 1 << QList<int>{1, 2, 3, 4};
    QTest::newRow("last: previous becomes current") << QList<int>{} << 4 << 4 << 3 << QList<int>{0, 1, 2, 3};
    // Of the visible rows 0, 2 and 4, row 2 stands at position 1. Row 3 is refused by the filter,
    // so the cursor goes on to row 4.
    QTest::newRow("filtered: nearest visible after")
        << QList<int>{0, 2, 4} << 2 << 1 << 4 << QList<int>{0, 4};
    QTest::newRow("filtered: last visible, previous visible")
        << QList<int>{0, 2, 4} << 4 << 2 << 2 << QList<int>{0, 2};
    // No visible row is left to move to, so the current row becomes -1 although four other rows
    // remain in the table.
    QTest::newRow("filtered: only visible row") << QList<int>{3} << 3 << 0 << -1 << QList<int>{};
}

void tst_MemoryTable::deleteRecord()
{
    QFETCH(QList<int>, accepted);
    QFETCH(int, row);
    QFETCH(int, removedIndex);
    QFETCH(int, current);
    QFETCH(QList<int>, visible);

    auto table = tableWithKeys({1, 2, 3, 4, 5});
    if (!accepted.isEmpty())
        filterTo(*table, accepted);
    table->setCurrentRow(row);
    QCOMPARE(table->currentRow(), row);

    QSignalSpy aboutToRemove(table.get(), &MemoryTable::rowAboutToBeRemoved);
    QSignalSpy removed(table.get(), &MemoryTable::rowRemoved);
    QSignalSpy moved(table.get(), &MemoryTable::currentRowChanged);
    bool visibleBeforeRemoval = false;
    // A view must be able to look the row up while it is being told of the removal, so the row has
    // to be visible until this signal has been handled. The lambda may refer to local variables
    // because deleteRecord() sends the signal before it returns.
    connect(table.get(), &MemoryTable::rowAboutToBeRemoved, this,
            [&] { visibleBeforeRemoval = table->visibleIndexOf(row) >= 0; });
    table->deleteRecord();

    QCOMPARE(aboutToRemove.count(), 1);
    // The first at() picks the emission, the second its argument.
    QCOMPARE(aboutToRemove.at(0).at(0).toInt(), removedIndex);
    QVERIFY(visibleBeforeRemoval);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), removedIndex);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(table->currentRow(), current);
    // Both flags together mean an empty view, so they may both be set only when no current row is
    // left.
    QCOMPARE(table->bof() && table->eof(), current < 0);
    QCOMPARE(table->visibleRows(), vec(visible));
    QCOMPARE(table->recordCount(), 4);
    QVERIFY(table->isDeleted(row));
}

void tst_MemoryTable::deleteKeepsRowIndices()
{
    auto table = tableWithKeys({1, 2, 3});
    table->setCurrentRow(1);
    table->deleteRecord();
    // The deleted row keeps its slot, so the name "c" is still read from row 2, while that row
    // moves up to position 1 in the view.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->stringAt(2, 1), QString("c"));
    QCOMPARE(table->visibleIndexOf(2), 1);

    // The deleted row is gone for navigation, location and views.
    table->first();
    table->next();
    QCOMPARE(table->currentRow(), 2);
    // Key 2 belonged to the deleted row, so the search fails and the cursor stays on row 2.
    QVERIFY(!table->locate(0, 2));
    // Asking for a deleted row is ignored rather than answered with a nearby one.
    table->setCurrentRow(1);
    QCOMPARE(table->currentRow(), 2);
    // The double switch makes the table build its view afresh, which must leave the deleted row
    // out again.
    table->setFiltered(true);
    table->setFiltered(false);
    QCOMPARE(table->visibleRows(), vec({0, 2}));
}

void tst_MemoryTable::deleteWithoutCurrentRow()
{
    auto table = tableWithKeys({1, 2});
    filterTo(*table, {});
    QSignalSpy aboutToRemove(table.get(), &MemoryTable::rowAboutToBeRemoved);
    // Without a current row there is nothing to delete: no signal is sent, and both refused rows
    // are still counted, since recordCount() does not depend on the filter.
    table->deleteRecord();
    QCOMPARE(aboutToRemove.count(), 0);
    QCOMPARE(table->recordCount(), 2);
}

void tst_MemoryTable::controlsDisabled()
{
    auto table = makeTable();
    QSignalSpy refreshed(table.get(), &MemoryTable::refreshed);
    QSignalSpy moved(table.get(), &MemoryTable::currentRowChanged);
    QSignalSpy removed(table.get(), &MemoryTable::rowRemoved);

    // The calls nest, so it takes two enables to undo these two. Code that disables the controls
    // inside another disabled stretch does not switch them on too early.
    table->disableControls();
    table->disableControls();
    QVERIFY(table->controlsDisabled());
    // Appending, moving, deleting and filtering would each send signals if the controls were
    // enabled; here all must stay silent.
    for (int i = 1; i <= 4; ++i)
        table->appendRecord({QString::number(i), "n"});
    table->first();
    table->next();
    table->deleteRecord();
    table->setOnFilterRecord([](const MemoryTable &t, int row) { return t.integerAt(row, 0) > 2; });
    table->setFiltered(true);
    table->enableControls();
    QVERIFY(table->controlsDisabled());
    // After the first enable one level is still open, so nothing may have been sent yet.
    QCOMPARE(refreshed.count() + moved.count() + removed.count(), 0);

    table->enableControls();
    QVERIFY(!table->controlsDisabled());
    // A single refresh stands in for everything that happened in between. The deletion is not
    // reported afterwards, so a view has to read all its rows again on this signal.
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(removed.count(), 0);
    // The keys are 1 to 4 and the filter wants more than 2, which leaves rows 2 and 3.
    QCOMPARE(table->visibleRows(), vec({2, 3}));

    // An unmatched enable is harmless.
    table->enableControls();
    QCOMPARE(refreshed.count(), 1);
}

// Re-applying the filter rebuilds a filtered view once and starts it at its first row; the one-pass
// finder is asked instead of the row test, and goes with the row test it was set beside.
void tst_MemoryTable::refilter()
{
    auto table = tableWithKeys({1, 2, 3, 4, 5});
    QSignalSpy refreshed(table.get(), &MemoryTable::refreshed);
    // With the filter off there is nothing to apply again, so no refresh is sent.
    table->refilter();
    QCOMPARE(refreshed.count(), 0);

    int threshold = 2;
    table->setOnFilterRecord([&](const MemoryTable &t, int row) { return t.integerAt(row, 0) > threshold; });
    int finderCalls = 0;
    // The finder gets a half-open range of rows and appends those that pass, in ascending order.
    // It accepts even rows, whereas the row test would give rows 2, 3 and 4, so the result shows
    // which of the two was asked.
    table->setOnFilterRows([&](int begin, int end, std::vector<int> &rows) {
        ++finderCalls;
        for (int r = begin; r < end; ++r) {
            if (r % 2 == 0)
                rows.push_back(r);
        }
    });
    table->setFiltered(true);
    QCOMPARE(finderCalls, 1);
    QCOMPARE(table->visibleRows(), vec({0, 2, 4}));
    // Leaves the first row, so that the return to row 0 after refilter() can be seen.
    table->next();
    QCOMPARE(table->currentRow(), 2);

    refreshed.clear();
    table->refilter();
    QCOMPARE(finderCalls, 2);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(table->currentRow(), 0);

    // Setting a row test drops the finder, so a caller that wants both must set the finder second,
    // as above. The finder count stays at 2 from here on.
    table->setOnFilterRecord([&](const MemoryTable &t, int row) { return t.integerAt(row, 0) > threshold; });
    // Keys above 3 are 4 and 5, in rows 3 and 4. The change takes effect with refilter(), without
    // switching the filter off and on.
    threshold = 3;
    table->refilter();
    QCOMPARE(finderCalls, 2);
    QCOMPARE(table->visibleRows(), vec({3, 4}));
    QCOMPARE(table->currentRow(), 3);
}

void tst_MemoryTable::setCurrentRow()
{
    auto table = tableWithKeys({1, 2, 3, 4});
    filterTo(*table, {0, 2, 3});
    QSignalSpy moved(table.get(), &MemoryTable::currentRowChanged);

    // The filter left the cursor on row 0, so this is a real move and sends one signal; asking for
    // the same row again sends none.
    table->setCurrentRow(2);
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(moved.count(), 1);
    table->setCurrentRow(2);
    QCOMPARE(moved.count(), 1);

    table->setCurrentRow(1); // refused by the filter
    // Both -1 and 4 lie outside rows 0 to 3. Like the refused row, they are ignored without a
    // signal or an error.
    table->setCurrentRow(-1);
    table->setCurrentRow(4);
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(moved.count(), 1);

    // Picking a row clears the end flags, so stepping goes on from it.
    table->last();
    QVERIFY(table->eof());
    table->setCurrentRow(0);
    QVERIFY(!table->eof() && !table->bof());
    // Goes from row 0 to row 2, since the filter refuses row 1.
    table->next();
    QCOMPARE(table->currentRow(), 2);
}

// The count and the lookups agree with the list of visible rows, whatever changed the view last.
void tst_MemoryTable::visibleLookups_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QList<int>>("visible");

    QTest::newRow("filter switched off") << 0 << QList<int>{0, 1, 2, 3};
    QTest::newRow("appended after") << 1 << QList<int>{0, 1, 2, 3, 4};
    // The view is frozen while controls are disabled: the fifth row is in the table but is neither
    // counted nor found until they are enabled.
    QTest::newRow("appended with controls disabled") << 2 << QList<int>{0, 1, 2, 3};
    QTest::newRow("controls enabled again") << 3 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("a row deleted") << 4 << QList<int>{0, 2, 3};
    QTest::newRow("filtered") << 5 << QList<int>{1, 3};
}

void tst_MemoryTable::visibleLookups()
{
    QFETCH(int, scenario);
    QFETCH(QList<int>, visible);

    auto table = tableWithKeys({1, 2, 3, 4});
    // Every scenario starts from a filtered view, so the others also check that nothing of the
    // shorter list is left once the filter is off.
    filterTo(*table, {1, 3});
    if (scenario != 5)
        table->setFiltered(false);
    if (scenario == 1)
        table->appendRecord({"5", "e"});
    if (scenario == 2 || scenario == 3) {
        table->disableControls();
        table->appendRecord({"5", "e"});
        if (scenario == 3)
            table->enableControls();
    }
    if (scenario == 4) {
        table->setCurrentRow(1);
        table->deleteRecord();
    }

    // The count and the lookups are gathered before visibleRows() is called, so they are checked
    // without any help from that call.
    const int count = table->visibleCount();
    QList<int> rowsAt;
    // Runs from one before the first position to one past the last; both outer positions must give
    // -1.
    for (int i = -1; i <= count; ++i)
        rowsAt.append(table->visibleRowAt(i));
    QList<int> indices;
    for (int row = -1; row <= table->rowCount(); ++row)
        indices.append(table->visibleIndexOf(row));

    QCOMPARE(table->visibleRows(), vec(visible));
    QCOMPARE(count, visible.size());
    QList<int> expectedRowsAt{-1};
    expectedRowsAt += visible;
    expectedRowsAt.append(-1);
    QCOMPARE(rowsAt, expectedRowsAt);
    QList<int> expectedIndices;
    // QList::indexOf() returns -1 for a missing value, the same answer visibleIndexOf() has to
    // give. In the filtered scenario the rows -1 to 4 give -1, -1, 0, -1, 1, -1.
    for (int row = -1; row <= table->rowCount(); ++row)
        expectedIndices.append(int(visible.indexOf(row)));
    QCOMPARE(indices, expectedIndices);
}

// A core application is enough here, since signals and spies need no window system.
QTEST_GUILESS_MAIN(tst_MemoryTable)
#include "tst_memorytable.moc"
