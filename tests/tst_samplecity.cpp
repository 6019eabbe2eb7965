/*
 * Checks how CityModel turns streets and their links into drawn pieces and names, on two kinds of
 * input. Small cities built by modelOf pin down single rules, such as where a street continues
 * into the next cell and which links are rejected; the sample city, loaded from text lines and
 * shared read-only by three tests, checks the names in bulk. Either way streets are added first,
 * then links, then layOut runs, and the tests read the result. The last test stands apart: it runs
 * the generator program and compares its output with the stored data files.
 */
#include "citylayout.h"
#include "citymodel.h"
#include "gazetteer.h"
#include "memorytable.h"
#include "samplelines.h"

#include <QDir>
#include <QFile>
#include <QPainterPathStroker>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace CityLayout;

namespace {

struct Link
{
    int sheet;
    QString letter;
    int column;
};

} // namespace

// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace is closed and reopened around it.
Q_DECLARE_METATYPE(Link)

namespace {

// Keys are list positions plus one, so the first street has key 1 but index 0 in streets(), and
// pieces refer to it by that index.
CityModel modelOf(const QList<QPair<QString, QList<Link>>> &streets)
{
    CityModel model;
    for (int i = 0; i < streets.size(); ++i)
        model.addStreet(i + 1, streets[i].first);
    for (int i = 0; i < streets.size(); ++i) {
        for (const Link &l : streets[i].second)
            model.addLink(i + 1, l.sheet, l.letter, l.column);
    }
    model.layOut();
    return model;
}

const CityModel &sampleCity()
{
    // Built on the first call and not at program start, because the labels carry fonts, which Qt
    // can measure only once the application object exists. Later calls return the same model.
    static const CityModel model = [] {
        MemoryTable streets(Gazetteer::streetFields());
        MemoryTable links(Gazetteer::linkFields());
        Gazetteer::loadLines(streets, Gazetteer::fileLines(SampleLines::streetsFile()), 2);
        Gazetteer::loadLines(links, Gazetteer::fileLines(SampleLines::linksFile()), 4);
        CityModel m;
        for (int row = 0; row < streets.recordCount(); ++row)
            m.addStreet(streets.integerAt(row, StreetField::UniKey),
                        streets.stringAt(row, StreetField::StreetName));
        for (int row = 0; row < links.recordCount(); ++row)
            m.addLink(links.integerAt(row, LinkField::UniKey), links.integerAt(row, LinkField::PictNum),
                      links.stringAt(row, LinkField::Letter), links.integerAt(row, LinkField::Kvadrat));
        m.layOut();
        return m;
    }();
    return model;
}

// Returns each element of the path, not just its first and last point; for a curve that includes
// the control points.
QList<QPointF> endsOf(const QPainterPath &path)
{
    QList<QPointF> ends;
    for (int e = 0; e < path.elementCount(); ++e)
        ends.append(path.elementAt(e));
    return ends;
}

// Takes the street's index in streets(), not its key. Returns the first match, or nullptr when the
// street has no piece in that cell, so callers check before using it.
const CityModel::Piece *pieceAt(const CityModel &model, int street, GlobalCell cell)
{
    for (const CityModel::Piece &p : model.pieces()) {
        if (p.street == street && p.cell == cell)
            return &p;
    }
    return nullptr;
}

} // namespace

class tst_SampleCity : public QObject
{
    Q_OBJECT

private slots:
    void streetsRunOnIntoTheNextCell_data();
    void streetsRunOnIntoTheNextCell();
    void cellsThatAreNotNeighboursStayApart();
    void linksOffTheMapAreLeftOut_data();
    void linksOffTheMapAreLeftOut();
    void everyLinkedCellShowsItsStreetsName();
    void namesInOneCellDoNotOverlap();
    void namesStayOffTheWater();
    void committedGazetteerIsTheGeneratorsOutput();
};

// Each row lists its links in walking order, since the test pairs every cell with the one before
// it. Sheets run six to a row with four columns and three lettered rows each: counting from 0,
// column 4 of sheet 10 is city column 3 * 4 + 3 = 15 and column 1 of sheet 11 is 16, while the
// sheet below 10 is 16.
void tst_SampleCity::streetsRunOnIntoTheNextCell_data()
{
    QTest::addColumn<QList<Link>>("links");
    QTest::newRow("along a row") << QList<Link>{{10, "А", 1}, {10, "А", 2}, {10, "А", 3}};
    QTest::newRow("down a column") << QList<Link>{{10, "А", 2}, {10, "Б", 2}, {10, "В", 2}};
    QTest::newRow("across a sheet's right edge") << QList<Link>{{10, "Б", 4}, {11, "Б", 1}};
    QTest::newRow("across a sheet's bottom edge") << QList<Link>{{10, "В", 3}, {16, "А", 3}};
    QTest::newRow("around a corner") << QList<Link>{{8, "А", 1}, {8, "А", 2}, {8, "Б", 2}, {8, "Б", 3}};
}

