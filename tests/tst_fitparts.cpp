// The pieces of citymap-fit that its whole runs cannot pin down to the pixel: the map from given
// corners, the fit to lines, and resampling at scale 1.
#include "gridfit.h"
#include "gridlines.h"
#include "sheetresampler.h"

#include <QImage>
#include <QTest>

class tst_FitParts : public QObject
{
    Q_OBJECT

private slots:
    void cornersMapTheGrid();
    void cornersRefused_data();
    void cornersRefused();
    void fitToLines();
    void resampledAsIsAtScaleOne();
};

void tst_FitParts::cornersMapTheGrid()
{
    // The grid of 4 columns (75, 50 to 1715, 1160) given 25 pixels left and 50 up of where the sheet
    // has it: the sheet is the scan moved 25 right and 50 down.
    const std::optional<GridFit> fit =
        GridFit::fromCorners(QPolygonF({{50, 0}, {1690, 0}, {1690, 1110}, {50, 1110}}), 4);
    QVERIFY(fit);
    QCOMPARE(fit->kind(), GridFit::Kind::Corners);
    QCOMPARE(fit->scanToSheet().map(QPointF(50, 0)), QPointF(75, 50));
    QCOMPARE(fit->scanToSheet().map(QPointF(870, 555)), QPointF(895, 605));
    QCOMPARE(fit->sheetToScan().map(QPointF(1715, 1160)), QPointF(1690, 1110));
    QCOMPARE(fit->turnDegrees(), 0.0);
    QCOMPARE(fit->scale(), 1.0);
}

void tst_FitParts::cornersRefused_data()
{
    QTest::addColumn<QPolygonF>("corners");
    QTest::newRow("anticlockwise") << QPolygonF({{50, 0}, {50, 1110}, {1690, 1110}, {1690, 0}});
    QTest::newRow("crossed") << QPolygonF({{50, 0}, {1690, 1110}, {1690, 0}, {50, 1110}});
    QTest::newRow("three in a line") << QPolygonF({{0, 0}, {500, 0}, {1000, 0}, {0, 800}});
    QTest::newRow("all in one place") << QPolygonF({{7, 7}, {7, 7}, {7, 7}, {7, 7}});
}

void tst_FitParts::cornersRefused()
{
    QFETCH(QPolygonF, corners);
    QVERIFY(!GridFit::fromCorners(corners, 4));
}

void tst_FitParts::fitToLines()
{
    // Lines seen where a scan at twice the size, moved 10 right and 20 down, has them: x = 2 X + 10,
    // y = 2 Y + 20. The frame of a 2-column grid (75 ... 895, 50 ... 1160) is then at x 160 and 1800,
    // y 120 and 2340.
    QList<GridLine> lines;
    for (int i = 0; i <= 2; ++i) {
        GridLine line;
        line.vertical = true;
        line.index = i;
        line.sheetPosition = 75 + 410 * i;
        for (int y = 200; y < 2300; y += 100)
            line.points.append(QPointF(2 * line.sheetPosition + 10, y));
        lines.append(line);
    }
    for (int j = 0; j <= 3; ++j) {
        GridLine line;
        line.vertical = false;
        line.index = j;
        line.sheetPosition = 50 + 370 * j;
        for (int x = 200; x < 1800; x += 100)
            line.points.append(QPointF(x, 2 * line.sheetPosition + 20));
        lines.append(line);
    }
    const std::optional<GridFit> fit = GridFit::fromLines(lines, 2);
    QVERIFY(fit);
    QCOMPARE(fit->kind(), GridFit::Kind::Affine);
    const QPolygonF corners = fit->corners();
    const QPolygonF expected({{160, 120}, {1800, 120}, {1800, 2340}, {160, 2340}});
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(std::abs(corners[i].x() - expected[i].x()) < 1e-6,
                 qPrintable(QString::number(corners[i].x())));
        QVERIFY2(std::abs(corners[i].y() - expected[i].y()) < 1e-6,
                 qPrintable(QString::number(corners[i].y())));
    }
    QVERIFY(fit->residual() < 1e-6);
    QCOMPARE(fit->linesChecked(), 7);

    // One line a pixel off on the sheet (two in the scan) shows in its own residual.
    for (QPointF &p : lines[1].points)
        p.rx() += 2;
    GridFit checked = *fit;
    checked.check(lines);
    QVERIFY(std::abs(checked.worstLine() - 1.0) < 1e-6);
}

void tst_FitParts::resampledAsIsAtScaleOne()
{
    // The sheet is the scan moved 7 left and 3 up: every pixel comes through unchanged (the cubic
    // kernel is 1 at a sample and 0 at its neighbours), and what lies beyond the scan is paper.
    QImage scan(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y) {
        for (int x = 0; x < scan.width(); ++x)
            scan.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256));
    }
    const QRgb paper = qRgb(250, 248, 240);
    const QImage sheet =
        SheetResampler::resample(scan, QTransform::fromTranslate(7, 3), QSize(64, 48), paper);
    QCOMPARE(sheet.size(), QSize(64, 48));
    for (int y = 0; y < 45; ++y) {
        for (int x = 0; x < 57; ++x)
            QCOMPARE(sheet.pixel(x, y), scan.pixel(x + 7, y + 3));
    }
    QCOMPARE(sheet.pixel(57, 10), paper);
    QCOMPARE(sheet.pixel(10, 45), paper);
}

QTEST_MAIN(tst_FitParts)
#include "tst_fitparts.moc"
