/*
 * Checks the OCR side of the program from the inside out: matching a read text to street keys,
 * finding the grid cell of a point, reading whole sheets, and running the command-line tool. The
 * expected results rest on one small street table, which fills the matcher for the in-process
 * tests and is written out as the street file for the tool. Sheets are painted in memory with
 * names at known cells and angles, handed to a SheetReader, and the readings are picked out by
 * their exact key lists. The tool tests save the same painted sheets as JPEG in a temporary folder
 * and check exit codes, console output and the files written.
 */
#include "citymaperror.h"
#include "cp1251.h"
#include "jpegwriter.h"
#include "mapgeometry.h"
#include "ocroutput.h"
#include "sheetreader.h"
#include "streetmatcher.h"
#include "textreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

namespace {

// Streets of a small gazetteer: the names the fixtures print and some that look like them.
const QList<QPair<int, QString>> Streets = {
    {1, QStringLiteral("Сурикова ул.")},      {2, QStringLiteral("Сурикова пер.")},
    {3, QStringLiteral("Библиотечная ул.")},  {4, QStringLiteral("1-й Окружной пер.")},
    {5, QStringLiteral("2-й Окружной пер.")}, {6, QStringLiteral("Академическая ул.")},
    {7, QStringLiteral("Академическая ул.")}, {8, QStringLiteral("26 Бакинских Комиссаров ул.")},
    {9, QStringLiteral("Тихий пр-д")},        {10, QStringLiteral("Грузинский б-р")},
    {11, QStringLiteral("Крымский туп.")},    {12, QStringLiteral("Бакинская ул.")},
};

// Builds a fresh matcher from the street table on each call. Keys 6 and 7 carry the same name on
// purpose: they give the tests a tie that no reading of the text can settle.
StreetMatcher matcher()
{
    StreetMatcher m;
    for (const auto &[key, name] : Streets)
        m.addStreet(key, name);
    return m;
}

/// One name to print: its lines, the centre of its first line's cell, and its angle.
struct Printed
{
    // The first line is centred on the cell, and further lines follow below it along the same
    // tilted axes.
    QStringList lines;
    // Rows count from 0 and columns from 1, as in the cells that MapGrid returns, so these values
    // are compared with a reading's row and column as they are.
    int row;
    int column;
    double angle; // degrees counter-clockwise
};

/// A sheet of two columns and the grid's three rows, light land with the grid and a street under each
/// name, and the names in black.
QImage sheetWith(const QList<Printed> &names)
{
    // With the grid the cellAt rows spell out (margins of 75 and 50, cells of 410 x 370), this
    // comes to 970 x 1210 pixels.
    QImage sheet(MapGrid::FirstColumnLeft * 2 + 2 * MapGrid::ColumnWidth,
                 MapGrid::FirstRowTop * 2 + MapGrid::RowCount * MapGrid::RowHeight, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xef, 0xe4));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-transparent blue that lets the land show through. Only the three vertical grid lines
    // are drawn: at the left edge, between the two columns and at the right edge.
    painter.setPen(QPen(QColor(0x2b, 0x4f, 0x8a, 150), 1.5));
    for (int c = 0; c <= 2; ++c)
        painter.drawLine(QPointF(MapGrid::FirstColumnLeft + c * MapGrid::ColumnWidth, 0),
                         QPointF(MapGrid::FirstColumnLeft + c * MapGrid::ColumnWidth, sheet.height()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    painter.setFont(font);
    for (const Printed &p : names) {
        // Each name moves and turns the painter's axes. Without this save and the restore below,
        // the next name would be placed relative to the previous one.
        painter.save();
        // The different offsets follow from rows counting from 0 and columns from 1. Row 0, column
        // 1 gives x = 75 + 0.5 * 410 = 280 and y = 50 + 0.5 * 370 = 235, the middle of the first
        // cell.
        painter.translate(MapGrid::FirstColumnLeft + (p.column - 0.5) * MapGrid::ColumnWidth,
                          MapGrid::FirstRowTop + (p.row + 0.5) * MapGrid::RowHeight);
        // QPainter turns clockwise for positive angles because y grows downwards, so the sign is
        // flipped to keep Printed's counter-clockwise angle.
        painter.rotate(-p.angle);
        // The street is a 16-pixel band with a 13-pixel white one over it, which leaves a darker
        // edge of 1.5 pixels on each side. The order matters: the white band drawn first would be
        // covered.
        painter.setPen(QPen(QColor(0x8e, 0x84, 0x74), 16, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-190, 0), QPointF(190, 0));
        painter.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-190, 0), QPointF(190, 0));
        painter.setPen(QColor(0x1e, 0x1e, 0x1e));
        const QFontMetrics metrics(font);
        for (int i = 0; i < p.lines.size(); ++i) {
            // Each line is centred by its own width, so the lines of a two-line name share a
            // middle and not a left edge.
            const int width = metrics.horizontalAdvance(p.lines[i]);
            painter.drawText(QPointF(-width / 2.0, metrics.ascent() / 2.0 - 3 + i * metrics.lineSpacing()),
                             p.lines[i]);
        }
        painter.restore();
    }
    return sheet;
}

