/*
 * Checks the arithmetic and text rules that place a map cell: the path of its sheet picture, the
 * offset of its letter's row, its caption, and the scroll target that centres it in a view. Each
 * check is table driven: a _data slot fills named columns, and Qt Test then runs the slot of the
 * same name once per row. Letters are tested twice, first as single characters through MapGrid and
 * then as whole texts through MapCell, so the two must agree on offsets and error messages. The
 * tests share no state and can run in any order.
 */
#include "citymaperror.h"
#include "mapcell.h"
#include "mapgeometry.h"

#include <QTest>

// Qt Test finds the private slots through the meta-object and pairs them by name, so renaming a
// slot without its _data partner leaves the test without its rows. Column names are matched as
// text at run time, and the type in QFETCH must be the one given to addColumn.
class tst_MapGeometry : public QObject
{
    Q_OBJECT

private slots:
    void sheetFileName_data();
    void sheetFileName();
    void rowOffset_data();
    void rowOffset();
    void badLetter_data();
    void badLetter();
    void cellRow_data();
    void cellRow();
    void cellCaption_data();
    void cellCaption();
    void cellTargets_data();
    void cellTargets();
};

// Numbers are padded with zeros to a width of two and never cut: 5 gives 05, while 100 keeps its
// three digits. The sign counts towards the width, so -5 is already two characters long and gets
// no zero.
void tst_MapGeometry::sheetFileName_data()
{
    QTest::addColumn<int>("pictNum");
    QTest::addColumn<QString>("path");

    QTest::newRow("5") << 5 << QStringLiteral("/opt/citymap/Pictures/05.jpg");
    QTest::newRow("7") << 7 << QStringLiteral("/opt/citymap/Pictures/07.jpg");
    QTest::newRow("12") << 12 << QStringLiteral("/opt/citymap/Pictures/12.jpg");
    QTest::newRow("30") << 30 << QStringLiteral("/opt/citymap/Pictures/30.jpg");
    QTest::newRow("100") << 100 << QStringLiteral("/opt/citymap/Pictures/100.jpg");
    QTest::newRow("0") << 0 << QStringLiteral("/opt/citymap/Pictures/00.jpg");
    QTest::newRow("-5") << -5 << QStringLiteral("/opt/citymap/Pictures/-5.jpg");
}

void tst_MapGeometry::sheetFileName()
{
    QFETCH(int, pictNum);
    QFETCH(QString, path);

    // The directory is passed without a trailing slash; sheetPath puts in the separator itself.
    QCOMPARE(MapGrid::sheetPath(QStringLiteral("/opt/citymap/Pictures"), pictNum), path);
}

void tst_MapGeometry::rowOffset_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("offset");

    // Offsets grow by 370 per row, so В with index 2 starts at 2 * 370 = 740.
    QTest::newRow("А") << QChar(u'А') << 0 << 0;
    QTest::newRow("Б") << QChar(u'Б') << 1 << 370;
    QTest::newRow("В") << QChar(u'В') << 2 << 740;
}

void tst_MapGeometry::rowOffset()
{
    QFETCH(QChar, letter);
    QFETCH(int, index);
    QFETCH(int, offset);

    QCOMPARE(MapGrid::rowIndex(letter), index);
    QCOMPARE(MapGrid::LetterToRowOffset(letter), offset);
}

void tst_MapGeometry::badLetter_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("message");

    QTest::newRow("Г") << QChar(u'Г') << QStringLiteral("Неправильная буква \"Г\"");
    QTest::newRow("lower-case а") << QChar(u'а') << QStringLiteral("Неправильная буква \"а\"");
    // This letter looks the same as the Cyrillic А but has another code, so it must be refused.
    QTest::newRow("Latin A") << QChar(u'A') << QStringLiteral("Неправильная буква \"A\"");
    // A default QChar is the null character. The message must show nothing between the quotes, not
    // an embedded null, which makes it equal to the one for an empty cell text in cellRow_data().
    QTest::newRow("no letter") << QChar() << QStringLiteral("Неправильная буква \"\"");
}

void tst_MapGeometry::badLetter()
{
    QFETCH(QChar, letter);
    QFETCH(QString, message);

    // The tools read a gazetteer's letters with the index, which has no error of its own.
    QCOMPARE(MapGrid::rowIndex(letter), -1);
    try {
        MapGrid::LetterToRowOffset(letter);
        // Reached only if the call above did not throw; without it a missing error would let the
        // test pass.
        QFAIL("no error");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), message);
    }
}

// A cell's row is picked by the first character of its letter text; only a text of exactly one row
// letter is a good letter for the gazetteer check.
void tst_MapGeometry::cellRow_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<bool>("isRowLetter");
    QTest::addColumn<int>("offset"); // -1: no row
    QTest::addColumn<QString>("message");

    QTest::newRow("А") << QStringLiteral("А") << true << 0 << QString();
    QTest::newRow("В") << QStringLiteral("В") << true << 740 << QString();
    // Shows how the two rules differ: БА is no row letter as a whole, yet its first character Б
    // still gives offset 370.
    QTest::newRow("two letters") << QStringLiteral("БА") << false << 370 << QString();
    QTest::newRow("empty") << QString() << false << -1 << QStringLiteral("Неправильная буква \"\"");
    QTest::newRow("Г then А") << QStringLiteral("ГА") << false << -1
                              << QStringLiteral("Неправильная буква \"Г\"");
}