void tst_SampleCity::streetsRunOnIntoTheNextCell()
{
    QFETCH(QList<Link>, links);
    // Other streets in the same cells, so that the lanes have to be shared out.
    const CityModel model = modelOf({{"Садовая ул.", links},
                                     {"Лесной пер.", {{10, "А", 2}, {10, "Б", 2}}},
                                     {"Мира пр.", {{10, "А", 1}, {10, "А", 2}, {10, "А", 3}, {10, "А", 4}}},
                                     {"Кленовая ул.", {{11, "Б", 1}}}});
    const CityModel::Street &street = model.streets()[0];
    QCOMPARE(street.cells.size(), links.size());
    for (int i = 1; i < street.cells.size(); ++i) {
        const CityModel::Piece *a = pieceAt(model, 0, street.cells[i - 1]);
        const CityModel::Piece *b = pieceAt(model, 0, street.cells[i]);
        QVERIFY(a && b);
        // The two pieces meet at one point on the edge the cells share.
        const QRectF shared =
            CityModel::cellRect(a->cell).intersected(CityModel::cellRect(b->cell).adjusted(-1, -1, 1, 1));
        bool met = false;
        for (const QPointF &pa : endsOf(a->path)) {
            for (const QPointF &pb : endsOf(b->path))
                met = met || (pa == pb && shared.contains(pa));
        }
        QVERIFY2(met, qPrintable(QStringLiteral("break between link %1 and %2").arg(i).arg(i + 1)));
    }
}

void tst_SampleCity::cellsThatAreNotNeighboursStayApart()
{
    // Like the second street of the built-in gazetteer: two places far apart.
    const CityModel model = modelOf({{"1 Мая ул.", {{14, "В", 4}, {30, "А", 2}}}});
    QCOMPARE(model.pieces().size(), 2);
    for (const CityModel::Piece &p : model.pieces()) {
        QCOMPARE(p.label.text, QStringLiteral("1 Мая ул."));
        const QRectF cell = CityModel::cellRect(p.cell);
        // The comparisons are strict: a point on the cell's edge would look like a street running
        // on into a neighbour, and must fail.
        for (const QPointF &end : endsOf(p.path))
            QVERIFY(end.x() > cell.left() && end.x() < cell.right() && end.y() > cell.top() &&
                    end.y() < cell.bottom());
        QVERIFY(CityModel::cellRect(p.cell).contains(p.label.bounds));
    }
}

// Each row breaks one limit and keeps the other values valid: sheets go from 1 to 30, letters from
// А to В, columns from 1 to 4. The last row has a valid cell but a key that no street was given.
void tst_SampleCity::linksOffTheMapAreLeftOut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("column");
    QTest::newRow("sheet 0") << 1 << 0 << "А" << 1;
    QTest::newRow("sheet 31") << 1 << 31 << "А" << 1;
    QTest::newRow("letter Г") << 1 << 5 << "Г" << 1;
    QTest::newRow("empty letter") << 1 << 5 << "" << 1;
    QTest::newRow("two letters") << 1 << 5 << "АБ" << 1;
    QTest::newRow("column 0") << 1 << 5 << "Б" << 0;
    QTest::newRow("column 5") << 1 << 5 << "Б" << 5;
    QTest::newRow("no such street") << 9 << 5 << "Б" << 2;
}

void tst_SampleCity::linksOffTheMapAreLeftOut()
{
    QFETCH(int, key);
    QFETCH(int, sheet);
    QFETCH(QString, letter);
    QFETCH(int, column);
    CityModel model;
    model.addStreet(1, "Садовая ул.");
    // A valid link beside the bad one shows that a rejection leaves the rest of the street laid
    // out: exactly one piece, still named, must remain.
    model.addLink(1, 5, "А", 2);
    model.addLink(key, sheet, letter, column);
    model.layOut();
    QCOMPARE(model.rejected().size(), 1);
    QCOMPARE(model.rejected()[0].sheet, sheet);
    QCOMPARE(model.pieces().size(), 1);
    QVERIFY(!model.pieces()[0].label.text.isEmpty());
}