/// The readings whose keys are exactly `keys`.
QList<Reading> withKeys(const QList<Reading> &readings, const QList<int> &keys)
{
    // The lists are compared whole and in order: asking for {4, 5} passes over a reading of {4}
    // alone and one of {5, 4}. A result of size 1 therefore says that the name was found and was
    // not reported twice.
    QList<Reading> out;
    for (const Reading &r : readings) {
        if (r.keys == keys)
            out.append(r);
    }
    return out;
}

double angleApart(double a, double b)
{
    // The difference is taken round the circle: 350 and 10 differ by 340, and the shorter way is
    // 360 - 340 = 20. The result lies between 0 and 180.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// The path is relative to the test's own executable, so it holds whatever folder the test is
// started from. Inside the class the name is taken by a test slot, so callers there must write
// ::tool().
QString tool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/citymap-ocr");
}

// Returns void because QVERIFY and QCOMPARE leave the function with a plain return. The file is
// closed, and its bytes flushed, when the QFile goes out of scope, so a process started afterwards
// sees the whole content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The street table in the tool's input form: one "key;name" per line, in Windows-1251 with CRLF.
// The encoded result is dereferenced without a check, so a street added to the table must consist
// of characters that Windows-1251 has.
QByteArray streetLines()
{
    QByteArray out;
    for (const auto &[key, name] : Streets)
        out += *Cp1251::encode(QStringLiteral("%1;%2").arg(key).arg(name)) + "\r\n";
    return out;
}

// Several tests lean on these cells and on this order: fourAngles pairs the entries with a list of
// keys, neutralLineAcrossName draws its line through row 0, column 1, and tool spells out the
// resulting links. A change here has to be carried to all of them.
const QList<Printed> FourAngles = {
    {{QStringLiteral("Сурикова ул.")}, 0, 1, 0},
    {{QStringLiteral("Библиотечная ул.")}, 1, 2, 30},
    {{QStringLiteral("Тихий пр-д")}, 2, 1, -45},
    {{QStringLiteral("Грузинский б-р")}, 1, 1, 90},
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table
// whose rows the slot of the same name then fetches one by one.
class tst_Ocr : public QObject
{
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
    void cellAt_data();
    void cellAt();
    void fourAngles();
    void tieAndTwoLines();
    void twoNamesEndToEnd();
    void namesTouchingAtACorner();
    void thinFaceOnTintedLand();
    void boldLettersTouching();
    void neutralLineAcrossName();
    void strokesAloneNotRead();
    void missingRussianData();
    void tool();
    void foreignOutput();
};

// Each row is a text as the OCR might deliver it and the exact list of keys it should match. An
// empty list means that no street may match; two keys mean a tie that the text cannot settle.
void tst_Ocr::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("as the gazetteer writes it") << "Сурикова ул." << QList<int>{1};
    QTest::newRow("type written out, first") << "улица Сурикова" << QList<int>{1};
    QTest::newRow("upper case, no dot") << "СУРИКОВА УЛ" << QList<int>{1};
    QTest::newRow("the other type") << "Сурикова пер" << QList<int>{2};
    QTest::newRow("a letter misread") << "Библиотечиая ул." << QList<int>{3};
    // The first two letters are Latin K and p, which look like the Cyrillic ones but are different
    // characters, so a plain comparison with the name would fail on them.
    QTest::newRow("Latin look-alikes") << "Kpымский туп." << QList<int>{11};
    QTest::newRow("number apart, й as и") << "2 и Окружной пер." << QList<int>{5};
    QTest::newRow("л of the type read as 1") << "Сурикова у.1." << QList<int>{1};
    QTest::newRow("a letter of the type misread") << "Крымский гуп" << QList<int>{11};
    QTest::newRow("hyphen of the type lost") << "Тихий пр д" << QList<int>{9};
    QTest::newRow("type broken beyond mending") << "Крымскийи гуи" << QList<int>{11};
    // Streets 4 and 5 differ in nothing but their number. With the number gone both fit equally
    // well, and both keys are expected rather than a pick of one.
    QTest::newRow("numbered sibling without its number") << "Окружной пер." << QList<int>{4, 5};
    QTest::newRow("a name held twice") << "Академическая ул." << QList<int>{6, 7};
    QTest::newRow("another street") << "Садовая ул." << QList<int>{};
    // Several streets share this type, so the word alone names none of them and must not bring
    // them all in.
    QTest::newRow("a type alone") << "пер." << QList<int>{};
}

