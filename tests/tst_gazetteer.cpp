/*
 * Checks how the text lines of a street list and of its links to map sheets become table rows, and
 * how the links are narrowed to one street. Bytes go through Gazetteer::splitLines() to a list of
 * lines, loadLines() turns the lines into rows of a MemoryTable, and rowsOf() flattens the table
 * into strings that QTest can compare. A bad field ends a load with a LoadError carrying the line
 * number, and the rows before it stay. StreetLinks joins a link table with the street key its
 * filter reads, so the key must change through show().
 */
#include "gazetteer.h"
#include "loaderror.h"
#include "memorytable.h"
#include "samplelines.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every row as "value|value|...", null integers as "".
QStringList rowsOf(const MemoryTable &table)
{
    QStringList rows;
    // A null integer and an empty string both come out as "", so the link line "1;10" reads
    // "1|10||": two filled fields, then two empty ones.
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList values;
        for (int f = 0; f < table.fields().size(); ++f)
            values.append(table.stringAt(r, f));
        rows.append(values.join(u'|'));
    }
    return rows;
}

// The link table filtered to one street as the window filters it: the filter asks isLinkOfStreet()
// about the street of the moment.
struct StreetLinks
{
    // The rows are loaded before the filter is installed, and the filter is not switched on here,
    // so the table stays unfiltered until the first show(). The lambda holds this and reads key
    // when it is asked, so the object must stay at the address where it was built.
    explicit StreetLinks(const QStringList &lines)
    {
        Gazetteer::loadLines(table, lines, 4);
        table.setOnFilterRecord(
            [this](const MemoryTable &links, int row) { return Gazetteer::isLinkOfStreet(links, row, key); });
    }

    // Assigning key tells the table nothing. Switching the filter off, changing key and switching
    // it on again makes the table choose its rows and current row anew; the cases that show two
    // streets in turn depend on it.
    void show(int street)
    {
        table.setFiltered(false);
        key = street;
        table.setFiltered(true);
    }

    MemoryTable table{Gazetteer::linkFields()};
    // Read by the filter at each question; 0 until show() names a street.
    int key = 0;
};

} // namespace

// QTest runs the private slots as tests in the order declared. A slot whose name ends in _data is
// not a test of its own: it fills the rows with which the slot of the same name without _data is
// run, once per row.
class tst_Gazetteer : public QObject
{
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
    void load_data();
    void load();
    void loadFailure_data();
    void loadFailure();
    void loadCrlfFile();
    void builtinStreets();
    void builtinLinks();
    void fields_data();
    void fields();
    void linksOfStreet_data();
    void linksOfStreet();
};

