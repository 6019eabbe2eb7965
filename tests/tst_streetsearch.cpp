/*
 * Checks which street names StreetSearch finds for a typed text, and that a MemoryTable filtered
 * through it shows just those rows. Functions ending in _data supply the texts and the expected
 * names or rows for the test of the same name. The usual path is to load names into a table, hand
 * it to setNames, call setText and read the result through matches or appendMatchingRows. The last
 * two tests hook the search into the table's filter callbacks, and after a new text they make the
 * table filter again before reading its view.
 */
#include "gazetteer.h"
#include "memorytable.h"
#include "streetsearch.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Row numbers expected further down are positions in this list: "1 Мая пл." is row 0, "Lenin
// Street" row 7 and the last name row 10. Inserting or moving a name shifts them.
const QStringList StreetNames{
    "1 Мая пл.",   "1 Мая ул.",    "1 Мая взд.", "Маяковского ул.", "Садовая ул.",           "Ёлочная ул.",
    "Елочная ул.", "Lenin Street", "Café ул.",   "Тихая ул.",       "Староалексеевская ул.",
};

// Builds lines such as "1;1 Мая пл.", so row r has the key r + 1 and no street has the key 0. The
// parent owns the table, so the tests do not delete it.
MemoryTable *newStreets(QObject *parent)
{
    auto *table = new MemoryTable(Gazetteer::streetFields(), parent);
    QStringList lines;
    for (int i = 0; i < StreetNames.size(); ++i)
        lines.append(QString("%1;%2").arg(i + 1).arg(StreetNames[i]));
    Gazetteer::loadLines(*table, lines, 2);
    return table;
}

} // namespace

class tst_StreetSearch : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void nameBoundaries_data();
    void nameBoundaries();
    void typing_data();
    void typing();
    void unknownRows();
    void filtersTheTable();
    void handsItsRowsToTheTable();
};

void tst_StreetSearch::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    // "Маяковского ул." belongs here because a text may match inside a word.
    const QStringList mayNames{"1 Мая пл.", "1 Мая ул.", "1 Мая взд.", "Маяковского ул."};
    QTest::newRow("lower case") << "мая" << mayNames;
    QTest::newRow("upper case") << "МАЯ" << mayNames;
    QTest::newRow("mixed case") << "мАя" << mayNames;
    QTest::newRow("across a blank") << "ая ул"
                                    << QStringList{"1 Мая ул.",   "Садовая ул.", "Ёлочная ул.",
                                                   "Елочная ул.", "Тихая ул.",   "Староалексеевская ул."};
    QTest::newRow("blank must match a blank") << "1мая" << QStringList{};
    QTest::newRow("with the blank") << "1 мая" << QStringList{"1 Мая пл.", "1 Мая ул.", "1 Мая взд."};
    QTest::newRow("yo is its own letter") << "ёлоч" << QStringList{"Ёлочная ул."};
    QTest::newRow("ye is not yo") << "елоч" << QStringList{"Елочная ул."};
    QTest::newRow("latin folds") << "lENIN" << QStringList{"Lenin Street"};
    QTest::newRow("punctuation") << "пл." << QStringList{"1 Мая пл."};
    QTest::newRow("whole name") << "староалексеевская ул." << QStringList{"Староалексеевская ул."};
    QTest::newRow("longer than the name") << "1 мая пл. и" << QStringList{};
    QTest::newRow("character outside the code page") << "мая€é" << QStringList{};
    QTest::newRow("that character alone") << "é" << QStringList{};
    // A name character outside the code page matches nothing and splits the name around it.
    QTest::newRow("name part before it") << "caf" << QStringList{"Café ул."};
    // Were é merely dropped from the name, "Caf ул." would remain and this text would be found in
    // it.
    QTest::newRow("across it") << "f ул" << QStringList{};
    // A text of one nul character is not empty, so it must not match everything as the next row
    // does.
    QTest::newRow("nul") << QString(QChar(0)) << QStringList{};
    QTest::newRow("empty matches all") << "" << StreetNames;
}

void tst_StreetSearch::matches()
{
    QFETCH(QString, text);
    auto *table = newStreets(this);
    StreetSearch search;
    search.setNames(*table);
    search.setText(text);
    // The text must come back as it was typed: "мАя" stays "мАя", whatever folding the search
    // does.
    QCOMPARE(search.text(), text);

    QStringList found;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (search.matches(r))
            found.append(table->stringAt(r, StreetField::StreetName));
    }
    QTEST(found, "found");
}