void tst_Ocr::matching()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, keys);
    // The order of the keys counts too, so for a tie the matcher has to list them in ascending
    // order, as the rows do.
    QCOMPARE(matcher().match(text).keys, keys);
}

void tst_Ocr::cellAt_data()
{
    QTest::addColumn<QPointF>("at");
    // A row of -1 marks a point outside the cells. The 0 in the column beside it is a filler that
    // is not compared.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // A sheet 1790 x 1210: four whole columns, 75 + 4 * 410 = 1715 wide, rows from 50 to 1160.
    QTest::newRow("first cell's corner") << QPointF(75, 50) << 0 << 1;
    QTest::newRow("left margin") << QPointF(74.9, 200) << -1 << 0;
    QTest::newRow("top margin") << QPointF(200, 49.9) << -1 << 0;
    QTest::newRow("just inside А-1") << QPointF(484.9, 419.9) << 0 << 1;
    // A cell owns its left and top edges, and its right and bottom ones belong to the next. 75 +
    // 410 = 485 and 50 + 370 = 420, so this point opens the second cell, while 0.1 less on both
    // axes is still in the first.
    QTest::newRow("Б-2's corner") << QPointF(485, 420) << 1 << 2;
    QTest::newRow("last cell В-4") << QPointF(1714.9, 1159.9) << 2 << 4;
    // The last edges are exclusive as well: x = 1715 has no cell to its right, although the sheet
    // goes on for another 75 pixels of margin.
    QTest::newRow("right margin") << QPointF(1715, 600) << -1 << 0;
    QTest::newRow("bottom margin") << QPointF(600, 1160) << -1 << 0;
}

void tst_Ocr::cellAt()
{
    QFETCH(QPointF, at);
    QFETCH(int, row);
    QFETCH(int, column);
    const auto cell = MapGrid::cellAt(at, QSize(1790, 1210));
    // A wrong answer about whether there is a cell ends the test here, so the comparisons below
    // run just for points that are meant to have one.
    QCOMPARE(cell.has_value(), row >= 0);
    if (cell) {
        QCOMPARE(cell->row, row);
        QCOMPARE(cell->column, column);
    }
}

// Reads four names at 0, 30, -45 and 90 degrees from one sheet and checks every part of each
// reading: sheet, cell, angle, certainty and score.
void tst_Ocr::fourAngles()
{
    // Declared before the reader that is built from it, and so destroyed after it. The other sheet
    // tests keep the same order.
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> readings = reader.read(sheetWith(FourAngles), 7);
    // The street key of each FourAngles entry, in the same order: the loop pairs the two lists by
    // index.
    const QList<int> keys = {1, 3, 9, 10};
    for (int i = 0; i < FourAngles.size(); ++i) {
        const Printed &p = FourAngles[i];
        const QList<Reading> found = withKeys(readings, {keys[i]});
        QVERIFY2(found.size() == 1, qPrintable(p.lines.front()));
        const Reading &r = found.front();
        QCOMPARE(r.status, Reading::Status::Sure);
        QCOMPARE(r.sheet, 7);
        QCOMPARE(r.row, p.row);
        QCOMPARE(r.column, p.column);
        // The angle is measured from the ink and not expected to be exact, so 8 degrees of error
        // are allowed. angleApart makes 359 count as 1 degree away from 0.
        QVERIFY2(angleApart(r.angle, p.angle) < 8, qPrintable(QString::number(r.angle)));
        QVERIFY(r.score >= StreetMatcher::MatchScore);
    }
}