void tst_SampleCity::everyLinkedCellShowsItsStreetsName()
{
    const CityModel &city = sampleCity();
    QVERIFY(city.rejected().isEmpty());
    int links = 0;
    for (const CityModel::Street &s : city.streets())
        links += int(s.cells.size());
    // The total is fixed so that a link lost or merged into another on the way cannot go
    // unnoticed. It has to be updated whenever the sample lines gain or lose links.
    QCOMPARE(links, 3186);
    for (const CityModel::Street &s : city.streets()) {
        for (const GlobalCell &cell : s.cells) {
            // The position comes from pointer arithmetic, so the loop must take the streets by
            // reference; the address of a copy would give a meaningless index.
            const int index = int(&s - city.streets().data());
            const CityModel::Piece *p = pieceAt(city, index, cell);
            QVERIFY(p);
            QCOMPARE(p->label.text, s.name);
            const SheetCell sc = toSheetCell(cell);
            QVERIFY2(CityModel::cellRect(cell).contains(p->label.bounds),
                     qPrintable(QStringLiteral("%1 on %2-%3 of sheet %4")
                                    .arg(s.name)
                                    .arg(sc.row)
                                    .arg(sc.column)
                                    .arg(sc.sheet)));
            // pixelSize() is -1 for a font sized in points, so this also demands a size set in
            // pixels.
            QVERIFY(p->label.font.pixelSize() >= 11);
            // The glyphs as drawn stay inside the box the places were chosen by.
            QTransform placed;
            // QTransform applies the last call first: the outline turns about its own origin and
            // is then moved to the centre. With the centre at (100, 50), the outline's point (10,
            // 0) turns to (0, -10) and lands at (100, 40), so vertical names read upwards.
            // Swapping the calls would swing the centre itself around.
            placed.translate(p->label.centre.x(), p->label.centre.y());
            if (p->label.vertical)
                placed.rotate(-90);
            QVERIFY2(
                p->label.bounds.adjusted(-1, -1, 1, 1).contains(placed.map(p->label.outline).boundingRect()),
                qPrintable(s.name));
        }
    }
}

void tst_SampleCity::namesInOneCellDoNotOverlap()
{
    const CityModel &city = sampleCity();
    // Names are compared only within a cell, which is enough because
    // everyLinkedCellShowsItsStreetsName holds each one inside its own cell. The key is the cell's
    // row times the grid width plus its column, so cells get distinct keys while columns stay
    // below GridWidth.
    QHash<int, QList<QRectF>> byCell;
    for (const CityModel::Piece &p : city.pieces()) {
        QVERIFY2(!p.label.overlaps, qPrintable(p.label.text));
        QList<QRectF> &taken = byCell[p.cell.y * GridWidth + p.cell.x];
        for (const QRectF &other : taken)
            QVERIFY2(!other.intersects(p.label.bounds), qPrintable(p.label.text));
        taken.append(p.label.bounds);
    }
}

void tst_SampleCity::namesStayOffTheWater()
{
    const CityModel &city = sampleCity();
    // riverPath() is only the river's middle line, and testing against it directly would miss
    // names near the banks. The stroke turns it into a filled band reaching half of RiverWidth to
    // either side, with flat caps so that it does not extend past the ends.
    QPainterPathStroker stroker;
    stroker.setWidth(CityModel::RiverWidth);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath water = stroker.createStroke(city.riverPath());
    for (const CityModel::Piece &p : city.pieces())
        QVERIFY2(!water.intersects(p.label.bounds), qPrintable(p.label.text));
    QVERIFY(!city.riverLabels().isEmpty());
}

void tst_SampleCity::committedGazetteerIsTheGeneratorsOutput()
{
    // The generator is looked up relative to the test's own executable, so it must have been built
    // into the neighbouring bin folder before this test runs.
    const QString generator = QCoreApplication::applicationDirPath() + "/../bin/citymap-gencity";
    QVERIFY2(QFile::exists(generator), qPrintable(generator));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess run;
    run.start(generator, {out.path()});
    // False if the generator could not be started or ran longer than a minute; the exit code means
    // something only after this has passed.
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    // The files are opened without text translation and compared byte for byte, so even a
    // different line ending or order of lines fails.
    for (const QString name : {"streets.txt", "links.txt"}) {
        QFile made(out.filePath(name));
        QFile committed(QStringLiteral(CITYMAP_TEST_DATA "/../../data/") + name);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QVERIFY2(made.readAll() == committed.readAll(),
                 qPrintable(name + " differs from the generator's output"));
    }
}

QTEST_MAIN(tst_SampleCity)
#include "tst_samplecity.moc"
