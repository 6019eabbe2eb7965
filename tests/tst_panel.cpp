#include "panel.h"

#include <QImage>
#include <QPainter>
#include <QTest>

/// A bevel's lines are whole device pixels on the outermost pixels of its rectangle at any scale,
/// wherever the widget's origin falls.
class tst_Panel : public QObject
{
    Q_OBJECT
private slots:
    void bevelPixels_data();
    void bevelPixels();
};

void tst_Panel::bevelPixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QStringList>("picture");

    // Device pixels: "L" the Light colour, "D" the Dark one, "M" the Mid one, "." untouched. A raised
    // panel is Light at the top and left, Dark at the bottom and right (which take the corners where
    // they meet); a lowered one the other way round. "plain" is the page control's pane: a Mid frame
    // with a Light one 1 pixel inside it. `origin` is the painter's, as a widget's place in its window.
    QTest::newRow("100 %") << 1.0 << "raised" << QPoint() << QRect(1, 1, 4, 3)
                           << QStringList{
                                  "......", //
                                  ".LLLD.", //
                                  ".L..D.", //
                                  ".DDDD.", //
                                  "......", //
                              };
    // 1.25 to 6.25 across, 1.25 to 5 down: the pixels from 1 to 5 and from 1 to 4.
    QTest::newRow("125 %") << 1.25 << "raised" << QPoint() << QRect(1, 1, 4, 3)
                           << QStringList{
                                  "........", //
                                  ".LLLLD..", //
                                  ".L...D..", //
                                  ".L...D..", //
                                  ".DDDDD..", //
                                  "........", //
                                  "........", //
                              };
    QTest::newRow("125 %, lowered") << 1.25 << "lowered" << QPoint() << QRect(1, 1, 4, 3)
                                    << QStringList{
                                           "........", //
                                           ".DDDDL..", //
                                           ".D...L..", //
                                           ".D...L..", //
                                           ".LLLLL..", //
                                           "........", //
                                           "........", //
                                       };
    // From an origin at 3.75: 3.75 to 8.75 across and to 6.25 down, the pixels from 4 to 8 and from 4
    // to 5. Rounding the height apart (2.5 to 3 pixels) would put the bottom line on row 6.
    QTest::newRow("125 %, origin between pixels") << 1.25 << "raised" << QPoint(3, 3) << QRect(0, 0, 4, 2)
                                                  << QStringList{
                                                         "............", //
                                                         "............", //
                                                         "............", //
                                                         "............", //
                                                         "....LLLLD...", //
                                                         "....DDDDD...", //
                                                         "............", //
                                                         "............", //
                                                         "............", //
                                                         "............", //
                                                     };
    // 1.5 to 7.5 across, 1.5 to 6 down: the pixels from 2 to 7 and from 2 to 5, lines one pixel wide.
    QTest::newRow("150 %") << 1.5 << "raised" << QPoint() << QRect(1, 1, 4, 3)
                           << QStringList{
                                  "..........", //
                                  "..........", //
                                  "..LLLLLD..", //
                                  "..L....D..", //
                                  "..L....D..", //
                                  "..DDDDDD..", //
                                  "..........", //
                                  "..........", //
                                  "..........", //
                              };
    // The outer frame on the pixels from 2 to 8 and 2 to 7, the inner one (1.5 pixels in) from 3 to 7
    // and 3 to 5.
    QTest::newRow("150 %, plain, origin between pixels")
        << 1.5 << "plain" << QPoint(1, 1) << QRect(0, 0, 5, 4)
        << QStringList{
               "...........", //
               "...........", //
               "..MMMMMMM..", //
               "..MLLLLLM..", //
               "..ML...LM..", //
               "..MLLLLLM..", //
               "..M.....M..", //
               "..MMMMMMM..", //
               "...........", //
           };
    // Lines two pixels wide, the pixels from 2 to 9 and from 2 to 7, the inner corners mitred.
    QTest::newRow("200 %") << 2.0 << "raised" << QPoint() << QRect(1, 1, 4, 3)
                           << QStringList{
                                  "............", //
                                  "............", //
                                  "..LLLLLLLD..", //
                                  "..LLLLLLDD..", //
                                  "..LL....DD..", //
                                  "..LL....DD..", //
                                  "..LDDDDDDD..", //
                                  "..DDDDDDDD..", //
                                  "............", //
                                  "............", //
                              };
}

void tst_Panel::bevelPixels()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, kind);
    QFETCH(QPoint, origin);
    QFETCH(QRect, rect);
    QFETCH(QStringList, picture);

    QPalette palette;
    palette.setColor(QPalette::Light, Qt::green);
    palette.setColor(QPalette::Dark, Qt::blue);
    palette.setColor(QPalette::Mid, Qt::red);
    QImage image(int(picture.first().size()), int(picture.size()), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(origin);
        if (kind == QLatin1String("plain")) {
            drawPlainRect(painter, rect, palette.color(QPalette::Mid));
            drawPlainRect(painter, rect.adjusted(1, 1, -1, -1), palette.color(QPalette::Light));
        } else {
            drawShadePanel(painter, rect, palette, kind == QLatin1String("lowered"));
        }
    }
    QStringList shown;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            row += p == QColor(Qt::green).rgb()   ? u'L'
                   : p == QColor(Qt::blue).rgb()  ? u'D'
                   : p == QColor(Qt::red).rgb()   ? u'M'
                   : p == QColor(Qt::white).rgb() ? u'.'
                                                  : u'?';
        }
        shown << row;
    }
    QCOMPARE(shown, picture);
}

QTEST_MAIN(tst_Panel)
#include "tst_panel.moc"