// Ties must come out as one reading that carries both keys, with the status OneOf, and not as two
// readings or a guess. The same sheet holds a name in two lines, which must be joined into one
// sure reading.
void tst_Ocr::tieAndTwoLines()
{
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> readings = reader.read(
        sheetWith({{{QStringLiteral("Окружной пер.")}, 0, 1, 0},
                   {{QStringLiteral("Академическая ул.")}, 1, 2, -20},
                   {{QStringLiteral("26 Бакинских"), QStringLiteral("Комиссаров ул.")}, 2, 2, 10}}),
        1);
    // The name is printed without its number, so it fits the streets 4 and 5 alike.
    const QList<Reading> unnumbered = withKeys(readings, {4, 5});
    QCOMPARE(unnumbered.size(), 1);
    QCOMPARE(unnumbered.front().status, Reading::Status::OneOf);
    // Here the text is complete, but the gazetteer holds the name under two keys. The cell is
    // still known, and is checked below.
    const QList<Reading> twice = withKeys(readings, {6, 7});
    QCOMPARE(twice.size(), 1);
    QCOMPARE(twice.front().status, Reading::Status::OneOf);
    QCOMPARE(twice.front().row, 1);
    QCOMPARE(twice.front().column, 2);
    // Neither line is a street of the table by itself: key 8 comes out when both lines are taken
    // together.
    const QList<Reading> twoLines = withKeys(readings, {8});
    QCOMPARE(twoLines.size(), 1);
    QCOMPARE(twoLines.front().status, Reading::Status::Sure);
    QCOMPARE(twoLines.front().row, 2);
    // Neither tie is proposed; the name in two lines is.
    const QList<OcrOutput::Link> proposed = OcrOutput::proposedLinks(readings);
    // The link reads as key 8 on sheet 1, then row 2 and column 2 of its cell.
    QCOMPARE(proposed, (QList<OcrOutput::Link>{{8, 1, 2, 2}}));
}

void tst_Ocr::twoNamesEndToEnd()
{
    // Two names printed one after the other on one line read as one piece: each is found.
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> readings =
        reader.read(sheetWith({{{QStringLiteral("Тихий пр-д Сурикова ул.")}, 1, 1, 20}}), 3);
    // The two names are centred on the cell as one text, and both parts stay within its 410
    // pixels, so the same cell is expected for each.
    for (const int key : {9, 1}) {
        const QList<Reading> found = withKeys(readings, {key});
        QVERIFY2(found.size() == 1, qPrintable(QString::number(key)));
        QCOMPARE(found.front().status, Reading::Status::Sure);
        QCOMPARE(found.front().row, 1);
        QCOMPARE(found.front().column, 1);
    }
}