// LF, CR and the pair CR LF each count as one break. A break ends a line, so one at the very end
// of the bytes opens no further empty line.
void tst_Gazetteer::splitLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("CRLF") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("final CRLF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("blank line kept") << QByteArray("a\n\nb") << QStringList{"a", "", "b"};
    QTest::newRow("blank CRLF line kept") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // The first CR stands alone and ends "a"; the second joins the LF and ends an empty line.
    QTest::newRow("CR before CRLF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("lone CRs on one stretch") << QByteArray("\ra\rb\nc") << QStringList{"", "a", "b", "c"};
    QTest::newRow("final lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    // The first LF ends "a" and the second ends an empty line; nothing follows it, so there are
    // two lines, not three.
    QTest::newRow("two final breaks") << QByteArray("a\n\n") << QStringList{"a", ""};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    // One break ends one empty line, whereas no bytes at all give no line.
    QTest::newRow("only a break") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("no break") << QByteArray("1;1 May") << QStringList{"1;1 May"};
    // The bytes are Windows-1251: \xCC\xE0\xFF is "Мая" there. Splitting therefore also decodes,
    // and loadLines() gets Unicode text.
    QTest::newRow("decoded") << QByteArray("1;1 \xCC\xE0\xFF \xEF\xEB.\r\n1;10;\xC0;3")
                             << QStringList{"1;1 Мая пл.", "1;10;А;3"};
}

void tst_Gazetteer::splitLines()
{
    QFETCH(QByteArray, bytes);
    QTEST(Gazetteer::splitLines(bytes), "lines");
}

// Rows are written as rowsOf() prints them. The links column chooses the field list and, with it,
// how many words are taken from a line: 4 for a link, 2 for a street.
void tst_Gazetteer::load_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("streets") << false << QStringList{"1;1 Мая пл.", "2;1 Мая ул."}
                             << QStringList{"1|1 Мая пл.", "2|1 Мая ул."};
    QTest::newRow("links") << true << QStringList{"1;10;А;3", "2;14;В;4"}
                           << QStringList{"1|10|А|3", "2|14|В|4"};
    // Delimiters before a word are skipped, so the first word found is "1" and lands in UniKey,
    // not in a later field.
    QTest::newRow("leading delimiters")
        << false << QStringList{";;1;1 Мая пл."} << QStringList{"1|1 Мая пл."};
    QTest::newRow("extra fields dropped")
        << false << QStringList{"1;1 Мая пл.;lost;9"} << QStringList{"1|1 Мая пл."};
    QTest::newRow("extra link field dropped") << true << QStringList{"1;10;А;3;7"} << QStringList{"1|10|А|3"};
    QTest::newRow("same name, two rows") << false << QStringList{"7;Садовая ул.", "8;Садовая ул."}
                                         << QStringList{"7|Садовая ул.", "8|Садовая ул."};
    // The cut comes from the declared size of the field, 30 for StreetName and 2 for Letter, and a
    // longer word is no error.
    QTest::newRow("name cut at 30") << false << QStringList{"1;" + QString(35, u'Ж')}
                                    << QStringList{"1|" + QString(30, u'Ж')};
    QTest::newRow("letter cut at 2") << true << QStringList{"1;10;АБВ;3"} << QStringList{"1|10|АБ|3"};
    QTest::newRow("missing words leave null") << true << QStringList{"1;10"} << QStringList{"1|10||"};
    // A blank line still adds a row, with both fields empty: "" and "" joined give "|". Row
    // numbers thus keep step with line numbers.
    QTest::newRow("blank line, empty row") << false << QStringList{""} << QStringList{"|"};
    // A leading $ marks a hexadecimal integer, so $10 is stored as 16.
    QTest::newRow("hex key") << false << QStringList{"$10;name"} << QStringList{"16|name"};
    QTest::newRow("no lines") << false << QStringList{} << QStringList{};
}

void tst_Gazetteer::load()
{
    QFETCH(bool, links);
    QFETCH(QStringList, lines);

    MemoryTable table(links ? Gazetteer::linkFields() : Gazetteer::streetFields());
    // The spy has to exist before the load, or it would miss the signal it counts.
    QSignalSpy refreshed(&table, &MemoryTable::refreshed);
    Gazetteer::loadLines(table, lines, links ? 4 : 2);
    QTEST(rowsOf(table), "rows");
    // One refresh for the whole load, however many lines there are, even none.
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(!table.controlsDisabled());
    // Loading ends on the first row; an empty table has no current row and reports -1.
    QCOMPARE(table.currentRow(), lines.isEmpty() ? -1 : 0);
}

void tst_Gazetteer::loadFailure_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("street key not a number") << false << QStringList{"1;a", "2;b", "3x;c", "4;d"} << 3
                                             << "'3x' - неверное целое значение для поля 'UniKey'";
    // Nothing precedes the bad line, so the table must end up empty, with current row -1.
    QTest::newRow("first line fails")
        << false << QStringList{"a;b", "2;b"} << 1 << "'a' - неверное целое значение для поля 'UniKey'";
    QTest::newRow("sheet out of range")
        << true << QStringList{"1;10;А;3", "1;40000;А;3"} << 2
        << "40000 - неверное значение для поля 'PictNum'. Разрешенный диапазон - от -32768 до 32767";
    // The blank after the 4 is not trimmed; it makes the word an invalid integer.
    QTest::newRow("column not a number") << true << QStringList{"1;10;А;3", "2;14;В;4 "} << 2
                                         << "'4 ' - неверное целое значение для поля 'Kvadrat'";
    // The empty field collapses, so the letter lands in PictNum.
    QTest::newRow("empty field shifts words")
        << true << QStringList{"7;;Б;2"} << 1 << "'Б' - неверное целое значение для поля 'PictNum'";
    QTest::newRow("CR reaching a field")
        << false << QStringList{"1;a", "2\r;b"} << 2 << "'2\r' - неверное целое значение для поля 'UniKey'";
}