// All names are searched in one pass, so a text must never match across the end of a name, and a
// match that does not count must not hide the next one.
void tst_StreetSearch::nameBoundaries_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("across two names") << QStringList{"1 Мая пл.", "1 Мая ул."} << "пл.1 мая" << QList<int>{};
    // Run together the names read "абаба": "ба" at offset 1 lies across the boundary and does not
    // count, the one at offset 3 lies within row 1 and does.
    QTest::newRow("after one across") << QStringList{"аб", "аба"} << "ба" << QList<int>{1};
    // The names run together are "ааббbабб" with Cyrillic letters throughout: "бб" at offset 2
    // crosses into row 1, and the match that counts starts at offset 3, overlapping it. Stepping
    // on by the length of the text after the first would miss row 1.
    QTest::newRow("across one within the next")
        << QStringList{"ааб", "бб", "абб"} << "бб" << QList<int>{1, 2};
    QTest::newRow("at the ends of names") << QStringList{"ул", "ул", "пл ул"} << "ул" << QList<int>{0, 1, 2};
    // Two matches in one name must still hand over the row once.
    QTest::newRow("twice in a name") << QStringList{"ул ул", "пл"} << "ул" << QList<int>{0};
    QTest::newRow("whole names") << QStringList{"ул", "улица"} << "улица" << QList<int>{1};
}

void tst_StreetSearch::nameBoundaries()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);

    MemoryTable table(Gazetteer::streetFields());
    QStringList lines;
    for (int i = 0; i < names.size(); ++i)
        lines.append(QString("%1;%2").arg(i + 1).arg(names[i]));
    Gazetteer::loadLines(table, lines, 2);
    StreetSearch search;
    search.setNames(table);
    search.setText(text);

    QList<int> found;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (search.matches(r))
            found.append(r);
    }
    QCOMPARE(found, rows);

    // The leading -1 shows that rows are appended: had the call cleared the vector first, the
    // erase would take away a real row and the comparison would fail.
    std::vector<int> handed{-1};
    search.appendMatchingRows(0, table.rowCount(), handed);
    handed.erase(handed.begin());
    QCOMPARE(QList<int>(handed.begin(), handed.end()), rows);
}

// A text that grows around the last one searches only the last matches; these sequences check that
// the outcome is still that of the last text alone, whatever came before it.
void tst_StreetSearch::typing_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("letter by letter")
        << QStringList{"м", "ма", "мая"}
        << QStringList{"1 Мая пл.", "1 Мая ул.", "1 Мая взд.", "Маяковского ул."};
    QTest::newRow("grown in front") << QStringList{"ая", "мая", "1 мая"}
                                    << QStringList{"1 Мая пл.", "1 Мая ул.", "1 Мая взд."};
    QTest::newRow("grown on both sides")
        << QStringList{"ая", "ая ул", "ная ул."} << QStringList{"Ёлочная ул.", "Елочная ул."};
    QTest::newRow("grown past every name") << QStringList{"ул", "ул.", "ул.ы"} << QStringList{};
    // "мая у" leaves just "1 Мая ул.", so the shorter text cannot be answered from the last
    // matches and needs all names again.
    QTest::newRow("then shortened") << QStringList{"мая", "мая у", "мая"}
                                    << QStringList{"1 Мая пл.", "1 Мая ул.", "1 Мая взд.", "Маяковского ул."};
    QTest::newRow("then replaced") << QStringList{"мая", "мак", "тих"} << QStringList{"Тихая ул."};
    QTest::newRow("the same twice") << QStringList{"ёлоч", "ёлоч"} << QStringList{"Ёлочная ул."};
    // "éа" contains the last text, but "а" does not, so the empty result must not carry over to
    // it. The a in "Café" is Latin and does not match.
    QTest::newRow("after a character outside the code page")
        << QStringList{"é", "éа", "а"}
        << QStringList{"1 Мая пл.",   "1 Мая ул.",   "1 Мая взд.", "Маяковского ул.",      "Садовая ул.",
                       "Ёлочная ул.", "Елочная ул.", "Тихая ул.",  "Староалексеевская ул."};
    QTest::newRow("growing to one outside the code page")
        << QStringList{"ca", "caf", "café"} << QStringList{};
    QTest::newRow("after the empty text") << QStringList{"", "тих"} << QStringList{"Тихая ул."};
    QTest::newRow("back to the empty text") << QStringList{"тих", ""} << StreetNames;
}