void tst_Ocr::namesTouchingAtACorner()
{
    // A name up a street passes a few pixels from the first letter of a name along the cross street, as
    // at a street corner: their glyphs are as close as letters of one word, and each name is still read.
    QImage sheet = sheetWith({});
    {
        // The inner block ends the painter before the image is read: a QPainter must be finished
        // with its image before the image is used elsewhere. The later tests paint in such blocks
        // too.
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(QColor(0x1e, 0x1e, 0x1e));
        const QFontMetrics metrics(font);
        // This is x = 75 + 410 + 80 = 565 and y = 50 + 1.5 * 370 = 605, inside row 1, column 2.
        // The name runs to the right from there.
        const QPointF start(MapGrid::FirstColumnLeft + MapGrid::ColumnWidth + 80,
                            MapGrid::FirstRowTop + 1.5 * MapGrid::RowHeight);
        painter.drawText(start, QStringLiteral("Библиотечная ул."));
        // Upwards, its baseline 4 pixels left of the first name, its middle level with that name's letters.
        const QString up = QStringLiteral("Сурикова пер.");
        // After the quarter turn the text runs upwards from this origin. Starting half its length
        // below the middle of the other name's letters puts its own middle level with them. Its
        // letters' tops point left and their descenders right, towards the first name.
        painter.translate(start.x() - 4,
                          start.y() - metrics.ascent() / 2.0 + metrics.horizontalAdvance(up) / 2.0);
        painter.rotate(-90);
        painter.drawText(QPointF(0, 0), up);
    }
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> readings = reader.read(sheet, 2);
    // Key 3 is the name along the street and key 2 the one running up. Key 2 and not 1 also shows
    // that the type at its end was read, since the two differ in nothing else.
    for (const int key : {3, 2}) {
        const QList<Reading> found = withKeys(readings, {key});
        QVERIFY2(found.size() == 1, qPrintable(QString::number(key)));
        QCOMPARE(found.front().status, Reading::Status::Sure);
        QCOMPARE(found.front().row, 1);
        QCOMPARE(found.front().column, 2);
    }
}

void tst_Ocr::thinFaceOnTintedLand()
{
    // A monospaced face of one-pixel strokes printed on the tinted land, away from any street, softened
    // as a scan softens it and saved as JPEG: its strokes come out grey and as tinted as the land.
    if (!QFontDatabase::families().contains(QStringLiteral("FreeMono")))
        QSKIP("needs the FreeMono face (fonts-freefont-ttf)");
    const QList<Printed> names = {
        {{QStringLiteral("Библиотечная ул.")}, 0, 1, 0},
        {{QStringLiteral("Сурикова пер.")}, 0, 2, 30},
        {{QStringLiteral("Грузинский б-р")}, 2, 1, 0},
        {{QStringLiteral("Крымский туп.")}, 2, 2, -20},
    };
    // The same size as sheetWith gives, but painted here because that function would add grid
    // lines and put a street under each name, and this test wants the letters on bare land.
    QImage sheet(MapGrid::FirstColumnLeft * 2 + 2 * MapGrid::ColumnWidth,
                 MapGrid::FirstRowTop * 2 + MapGrid::RowCount * MapGrid::RowHeight, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xef, 0xe4));
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("FreeMono"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(QColor(0x1e, 0x1e, 0x1e));
        for (const Printed &p : names) {
            painter.save();
            painter.translate(MapGrid::FirstColumnLeft + (p.column - 0.5) * MapGrid::ColumnWidth,
                              MapGrid::FirstRowTop + (p.row + 0.5) * MapGrid::RowHeight);
            painter.rotate(-p.angle);
            // Centred by its width, with the baseline itself passing through the middle of the
            // cell.
            painter.drawText(QPointF(-QFontMetrics(font).horizontalAdvance(p.lines.front()) / 2.0, 0),
                             p.lines.front());
            painter.restore();
        }
    }
    // A 3 x 3 blur, its centre weighing four times.
    QImage soft = sheet;
    // Reads from the sheet and writes to the copy, so a blurred pixel does not feed its
    // neighbours. The outermost pixels are skipped because their 3 x 3 square would reach outside
    // the image; they keep their copied colour.
    for (int y = 1; y + 1 < sheet.height(); ++y) {
        for (int x = 1; x + 1 < sheet.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb c = sheet.pixel(x + dx, y + dy);
                    const int w = dx == 0 && dy == 0 ? 4 : 1;
                    sum[0] += qRed(c) * w;
                    sum[1] += qGreen(c) * w;
                    sum[2] += qBlue(c) * w;
                }
            }
            // The weights add up to 4 + 8 = 12, so each channel stays within 0 to 255. In a
            // horizontal stroke one pixel high, ink of 30 on land of 244 gives (6 * 30 + 6 * 244)
            // / 12 = 137, a middle grey in place of the near-black that was painted.
            soft.setPixel(x, y, qRgb(sum[0] / 12, sum[1] / 12, sum[2] / 12));
        }
    }
    JpegWriter writer;
    writer.quality = 80;
    // Encoded and decoded again, so that the reader gets the losses of JPEG compression too. A
    // failed decoding gives a null image, which the next check catches before it could look like a
    // sheet without names.
    const QImage scanned = QImage::fromData(writer.write(soft), "JPEG");
    QVERIFY(!scanned.isNull());

    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> readings = reader.read(scanned, 4);
    // In the order of the names above, which the loop pairs with them by index.
    const QList<int> keys = {3, 2, 10, 11};
    for (int i = 0; i < names.size(); ++i) {
        const QList<Reading> found = withKeys(readings, {keys[i]});
        QVERIFY2(found.size() == 1, qPrintable(names[i].lines.front()));
        QCOMPARE(found.front().status, Reading::Status::Sure);
        QCOMPARE(found.front().row, names[i].row);
        QCOMPARE(found.front().column, names[i].column);
    }
}