// The failure must leave the table usable: the controls are enabled again and the refresh is sent
// although the load was broken off.
void tst_Gazetteer::loadFailure()
{
    QFETCH(bool, links);
    QFETCH(QStringList, lines);
    QFETCH(int, line);
    QFETCH(QString, message);

    MemoryTable table(links ? Gazetteer::linkFields() : Gazetteer::streetFields());
    QSignalSpy refreshed(&table, &MemoryTable::refreshed);
    try {
        Gazetteer::loadLines(table, lines, links ? 4 : 2);
        // QFAIL returns from the test, so the checks below the handler run only after a LoadError
        // was caught.
        QFAIL("the bad line loaded");
    } catch (const LoadError &e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.message(), message);
    }
    // The rows before the bad line stay, the table is back on its first row and refreshed once.
    QCOMPARE(table.recordCount(), line - 1);
    QCOMPARE(table.currentRow(), line > 1 ? 0 : -1);
    QVERIFY(!table.controlsDisabled());
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(int(table.visibleRows().size()), line - 1);
}

// Goes the whole way from file bytes to rows. The file is opened without QIODevice::Text, so the
// CRs reach splitLines() instead of being translated by QFile. CITYMAP_TEST_DATA must be a string
// literal, since it is joined to the path at compile time.
void tst_Gazetteer::loadCrlfFile()
{
    QFile file(CITYMAP_TEST_DATA "/gazetteer-crlf-streets.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    MemoryTable table(Gazetteer::streetFields());
    Gazetteer::loadLines(table, Gazetteer::splitLines(file.readAll()), 2);
    QCOMPARE(rowsOf(table),
             (QStringList{"1|1 Мая пл.", "2|1 Мая ул.", "3|Садовая ул.", "4|Садовая ул.", "5|8 Марта ул."}));
}

void tst_Gazetteer::builtinStreets()
{
    SKIP_UNLESS_BUILT_ON_SAMPLE();
    const QStringList lines = Gazetteer::builtinStreetLines();
    QCOMPARE(lines.size(), 2226);
    QCOMPARE(lines.mid(0, 5), (QStringList{"1;1 Мая пл.", "2;1 Мая ул.", "3;1 Мая взд.",
                                           "4;1-й Конной Армии ул.", "5;8 Марта ул."}));

    MemoryTable table(Gazetteer::streetFields());
    Gazetteer::loadLines(table, lines, 2);
    QCOMPARE(table.recordCount(), 2226);
    // Keys run without a gap in row order: row 0 has key 1 and row 2225 has key 2226.
    for (int r = 0; r < table.rowCount(); ++r)
        QCOMPARE(table.integerAt(r, StreetField::UniKey), r + 1);
    QCOMPARE(table.currentRow(), 0);
    QCOMPARE(table.fieldAsString(StreetField::StreetName), QString("1 Мая пл."));
    QVERIFY(!table.filtered());
}

void tst_Gazetteer::builtinLinks()
{
    SKIP_UNLESS_BUILT_ON_SAMPLE();
    const QStringList lines = Gazetteer::builtinLinkLines();
    QCOMPARE(lines.size(), 3186);
    QCOMPARE(lines.mid(0, 5), (QStringList{"1;10;А;3", "2;14;В;4", "2;30;А;2", "3;30;А;2", "4;14;В;4"}));

    StreetLinks links(lines);
    MemoryTable &table = links.table;
    QCOMPARE(table.recordCount(), 3186);
    // StreetLinks has not switched its filter on yet, so the current row is the first of the whole
    // table.
    QCOMPARE(table.currentRow(), 0);

    links.show(2);
    QStringList street2;
    // show() has put the table on the first link of street 2, and next() moves on through the
    // filtered rows until eof(). The two results match the second and third lines above, which
    // also proves that none of the other lines has key 2.
    for (; !table.eof(); table.next()) {
        street2.append(QString("%1 %2-%3")
                           .arg(table.fieldAsInteger(LinkField::PictNum))
                           .arg(table.fieldAsString(LinkField::Letter))
                           .arg(table.fieldAsInteger(LinkField::Kvadrat)));
    }
    QCOMPARE(street2, (QStringList{"14 В-4", "30 А-2"}));
}

void tst_Gazetteer::fields_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("index"); // the field's word in a line, from 0
    QTest::addColumn<QString>("name");
    QTest::addColumn<MemoryTable::FieldType>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("value"); // read back from "7;Тихая ул." or "7;12;Б;5"

    using T = MemoryTable::FieldType;
    QTest::newRow("street UniKey") << false << int(StreetField::UniKey) << 0 << "UniKey" << T::SmallInt << 0
                                   << "7";
    QTest::newRow("street StreetName")
        << false << int(StreetField::StreetName) << 1 << "StreetName" << T::String << 30 << "Тихая ул.";
    QTest::newRow("link UniKey") << true << int(LinkField::UniKey) << 0 << "UniKey" << T::SmallInt << 0
                                 << "7";
    QTest::newRow("link PictNum") << true << int(LinkField::PictNum) << 1 << "PictNum" << T::SmallInt << 0
                                  << "12";
    QTest::newRow("link Letter") << true << int(LinkField::Letter) << 2 << "Letter" << T::String << 2 << "Б";
    QTest::newRow("link Kvadrat") << true << int(LinkField::Kvadrat) << 3 << "Kvadrat" << T::SmallInt << 0
                                  << "5";
}

