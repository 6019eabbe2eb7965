#include "panel.h"

#include <QImage>
#include <QPainter>
#include <QTest>

/// A bevel covers the pixels that 1-pixel lines along the rectangle's edges cover.
class tst_Panel : public QObject
{
    Q_OBJECT
private slots:
    void bevelPixels_data();
    void bevelPixels();
};

void tst_Panel::bevelPixels_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QStringList>("picture");

    // The bevel of the 4 x 3 rectangle at (1, 1) in a 6 x 5 image: "L" top and left, "D" bottom and
    // right (drawn last, so it takes the two corners where they meet), "." untouched.
    QTest::newRow("100 %") << 1
                           << QStringList{
                                  "......", //
                                  ".LLLD.", //
                                  ".L..D.", //
                                  ".DDDD.", //
                                  "......", //
                              };
    // Scaled, each line is a band one device pixel either side of the edge between the pixels.
    QTest::newRow("200 %") << 2
                           << QStringList{
                                  "............", //
                                  ".LLLLLLDD...", //
                                  ".LLLLLLDD...", //
                                  ".LL....DD...", //
                                  ".LL....DD...", //
                                  ".DDDDDDDD...", //
                                  ".DDDDDDDD...", //
                                  "............", //
                                  "............", //
                                  "............", //
                              };
}

void tst_Panel::bevelPixels()
{
    QFETCH(int, ratio);
    QFETCH(QStringList, picture);

    QImage image(6 * ratio, 5 * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawBevel(painter, QRect(1, 1, 4, 3), Qt::green, Qt::blue);
    }
    QStringList shown;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            row += p == QColor(Qt::green).rgb()   ? u'L'
                   : p == QColor(Qt::blue).rgb()  ? u'D'
                   : p == QColor(Qt::white).rgb() ? u'.'
                                                  : u'?';
        }
        shown << row;
    }
    QCOMPARE(shown, picture);
}

QTEST_MAIN(tst_Panel)
#include "tst_panel.moc"
