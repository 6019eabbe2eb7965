// citymap-fit on the sample city's sheets made into scans here: scaled, turned, on a grey bed,
// brighter or darker, JPEG 85, one not flat. The fitted sheet is matched against the original at
// every cell's centre.
#include "fitscans.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Measures how far the sheets written by citymap-fit lie from the originals. measuresAKnownShift()
// first checks the measure itself, since the results of fitted() mean nothing if cellOffsets() is
// wrong. Each row of fitted() makes a scan from a sample sheet and runs the tool on it twice, once
// searching for the grid and once with the true corners given, which tells errors of the search
// from those of the redrawing.
class tst_FitAccuracy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measuresAKnownShift();
    void fitted_data();
    void fitted();

private:
    QTemporaryDir m_dir;
};

namespace {

constexpr int Columns = 4;
const QRect Grid(75, 50, 4 * 410, 3 * 370);

// Pads the number to two digits, so sheet 1 is read from 01.jpg.
QString sheetPath(int sheet)
{
    return QStringLiteral(CITYMAP_SAMPLE_PICTURES "/%1.jpg").arg(sheet, 2, 10, QLatin1Char('0'));
}

// Returns -1 if the tool did not start, ran over two minutes or crashed. Both output streams are
// joined in out, so that a failed check can show what the tool said.
int runFit(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess fit;
    fit.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/citymap-fit"), arguments);
    if (!fit.waitForFinished(120000) || fit.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = fit.readAllStandardOutput() + fit.readAllStandardError();
    return fit.exitCode();
}

// Keeps the order of the polygon, which the tool expects clockwise from the top left.
// QString::number() writes a decimal point in any locale, so the commas only separate numbers.
QString cornersOption(const QPolygonF &corners)
{
    QStringList numbers;
    for (const QPointF &p : corners)
        numbers << QString::number(p.x(), 'f', 3) << QString::number(p.y(), 'f', 3);
    return numbers.join(u',');
}

} // namespace

void tst_FitAccuracy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage first(sheetPath(1));
    if (first.size() != QSize(1790, 1210))
        QSKIP("the sample sheets are not built (a map of one's own)");
}

void tst_FitAccuracy::measuresAKnownShift()
{
    // The measure itself: the sheet moved 2 pixels right and 1 up is found so at every cell.
    const QImage original(sheetPath(14));
    QImage moved(original.size(), QImage::Format_RGB32);
    moved.fill(Qt::white);
    for (int y = 1; y < original.height(); ++y) {
        // Stops two columns short of the right edge, as the loop above starts at row 1, to keep
        // the shifted pixels inside the image. The strips left over stay white.
        for (int x = 0; x + 2 < original.width(); ++x)
            moved.setPixel(x + 2, y - 1, original.pixel(x, y));
    }
    for (const QPointF &offset : FitScans::cellOffsets(moved, original, Grid, QSize(410, 370))) {
        // Offsets count to the right and down, so the expected values are +2 and -1.
        QVERIFY(std::abs(offset.x() - 2) < 0.05);
        QVERIFY(std::abs(offset.y() + 1) < 0.05);
    }
}

void tst_FitAccuracy::fitted_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("tilt");
    QTest::addColumn<int>("noise");
    QTest::newRow("small, turned back 5°") << 1 << 0.7 << -5.0 << 1.0 << 0.0 << 0;
    QTest::newRow("as printed, straight, brighter") << 14 << 1.0 << 0.0 << 1.12 << 0.0 << 0;
    QTest::newRow("1.35, turned 2.2°, darker, noisy") << 8 << 1.35 << 2.2 << 0.8 << 0.0 << 30;
    QTest::newRow("twice the size, turned 5°") << 22 << 2.0 << 5.0 << 0.95 << 0.0 << 0;
    QTest::newRow("1.6, turned back 3.1°, not flat") << 30 << 1.6 << -3.1 << 1.05 << 0.012 << 0;
}

void tst_FitAccuracy::fitted()
{
    QFETCH(int, sheet);
    QFETCH(double, scale);
    QFETCH(double, turn);
    QFETCH(double, gain);
    QFETCH(double, tilt);
    QFETCH(int, noise);
    const QImage original(sheetPath(sheet));
    QCOMPARE(original.size(), QSize(1790, 1210));
    FitScans::Placement placement;
    placement.scale = scale;
    placement.turn = turn;
    placement.gain = gain;
    placement.tilt = tilt;
    placement.noise = noise;
    // Gives each row another grey around the sheet, from 43 for sheet 1 to 130 for sheet 30.
    placement.bed = 40 + sheet * 3;
    const FitScans::Scan scan = FitScans::makeScan(original, placement);
    const QString scanPath = m_dir.filePath(QStringLiteral("scan-%1.jpg").arg(sheet));
    {
        // The block closes the file at its end; otherwise its last bytes could still be in the
        // buffer when the tool reads it.
        QFile file(scanPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(FitScans::jpegOf(scan.image)) > 0);
    }

    struct Way
    {
        const char *name;
        QStringList options;
        // In pixels of the sheet. With the true corners given there is no search to go wrong, so
        // less is allowed.
        double tolerance;
    };
    const Way ways[] = {
        {"found", {}, 1.5},
        {"corners", {QStringLiteral("--corners"), cornersOption(FitScans::cornersIn(scan, Grid))}, 1.0},
    };
    for (const Way &way : ways) {
        const QString out = m_dir.filePath(QStringLiteral("fitted-%1-%2.jpg").arg(sheet).arg(way.name));
        QByteArray said;
        QCOMPARE(runFit(QStringList{QStringLiteral("--columns"), QString::number(Columns)} + way.options +
                            QStringList{scanPath, out},
                        &said),
                 0);
        const QImage fitted(out);
        QCOMPARE(fitted.size(), QSize(1790, 1210));
        const QList<QPointF> offsets = FitScans::cellOffsets(fitted, original, Grid, QSize(410, 370));
        // One offset for each of the 4 × 3 cells; a shorter list could hide a cell that was not
        // measured.
        QCOMPARE(offsets.size(), 12);
        const double worst = FitScans::largest(offsets);
        QVERIFY2(worst <= way.tolerance, qPrintable(QStringLiteral("%1: %2 px off at worst\n%3")
                                                        .arg(way.name)
                                                        .arg(worst)
                                                        .arg(QString::fromUtf8(said))));
        // Printed for passing rows too, so that a fit getting slowly worse shows before it crosses
        // the tolerance.
        qDebug("%s: %.2f px at worst", way.name, worst);
    }
}

QTEST_MAIN(tst_FitAccuracy)
#include "tst_fitaccuracy.moc"