// Ties each field constant to its name, type and size, and to its word in a line. A field added to
// either list changes the counts 4 and 2 here and in the loadLines() calls.
void tst_Gazetteer::fields()
{
    QFETCH(bool, links);
    QFETCH(int, field);
    QFETCH(QString, name);

    // The constant is the field's place in the line files and in the table.
    QTEST(field, "index");
    MemoryTable table(links ? Gazetteer::linkFields() : Gazetteer::streetFields());
    QCOMPARE(table.fields().size(), links ? 4 : 2);
    QCOMPARE(table.fields()[field].name, name);
    QTEST(table.fields()[field].type, "type");
    QTEST(table.fields()[field].size, "size");

    // The words differ from one another, so a value stored in the wrong column would be noticed.
    Gazetteer::loadLines(table, QStringList{links ? "7;12;Б;5" : "7;Тихая ул."}, links ? 4 : 2);
    QTEST(table.stringAt(0, field), "value");
}

// The rows and current columns hold row numbers of the table counted from 0, not street keys:
// street 2 has the lines at index 1 and 2.
void tst_Gazetteer::linksOfStreet_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("shown"); // the streets shown one after another
    QTest::addColumn<QList<int>>("rows");  // the last one's links
    QTest::addColumn<int>("current");

    const QStringList ascending{"1;10;А;3", "2;14;В;4", "2;30;А;2", "3;30;А;2"};
    QTest::newRow("two links") << ascending << QList<int>{2} << QList<int>{1, 2} << 1;
    QTest::newRow("first street") << ascending << QList<int>{1} << QList<int>{0} << 0;
    QTest::newRow("last street") << ascending << QList<int>{3} << QList<int>{3} << 3;
    QTest::newRow("street without links") << ascending << QList<int>{4} << QList<int>{} << -1;
    // Street 3 leaves the table on row 3, which street 2 hides, so the current row must go back to
    // 1.
    QTest::newRow("after another street") << ascending << QList<int>{3, 2} << QList<int>{1, 2} << 1;
    // Street 4 leaves no current row; the next street must bring the table back from -1 to a real
    // one.
    QTest::newRow("after a street without links") << ascending << QList<int>{4, 1} << QList<int>{0} << 0;
    // The rows of one street need not stand together: row 1 belongs to street 1, yet row 2 must
    // still be found.
    QTest::newRow("keys out of order")
        << QStringList{"2;14;В;4", "1;10;А;3", "2;30;А;2"} << QList<int>{2} << QList<int>{0, 2} << 0;
    // Only the street key counts, not a sheet or a column with the same number.
    QTest::newRow("key equal to a sheet and a column")
        << QStringList{"1;2;А;2", "2;5;Б;1"} << QList<int>{2} << QList<int>{1} << 1;
}

// Checks the filtered table first, then asks isLinkOfStreet() itself row by row, so a wrong
// predicate can be told from a wrong use of it. The shown list must not be empty, since its last
// street is the one compared.
void tst_Gazetteer::linksOfStreet()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, rows);

    StreetLinks links(lines);
    const MemoryTable &table = links.table;
    for (const int key : shown)
        links.show(key);
    QVERIFY(table.filtered());
    QCOMPARE(table.visibleRows(), std::vector<int>(rows.cbegin(), rows.cend()));
    QTEST(table.currentRow(), "current");
    for (int row = 0; row < table.rowCount(); ++row)
        QCOMPARE(Gazetteer::isLinkOfStreet(table, row, shown.last()), rows.contains(row));
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below. The main
// made here needs no display.
QTEST_GUILESS_MAIN(tst_Gazetteer)
#include "tst_gazetteer.moc"