void tst_StreetSearch::typing()
{
    QFETCH(QStringList, typed);
    auto *table = newStreets(this);
    StreetSearch search;
    search.setNames(*table);
    for (const QString &text : typed)
        search.setText(text);

    QStringList found;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (search.matches(r))
            found.append(table->stringAt(r, StreetField::StreetName));
    }
    QTEST(found, "found");

    std::vector<int> handed;
    search.appendMatchingRows(0, table->rowCount(), handed);
    QStringList handedNames;
    for (const int r : handed)
        handedNames.append(table->stringAt(r, StreetField::StreetName));
    QTEST(handedNames, "found");
}

void tst_StreetSearch::unknownRows()
{
    auto *table = newStreets(this);
    StreetSearch search;
    // The text is set before the names on purpose: setNames must apply the text already there,
    // without another setText.
    search.setText("ул");
    QVERIFY(!search.matches(0)); // no names yet
    search.setNames(*table);
    QVERIFY(search.matches(1));
    QVERIFY(!search.matches(-1));
    QVERIFY(!search.matches(table->rowCount()));

    // Names stay by row index when a street is deleted.
    table->setCurrentRow(1);
    table->deleteRecord();
    search.setNames(*table);
    search.setText("садов");
    // "Садовая ул." keeps index 4 although row 1 before it is gone; had the rows closed up, it
    // would be at 3.
    QVERIFY(search.matches(4));
    QVERIFY(!search.matches(3));
}

void tst_StreetSearch::filtersTheTable()
{
    auto *table = newStreets(this);
    StreetSearch search;
    search.setNames(*table);
    table->setOnFilterRecord([&search](const MemoryTable &, int row) { return search.matches(row); });

    search.setText("ул.");
    table->setFiltered(true);
    // Rows 0, 2 and 7 are left out: they end in "пл.", "взд." and "Street".
    QCOMPARE(table->visibleRows(), (std::vector<int>{1, 3, 4, 5, 6, 8, 9, 10}));
    QCOMPARE(table->fieldAsString(StreetField::StreetName), QString("1 Мая ул."));

    search.setText("улица");
    // Switching the filter off and on makes the table ask the callback again for the new text.
    table->setFiltered(false);
    table->setFiltered(true);
    QVERIFY(table->visibleRows().empty());
    // Keys start at 1, so 0 here means that there is no current street.
    QCOMPARE(table->fieldAsInteger(StreetField::UniKey), 0);
}

// The table builds its view from the rows the search found, in one pass: within a range, without
// deleted rows, and again for each new text.
void tst_StreetSearch::handsItsRowsToTheTable()
{
    auto *table = newStreets(this);
    StreetSearch search;
    search.setNames(*table);
    table->setOnFilterRecord([&search](const MemoryTable &, int row) { return search.matches(row); });
    table->setOnFilterRows([&search](int begin, int end, std::vector<int> &rows) {
        search.appendMatchingRows(begin, end, rows);
    });

    std::vector<int> some;
    search.setText("ул.");
    // The end of the range is exclusive: row 6 matches "ул." too but must not be handed over.
    search.appendMatchingRows(3, 6, some);
    QCOMPARE(some, (std::vector<int>{3, 4, 5}));
    search.setText("");
    some.clear();
    // An end beyond the 11 rows is cut to the rows there are.
    search.appendMatchingRows(9, 40, some);
    QCOMPARE(some, (std::vector<int>{9, 10}));
    search.setText("Ω");
    some.clear();
    search.appendMatchingRows(0, 11, some);
    QVERIFY(some.empty());

    table->setCurrentRow(3);
    table->deleteRecord();
    search.setText("ул.");
    table->setFiltered(true);
    // Row 3 matches "ул." but is deleted, and setNames was not called again since; the view must
    // leave it out all the same.
    QCOMPARE(table->visibleRows(), (std::vector<int>{1, 4, 5, 6, 8, 9, 10}));
    QCOMPARE(table->fieldAsString(StreetField::StreetName), QString("1 Мая ул."));

    // Created after the filter was switched on, so it does not count that refresh. The count of 1
    // below also means that next() does not emit the signal.
    QSignalSpy refreshed(table, &MemoryTable::refreshed);
    table->next();
    search.setText("мая");
    table->refilter();
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(table->visibleRows(), (std::vector<int>{0, 1, 2}));
    // The cursor had moved on from row 1; after refiltering it stands on the first visible row, 0.
    QCOMPARE(table->fieldAsString(StreetField::StreetName), QString("1 Мая пл."));
}

// No window is shown, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_StreetSearch)
#include "tst_streetsearch.moc"
