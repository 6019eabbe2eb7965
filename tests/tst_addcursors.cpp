/*
 * Checks the two hand cursors pixel by pixel, and that other indexes fall back to the arrow.
 * CursorPixels merges a cursor's bitmap and mask into one value per pixel, and the tests judge the
 * hot spot, the outline and the height of the fingers through it. AddCursors() has to run before
 * the lookups, which initTestCase() sees to, since Qt Test calls it ahead of the other slots.
 */
#include "addcursors.h"

#include <QBitmap>
#include <QImage>
#include <QTest>

namespace {

enum class Pixel { Transparent, Black, White, Inverted };

// A cursor's pixels as the bitmap and mask give them: bitmap 1 is black, mask 0 is transparent.
class CursorPixels
{
public:
    // Format_Mono is an indexed format, which the pixelIndex() and colorTable() calls in at() rely
    // on.
    explicit CursorPixels(const QCursor &cursor)
        : m_bitmap(cursor.bitmap().toImage().convertToFormat(QImage::Format_Mono)),
          m_mask(cursor.mask().toImage().convertToFormat(QImage::Format_Mono))
    {
    }

    QSize size() const { return m_bitmap.size(); }

    Pixel at(int x, int y) const
    {
        // Points outside count as transparent, so a white pixel on the cursor's very edge fails
        // the closed-outline check in hands().
        if (x < 0 || y < 0 || x >= m_bitmap.width() || y >= m_bitmap.height())
            return Pixel::Transparent;
        // Black is looked up in the colour table because either index, 0 or 1, may stand for it
        // after the conversion.
        const bool black =
            m_bitmap.pixelIndex(x, y) == m_bitmap.colorTable().indexOf(QColor(Qt::black).rgb());
        const bool opaque = m_mask.pixelIndex(x, y) == m_mask.colorTable().indexOf(QColor(Qt::black).rgb());
        // A clear mask bit under a set bitmap bit is the pair that inverts the screen on some
        // platforms; hands() refuses it.
        if (!opaque)
            return black ? Pixel::Inverted : Pixel::Transparent;
        return black ? Pixel::Black : Pixel::White;
    }

    int topmostOpaqueRow() const
    {
        for (int y = 0; y < m_bitmap.height(); ++y) {
            for (int x = 0; x < m_bitmap.width(); ++x) {
                if (at(x, y) != Pixel::Transparent)
                    return y;
            }
        }
        // -1 when nothing is drawn.
        return -1;
    }

private:
    QImage m_bitmap;
    QImage m_mask;
};

} // namespace

class tst_AddCursors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hands_data();
    void hands();
    void openHandHasFingersUp();
    void defaultAndUnknownAreTheArrow_data();
    void defaultAndUnknownAreTheArrow();
};

void tst_AddCursors::initTestCase()
{
    AddCursors();
}

void tst_AddCursors::hands_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("open hand") << int(crHandFree);
    QTest::newRow("closed hand") << int(crHandGrab);
}

void tst_AddCursors::hands()
{
    QFETCH(int, index);
    const QCursor cursor = screenCursor(index);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(7, 20));

    const CursorPixels pixels(cursor);
    QCOMPARE(pixels.size(), QSize(32, 32));
    QCOMPARE(pixels.at(7, 20), Pixel::White);
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(pixels.at(corner.x(), corner.y()), Pixel::Transparent);

    int black = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel pixel = pixels.at(x, y);
            QVERIFY2(pixel != Pixel::Inverted,
                     qPrintable(QStringLiteral("inverting pixel at %1,%2").arg(x).arg(y)));
            black += pixel == Pixel::Black;
            // The outline closes the fill: white never touches the transparent outside.
            if (pixel == Pixel::White) {
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    QVERIFY2(pixels.at(x + step.x(), y + step.y()) != Pixel::Transparent,
                             qPrintable(QStringLiteral("fill open at %1,%2").arg(x).arg(y)));
                }
            }
        }
    }
    // A single white pixel at (7, 20) with four black neighbours would pass up to here with black
    // = 4, so the count asks for a larger outline.
    QVERIFY(black > 40);
}

void tst_AddCursors::openHandHasFingersUp()
{
    const int openTop = CursorPixels(screenCursor(crHandFree)).topmostOpaqueRow();
    const int closedTop = CursorPixels(screenCursor(crHandGrab)).topmostOpaqueRow();
    // openTop >= 0 rules out an empty open hand; an empty closed one gives closedTop = -1 and
    // fails the second half.
    QVERIFY2(openTop >= 0 && openTop + 4 <= closedTop,
             qPrintable(QStringLiteral("%1 %2").arg(openTop).arg(closedTop)));
}

void tst_AddCursors::defaultAndUnknownAreTheArrow_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("crDefault") << int(crDefault);
    QTest::newRow("not registered") << 7;
    QTest::newRow("negative") << -1;
}

void tst_AddCursors::defaultAndUnknownAreTheArrow()
{
    QFETCH(int, index);
    QCOMPARE(screenCursor(index).shape(), Qt::ArrowCursor);
}

QTEST_MAIN(tst_AddCursors)
#include "tst_addcursors.moc"