void tst_Ocr::boldLettersTouching()
{
    // A large bold face set so tight that its letters touch: a name is one piece of ink, larger than
    // any glyph, and still read.
    QImage sheet = sheetWith({});
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        font.setBold(true);
        // Absolute spacing is added to each letter's advance in pixels, so -3 pulls every letter 3
        // pixels towards the one before it, until their strokes run into each other.
        font.setLetterSpacing(QFont::AbsoluteSpacing, -3);
        painter.setFont(font);
        painter.setPen(QColor(0x1e, 0x1e, 0x1e));
        painter.drawText(
            QPointF(MapGrid::FirstColumnLeft + 40, MapGrid::FirstRowTop + 1.5 * MapGrid::RowHeight),
            QStringLiteral("Библиотечная ул."));
    }
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    // Just the expected key is looked at; other readings of the sheet would not fail this test.
    const QList<Reading> found = withKeys(reader.read(sheet, 5), {3});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.front().status, Reading::Status::Sure);
    QCOMPARE(found.front().row, 1);
    QCOMPARE(found.front().column, 1);
}

void tst_Ocr::neutralLineAcrossName()
{
    // A lane drawn across the lettering as dark and as grey as the ink joins the glyphs it crosses into
    // one piece larger than any glyph; the name is read all the same.
    QImage sheet = sheetWith(FourAngles);
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
        const QPointF centre(MapGrid::FirstColumnLeft + 0.5 * MapGrid::ColumnWidth,
                             MapGrid::FirstRowTop + 0.5 * MapGrid::RowHeight); // "Сурикова ул."
        // The line runs from (170, 249) to (390, 209), rising 40 pixels over 220. That is about 10
        // degrees against the level text, so it cuts through the letters at a changing height and
        // does not simply underline them.
        painter.drawLine(centre + QPointF(-110, 14), centre + QPointF(110, -26));
    }
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    const QList<Reading> found = withKeys(reader.read(sheet, 6), {1});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.front().status, Reading::Status::Sure);
    QCOMPARE(found.front().row, 0);
    QCOMPARE(found.front().column, 1);
}

void tst_Ocr::strokesAloneNotRead()
{
    // Short dark strokes side by side, as a greyscale scan's line work between junctions: they would
    // read as dashes, and are no lettering to read.
    QImage sheet = sheetWith({});
    {
        QPainter painter(&sheet);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        // Six pairs of strokes, each 30 pixels long with 10 pixels to the next pair and 8 between
        // the two strokes. Each pair sits 5 pixels lower than the one before, so together they run
        // across the land much like a tilted line of text.
        for (int i = 0; i < 6; ++i) {
            const QPointF at(MapGrid::FirstColumnLeft + 60 + 40 * i, MapGrid::FirstRowTop + 100 + 5 * i);
            painter.drawLine(at, at + QPointF(30, 0));
            painter.drawLine(at + QPointF(0, 8), at + QPointF(30, 8));
        }
    }
    const StreetMatcher streets = matcher();
    SheetReader reader(streets);
    // No reading of any status may come out, which is stricter than finding no match for a street.
    QCOMPARE(reader.read(sheet, 1).size(), 0);
}

