/*
 * Checks a widget that takes the size of its picture and paints it unscaled from its top-left
 * corner. The painting tests render the widget into an image and compare it pixel by pixel. One
 * covers the whole widget, with background around the picture; the other covers separate exposed
 * strips.
 */
#include "imagewidget.h"

#include <QTest>

namespace {

const QColor Background(Qt::green);

// A red picture with a blue pixel in its bottom-right corner.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The odd pixel in the last corner gives away a picture that is scaled, shifted or cut short
    // by a single row or column.
    image.setPixel(size.width() - 1, size.height() - 1, qRgb(0, 0, 255));
    return image;
}

} // namespace

class tst_ImageWidget : public QObject
{
    Q_OBJECT

private slots:
    void takesPictureSize_data();
    void takesPictureSize();
    void clearKeepsSize();
    void paints_data();
    void paints();
    void paintsExposedPartsOnly_data();
    void paintsExposedPartsOnly();
};

void tst_ImageWidget::takesPictureSize_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");

    QTest::newRow("sheet") << picture(QSize(1790, 1210)) << QSize(1790, 1210);
    QTest::newRow("one pixel") << picture(QSize(1, 1)) << QSize(1, 1);
    // An image without pixels, null or with one side zero, must leave the widget at the 50x40 it
    // had.
    QTest::newRow("no width") << QImage(0, 20, QImage::Format_RGB32) << QSize(50, 40);
    QTest::newRow("no height") << QImage(20, 0, QImage::Format_RGB32) << QSize(50, 40);
    QTest::newRow("null") << QImage() << QSize(50, 40);
}

void tst_ImageWidget::takesPictureSize()
{
    QFETCH(QImage, image);
    QFETCH(QSize, size);

    QWidget parent;
    ImageWidget widget(&parent);
    // The position isn't 0,0, so the test also shows that setPicture leaves the widget where it
    // is.
    widget.setGeometry(7, 5, 50, 40);
    widget.setPicture(image);
    QCOMPARE(widget.geometry(), QRect(QPoint(7, 5), size));
}

void tst_ImageWidget::clearKeepsSize()
{
    ImageWidget widget;
    widget.setPicture(picture(QSize(300, 200)));
    widget.clearPicture();
    QVERIFY(widget.picture().isNull());
    QCOMPARE(widget.size(), QSize(300, 200));
}

void tst_ImageWidget::paints_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("covered by the picture") << QSize(40, 30) << false;
    QTest::newRow("larger than the picture") << QSize(60, 45) << false;
    QTest::newRow("picture cleared") << QSize(40, 30) << true;
}

void tst_ImageWidget::paints()
{
    QFETCH(QSize, widgetSize);
    QFETCH(bool, cleared);

    ImageWidget widget;
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Background);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    widget.setPicture(picture(QSize(40, 30)));
    // setPicture has already made the widget 40x30, so the larger size must be set after it.
    widget.resize(widgetSize);
    if (cleared)
        widget.clearPicture();

    // grab() paints the widget without showing it, background included.
    const QImage shown = widget.grab().toImage();
    QCOMPARE(shown.size(), widgetSize);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            QColor expected = Background;
            // The picture covers x 0 to 39 and y 0 to 29; 39,29 is its blue corner.
            if (!cleared && x < 40 && y < 30)
                expected = (x == 39 && y == 29) ? QColor(Qt::blue) : QColor(Qt::red);
            QVERIFY2(
                shown.pixelColor(x, y) == expected,
                qPrintable(
                    QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(shown.pixelColor(x, y).name())));
        }
    }
}

void tst_ImageWidget::paintsExposedPartsOnly_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32 target") << int(QImage::Format_RGB32);
    QTest::newRow("premultiplied ARGB32 target, as on X") << int(QImage::Format_ARGB32_Premultiplied);
}

// After a scroll in both directions only two strips are exposed: each shows its own part of the
// picture, and nothing else is drawn.
void tst_ImageWidget::paintsExposedPartsOnly()
{
    QFETCH(int, format);
    QImage pattern(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x)
            pattern.setPixel(x, y, qRgb(x * 5, y * 7, 99));
    }
    ImageWidget widget;
    widget.setPicture(pattern);
    widget.resize(40, 30);

    // Blue is 99 throughout the pattern and 3 here, so an untouched pixel can't be taken for a
    // painted one.
    const QColor marker(1, 2, 3);
    QImage target(40, 30, QImage::Format(format));
    target.fill(marker);
    // Columns 33 to 39 and rows 25 to 29 together have the whole widget as their bounding
    // rectangle. Painting that rectangle instead of the region would overwrite markers.
    const QRegion strips = QRegion(33, 0, 7, 30) + QRegion(0, 25, 40, 5);
    // The empty flags leave out the window background, so what changes in the target was painted
    // by the widget itself.
    widget.render(&target, QPoint(), strips, {});
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QColor expected = strips.contains(QPoint(x, y)) ? QColor(x * 5, y * 7, 99) : marker;
            QVERIFY2(
                target.pixelColor(x, y) == expected,
                qPrintable(
                    QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(target.pixelColor(x, y).name())));
        }
    }
}

QTEST_MAIN(tst_ImageWidget)
#include "tst_imagewidget.moc"