void tst_MapGeometry::cellRow()
{
    QFETCH(QString, letter);
    QFETCH(bool, isRowLetter);
    QFETCH(int, offset);
    QFETCH(QString, message);

    QCOMPARE(MapCell::isRowLetter(letter), isRowLetter);
    // Only the letter varies here; the picture number 7 and the square 2 are filler for the row
    // lookup.
    const MapCell cell{7, letter, 2};
    if (offset >= 0) {
        QCOMPARE(cell.rowOffset(), offset);
        return;
    }
    try {
        cell.rowOffset();
        QFAIL("no error");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), message);
    }
}

void tst_MapGeometry::cellCaption_data()
{
    QTest::addColumn<int>("pictNum");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("kvadrat");
    QTest::addColumn<QString>("caption");

    QTest::newRow("10 А-3") << 10 << QStringLiteral("А") << 3 << QStringLiteral("10 А-3");
    QTest::newRow("no padding") << 5 << QStringLiteral("В") << 1 << QStringLiteral("5 В-1");
    QTest::newRow("two letters") << 30 << QStringLiteral("АБ") << 4 << QStringLiteral("30 АБ-4");
    // The hyphen is a fixed separator, so a negative square shows two in a row: the separator,
    // then the sign.
    QTest::newRow("negative") << -2 << QStringLiteral("Б") << -1 << QStringLiteral("-2 Б--1");
}

void tst_MapGeometry::cellCaption()
{
    QFETCH(int, pictNum);
    QFETCH(QString, letter);
    QFETCH(int, kvadrat);
    QFETCH(QString, caption);

    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    QCOMPARE((MapCell{pictNum, letter, kvadrat}.caption()), caption);
}

// Row offsets are А 0, Б 370, В 740; x = (kvadrat - 1) * 410 + 75 - (width - 410) div 2 and
// y = offset + 50 - (height - 370) div 2, division truncating toward zero.
void tst_MapGeometry::cellTargets_data()
{
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<int>("rowOffset");
    QTest::addColumn<int>("kvadrat");
    QTest::addColumn<QPoint>("target");

    QTest::newRow("А-1 in 520 x 372") << QSize(520, 372) << 0 << 1 << QPoint(20, 49);
    // Worked through: x = 3 * 410 + 75 - 110 div 2 = 1305 - 55 = 1250, and y = 740 + 50 - 2 div 2
    // = 789.
    QTest::newRow("В-4 in 520 x 372") << QSize(520, 372) << 740 << 4 << QPoint(1250, 789);
    QTest::newRow("Б-2 in 520 x 372") << QSize(520, 372) << 370 << 2 << QPoint(430, 419);
    // One pixel less than a cell: the margin -1 div 2 truncates to 0, so the cell starts at the edge.
    QTest::newRow("А-1 in 409 x 369") << QSize(409, 369) << 0 << 1 << QPoint(75, 50);
    QTest::newRow("А-1 in 408 x 368") << QSize(408, 368) << 0 << 1 << QPoint(76, 51);
    QTest::newRow("Б-3 in exactly a cell") << QSize(410, 370) << 370 << 3 << QPoint(895, 420);
    QTest::newRow("А-1 in 560 x 470") << QSize(560, 470) << 0 << 1 << QPoint(0, 0);
    QTest::newRow("А-1 in 1000 x 800") << QSize(1000, 800) << 0 << 1 << QPoint(-220, -165);
    // With no width the margin is negative and moves the target right: 75 - (-410 div 2) = 75 +
    // 205 = 280. Likewise y = 790 + 185 = 975.
    QTest::newRow("В-1 in an empty view") << QSize(0, 0) << 740 << 1 << QPoint(280, 975);
    // Targets beyond the int range stop at its ends instead of wrapping round.
    QTest::newRow("column 2147483647") << QSize(520, 372) << 0 << 2147483647 << QPoint(2147483647, 49);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int; negating
    // that literal would give a wider type than the column holds.
    QTest::newRow("column -2147483648")
        << QSize(520, 372) << 0 << (-2147483647 - 1) << QPoint(-2147483647 - 1, 49);
}

void tst_MapGeometry::cellTargets()
{
    QFETCH(QSize, visible);
    QFETCH(int, rowOffset);
    QFETCH(int, kvadrat);
    QFETCH(QPoint, target);

    QCOMPARE(QPoint(MapGrid::cellTargetX(kvadrat, visible.width()),
                    MapGrid::cellTargetY(rowOffset, visible.height())),
             target);
}

// Builds a main() without a GUI application, so the test needs no display. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_MapGeometry)
#include "tst_mapgeometry.moc"