// Points the OCR engine at an empty data folder, first within this process and then for the tool,
// and expects an error that names the package to install.
void tst_Ocr::missingRussianData()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    // Asked separately because qgetenv returns an empty value both for a variable that is unset
    // and for one set to nothing. Restoring has to tell the two apart.
    const bool wasSet = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", empty.path().toLocal8Bit());
    QString message;
    // Constructing the reader is enough to raise the error. If nothing is thrown, the message
    // stays empty and the checks below fail.
    try {
        TextReader reader;
    } catch (const CitymapError &e) {
        message = e.message();
    }
    // Put back before the checks, because a failing check returns at once and would leave the
    // other tests in this process with the empty data folder.
    if (wasSet)
        qputenv("TESSDATA_PREFIX", saved);
    else
        qunsetenv("TESSDATA_PREFIX");
    QVERIFY2(message.contains(QStringLiteral("tesseract-ocr-rus")), qPrintable(message));
    QVERIFY2(message.contains(empty.path()), qPrintable(message));

    // The tool says the same and stops with 2, writing nothing.
    QTemporaryDir dir;
    writeFile(dir.filePath("streets.txt"), streetLines());
    QDir(dir.path()).mkdir("Pictures");
    writeFile(dir.filePath("Pictures/01.jpg"), JpegWriter().write(sheetWith(FourAngles)));
    QProcess process;
    // The child gets the empty folder through an environment of its own, since this process has
    // its old value back by now.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSDATA_PREFIX", empty.path());
    process.setProcessEnvironment(environment);
    process.start(::tool(), {"--streets", dir.filePath("streets.txt"), "--pictures", dir.filePath("Pictures"),
                             "--out", dir.filePath("out")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("tesseract-ocr-rus"));
    // The output folder itself must be missing, so the tool has to notice the missing data before
    // it creates anything.
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
}

