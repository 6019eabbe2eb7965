#include "gazetteer.h"
#include "loaderror.h"
#include "memorytable.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every row as "value|value|...", null integers as "".
QStringList rowsOf(const MemoryTable &table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList values;
        for (int f = 0; f < table.fields().size(); ++f)
            values.append(table.stringAt(r, f));
        rows.append(values.join(u'|'));
    }
    return rows;
}

} // namespace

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
};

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
    QTest::newRow("two final breaks") << QByteArray("a\n\n") << QStringList{"a", ""};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("only a break") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("no break") << QByteArray("1;1 May") << QStringList{"1;1 May"};
    QTest::newRow("decoded") << QByteArray("1;1 \xCC\xE0\xFF \xEF\xEB.\r\n1;10;\xC0;3")
                             << QStringList{"1;1 Мая пл.", "1;10;А;3"};
}

void tst_Gazetteer::splitLines()
{
    QFETCH(QByteArray, bytes);
    QTEST(Gazetteer::splitLines(bytes), "lines");
}

void tst_Gazetteer::load_data()
{
    QTest::addColumn<bool>("links");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("streets") << false << QStringList{"1;1 Мая пл.", "2;1 Мая ул."}
                             << QStringList{"1|1 Мая пл.", "2|1 Мая ул."};
    QTest::newRow("links") << true << QStringList{"1;10;А;3", "2;14;В;4"}
                           << QStringList{"1|10|А|3", "2|14|В|4"};
    QTest::newRow("leading delimiters")
        << false << QStringList{";;1;1 Мая пл."} << QStringList{"1|1 Мая пл."};
    QTest::newRow("extra fields dropped")
        << false << QStringList{"1;1 Мая пл.;lost;9"} << QStringList{"1|1 Мая пл."};
    QTest::newRow("extra link field dropped") << true << QStringList{"1;10;А;3;7"} << QStringList{"1|10|А|3"};
    QTest::newRow("same name, two rows") << false << QStringList{"7;Садовая ул.", "8;Садовая ул."}
                                         << QStringList{"7|Садовая ул.", "8|Садовая ул."};
    QTest::newRow("name cut at 30") << false << QStringList{"1;" + QString(35, u'Ж')}
                                    << QStringList{"1|" + QString(30, u'Ж')};
    QTest::newRow("letter cut at 2") << true << QStringList{"1;10;АБВ;3"} << QStringList{"1|10|АБ|3"};
    QTest::newRow("missing words leave null") << true << QStringList{"1;10"} << QStringList{"1|10||"};
    QTest::newRow("blank line, empty row") << false << QStringList{""} << QStringList{"|"};
    QTest::newRow("hex key") << false << QStringList{"$10;name"} << QStringList{"16|name"};
    QTest::newRow("no lines") << false << QStringList{} << QStringList{};
}

void tst_Gazetteer::load()
{
    QFETCH(bool, links);
    QFETCH(QStringList, lines);

    MemoryTable table(links ? Gazetteer::linkFields() : Gazetteer::streetFields());
    QSignalSpy refreshed(&table, &MemoryTable::refreshed);
    Gazetteer::loadLines(table, lines, links ? 4 : 2);
    QTEST(rowsOf(table), "rows");
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(!table.controlsDisabled());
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
    QTest::newRow("first line fails")
        << false << QStringList{"a;b", "2;b"} << 1 << "'a' - неверное целое значение для поля 'UniKey'";
    QTest::newRow("sheet out of range")
        << true << QStringList{"1;10;А;3", "1;40000;А;3"} << 2
        << "40000 - неверное значение для поля 'PictNum'. Разрешенный диапазон - от -32768 до 32767";
    QTest::newRow("column not a number") << true << QStringList{"1;10;А;3", "2;14;В;4 "} << 2
                                         << "'4 ' - неверное целое значение для поля 'Kvadrat'";
    // The empty field collapses, so the letter lands in PictNum.
    QTest::newRow("empty field shifts words")
        << true << QStringList{"7;;Б;2"} << 1 << "'Б' - неверное целое значение для поля 'PictNum'";
    QTest::newRow("CR reaching a field")
        << false << QStringList{"1;a", "2\r;b"} << 2 << "'2\r' - неверное целое значение для поля 'UniKey'";
}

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
    const QStringList lines = Gazetteer::builtinStreetLines();
    QCOMPARE(lines.size(), 2226);
    QCOMPARE(lines.mid(0, 5), (QStringList{"1;1 Мая пл.", "2;1 Мая ул.", "3;1 Мая взд.",
                                           "4;1-й Конной Армии ул.", "5;8 Марта ул."}));

    MemoryTable table(Gazetteer::streetFields());
    Gazetteer::loadLines(table, lines, 2);
    QCOMPARE(table.recordCount(), 2226);
    for (int r = 0; r < table.rowCount(); ++r)
        QCOMPARE(table.integerAt(r, 0), r + 1);
    QCOMPARE(table.currentRow(), 0);
    QCOMPARE(table.fieldAsString("StreetName"), QString("1 Мая пл."));
    QVERIFY(!table.filtered());
}

void tst_Gazetteer::builtinLinks()
{
    const QStringList lines = Gazetteer::builtinLinkLines();
    QCOMPARE(lines.size(), 3186);
    QCOMPARE(lines.mid(0, 5), (QStringList{"1;10;А;3", "2;14;В;4", "2;30;А;2", "3;30;А;2", "4;14;В;4"}));

    MemoryTable table(Gazetteer::linkFields());
    Gazetteer::loadLines(table, lines, 4);
    QCOMPARE(table.recordCount(), 3186);
    QCOMPARE(table.currentRow(), 0);

    table.setOnFilterRecord([](const MemoryTable &t, int row) { return t.integerAt(row, 0) == 2; });
    table.setFilterKeyHint("UniKey", 2);
    table.setFiltered(true);
    QStringList street2;
    for (; !table.eof(); table.next()) {
        street2.append(QString("%1 %2-%3")
                           .arg(table.fieldAsInteger("PictNum"))
                           .arg(table.fieldAsString("Letter"))
                           .arg(table.fieldAsInteger("Kvadrat")));
    }
    QCOMPARE(street2, (QStringList{"14 В-4", "30 А-2"}));
}

QTEST_GUILESS_MAIN(tst_Gazetteer)
#include "tst_gazetteer.moc"