// Runs the tool from street file and pictures to its output files, once with typed links to check
// and once more over its own output without them.
void tst_Ocr::tool()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("streets.txt"), streetLines());
    // Typed links: two the sheet shows, one in a cell where another street is printed.
    writeFile(dir.filePath("links.txt"),
              *Cp1251::encode(QStringLiteral("1;2;А;1\r\n3;2;Б;2\r\n11;2;В;1\r\n")));
    QDir(dir.path()).mkdir("Pictures");
    // The sheet number is taken from the file name, 02.jpg being sheet 2. The second picture holds
    // the same names, so counting it would show up as 2 sheets in the summary.
    writeFile(dir.filePath("Pictures/02.jpg"), JpegWriter().write(sheetWith(FourAngles)));
    writeFile(dir.filePath("Pictures/2.jpg"),
              JpegWriter().write(sheetWith(FourAngles))); // not a sheet's name
    QProcess process;
    process.start(::tool(),
                  {"--streets", dir.filePath("streets.txt"), "--pictures", dir.filePath("Pictures"),
                   "--links", dir.filePath("links.txt"), "--out", dir.filePath("out"), "--threads", "2"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    // Not a terminal: no progress, the summary only.
    QVERIFY(process.readAllStandardError().isEmpty());
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).startsWith("1 sheets, "));

    QFile proposed(dir.filePath("out/proposed-links.txt"));
    QVERIFY(proposed.open(QIODevice::ReadOnly));
    // By key, in Windows-1251 with CRLF.
    QCOMPARE(proposed.readAll(),
             *Cp1251::encode(QStringLiteral("1;2;А;1\r\n3;2;Б;2\r\n9;2;В;1\r\n10;2;Б;1\r\n")));

    QFile table(dir.filePath("out/proposals.tsv"));
    QVERIFY(table.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(table.readAll()).split(u'\n');
    QCOMPARE(lines.front(), "sheet\trow\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext");
    // The file ends with a newline, so splitting leaves an empty last element.
    QCOMPARE(lines.back(), QString());
    int sure = 0;
    // Skips the heading and the empty last element: with 6 elements, mid(1, 4) leaves the 4 data
    // lines.
    for (const QString &line : lines.mid(1, lines.size() - 2)) {
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 12);
        QCOMPARE(fields[0], "2");
        // Field 9 is the status, and the comparison adds 1 or 0. Lines with another status are
        // allowed; just the number of sure ones is fixed.
        sure += fields[9] == "sure";
    }
    QCOMPARE(sure, 4);

    QFile unconfirmed(dir.filePath("out/unconfirmed-links.txt"));
    QVERIFY(unconfirmed.open(QIODevice::ReadOnly));
    const QStringList open = QString::fromUtf8(unconfirmed.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A heading and one link. The first two typed links agree with what was read and are left out,
    // while street 11 was typed for row В, column 1, where street 9 is printed.
    QCOMPARE(open.size(), 2);
    QVERIFY(open[1].startsWith(QStringLiteral("11\t2\tВ\t1\tКрымский туп.\t")));

    // A second run replaces its own output.
    process.start(::tool(), {"--streets", dir.filePath("streets.txt"), "--pictures", dir.filePath("Pictures"),
                             "--out", dir.filePath("out"), "--threads", "1"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFileInfo::exists(dir.filePath("out/proposed-links.txt")));
    // This run had no typed links, so the file left by the first run must be gone: the old output
    // is replaced as a whole and not file by file.
    QVERIFY(!QFileInfo::exists(dir.filePath("out/unconfirmed-links.txt")));
}

// Covers which output folders the tool accepts: one with somebody else's file is refused and left
// as it was, while an empty one, or one holding its own earlier output, is used.
void tst_Ocr::foreignOutput()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("streets.txt"), streetLines());
    QDir(dir.path()).mkdir("Pictures");
    writeFile(dir.filePath("Pictures/01.jpg"), JpegWriter().write(sheetWith({})));
    QDir(dir.path()).mkdir("out");
    writeFile(dir.filePath("out/notes.txt"), "mine");
    QProcess process;
    process.start(::tool(), {"--streets", dir.filePath("streets.txt"), "--pictures", dir.filePath("Pictures"),
                             "--out", dir.filePath("out")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    // The message has to name the file that stands in the way.
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("notes.txt"));
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList{"notes.txt"});

    // An empty folder is written into as it is (it may be a mount point or the current folder), with the
    // marker that tells a later run the output is its own.
    QDir(dir.path()).mkdir("empty");
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat emptyBefore = {}, emptyAfter = {};
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("empty")).constData(), &emptyBefore), 0);
    const QStringList options = {"--streets", dir.filePath("streets.txt"), "--pictures",
                                 dir.filePath("Pictures")};
    process.start(::tool(), options + QStringList{"--out", dir.filePath("empty")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("empty")).constData(), &emptyAfter), 0);
    // The same inode means that the folder was not removed and made anew under the same name,
    // which comparing paths could not show.
    QCOMPARE(emptyAfter.st_ino, emptyBefore.st_ino);
    // The marker's name starts with a dot, so it is listed only with QDir::Hidden. Both result
    // files are expected although the sheet has no names to read.
    QCOMPARE(QDir(dir.filePath("empty")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".citymap-ocr", "proposals.tsv", "proposed-links.txt"}));

    // Output written before the marker (its files alone) is the tool's own, and replaced.
    QDir(dir.path()).mkdir("earlier");
    writeFile(dir.filePath("earlier/proposed-links.txt"), "1;2;А;1\r\n");
    // A run without typed links does not write this file, so it must be missing from the listing
    // afterwards.
    writeFile(dir.filePath("earlier/unconfirmed-links.txt"), "old\n");
    process.start(::tool(), options + QStringList{"--out", dir.filePath("earlier")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QDir(dir.filePath("earlier")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".citymap-ocr", "proposals.tsv", "proposed-links.txt"}));

    // A bad option and a missing one are refused too.
    for (const QStringList &arguments : {QStringList{"--out", dir.filePath("x"), "--bogus"},
                                         QStringList{"--pictures", dir.filePath("Pictures"), "--out", "x"}}) {
        // The first list carries an unknown option and the second leaves out the street file. Both
        // must end with 2, the exit code also used for missing language data and for a refused
        // folder.
        process.start(::tool(), arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
    }
}

// Laying out text in a QPainter and asking for font families need a GUI application object, which
// this macro creates when Qt GUI is linked. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(tst_Ocr)
#include "tst_ocr.moc"
