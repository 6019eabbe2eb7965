#include "citymaptest.h"
#include "errordisplay.h"
#include "imagewidget.h"
#include "mapscrollbox.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

/// Dragging the map: the grabbed point follows the pointer up to the sheet's edges, under the closed
/// hand; the open hand shows over the map otherwise.
class tst_Panning : public QObject
{
    Q_OBJECT

private:
    struct Map
    {
        std::unique_ptr<TfMain> w;
        ImageWidget *image = nullptr;
        QScrollBar *h = nullptr;
        QScrollBar *v = nullptr;
        QPoint pos() const { return QPoint(h->value(), v->value()); }
    };
    Map openSheet()
    {
        Map m;
        m.w = showWindow(testStartup(m_config), m_sheets.path());
        if (!m.w)
            return Map();
        m.w->NavigatorClick(1);
        m.image = m.w->findChild<ImageWidget *>(QStringLiteral("Image1"));
        auto *box = m.w->findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
        m.h = box->horizontalScrollBar();
        m.v = box->verticalScrollBar();
        m.h->setValue(400);
        m.v->setValue(300);
        return m;
    }
    /// Where a sheet point is now, in the image's coordinates (they are sheet coordinates).
    static QPoint viewPoint(const Map &m, QPoint viewportPoint) { return viewportPoint + m.pos(); }

    QTemporaryDir m_config;
    SheetFixture m_sheets{1};

private slots:
    void dragFollowsThePointer_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void dragFollowsThePointer()
    {
        QFETCH(Qt::MouseButton, button);
        Map m = openSheet();
        QVERIFY(m.w);
        const QPoint start = viewPoint(m, QPoint(200, 150));
        QTest::mousePress(m.image, button, {}, start);
        QVERIFY(mapGrabbed());
        // The pointer goes 100 to the left and 30 up: the sheet goes with it.
        QTest::mouseMove(m.image, start + QPoint(-100, -30));
        QCOMPARE(m.pos(), QPoint(500, 330));
        QTest::mouseMove(m.image, viewPoint(m, QPoint(120, 140)));
        QCOMPARE(m.pos(), QPoint(480, 310));
        QTest::mouseRelease(m.image, button, {}, viewPoint(m, QPoint(120, 140)));
        QVERIFY(!mapGrabbed());
        // Moves without a press change nothing.
        QTest::mouseMove(m.image, viewPoint(m, QPoint(10, 10)));
        QCOMPARE(m.pos(), QPoint(480, 310));
    }

    void edgeStopsTheSheet()
    {
        Map m = openSheet();
        QVERIFY(m.w);
        m.h->setValue(30);
        const QPoint viewStart(100, 100);
        const QPoint grabbed = viewPoint(m, viewStart);
        QTest::mousePress(m.image, Qt::LeftButton, {}, grabbed);
        // 80 to the right: the sheet can only go 30 before its left edge shows.
        QTest::mouseMove(m.image, viewPoint(m, viewStart + QPoint(80, 0)));
        QCOMPARE(m.h->value(), 0);
        // Back 40: the pointer is still right of the grabbed point, so the sheet stays.
        QTest::mouseMove(m.image, viewPoint(m, viewStart + QPoint(40, 0)));
        QCOMPARE(m.h->value(), 0);
        // Back over the grabbed point and beyond: the sheet moves again, the grabbed point under the pointer.
        QTest::mouseMove(m.image, viewPoint(m, viewStart + QPoint(-20, 0)));
        QCOMPARE(m.h->value(), grabbed.x() - (viewStart.x() - 20));
        QTest::mouseRelease(m.image, Qt::LeftButton, {}, viewPoint(m, viewStart + QPoint(-20, 0)));
    }

    void cursorFollowsTheDrag()
    {
        Map m = openSheet();
        QVERIFY(m.w);
        QCOMPARE(m.image->cursor().pixmap().cacheKey(), screenCursor(crHandFree).pixmap().cacheKey());
        QVERIFY(!QGuiApplication::overrideCursor());
        const QPoint p = viewPoint(m, QPoint(50, 50));
        QTest::mousePress(m.image, Qt::LeftButton, {}, p);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->pixmap().cacheKey(),
                 screenCursor(crHandGrab).pixmap().cacheKey());
        // A double click's second press does not stack a second override.
        QTest::mouseRelease(m.image, Qt::LeftButton, {}, p);
        QVERIFY(!QGuiApplication::overrideCursor());
        doubleClick(m.image, p);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!mapGrabbed());
    }

    void anyReleaseEndsTheDrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("first");
        QTest::addColumn<Qt::MouseButton>("second");
        QTest::addColumn<Qt::MouseButton>("released");
        QTest::newRow("left, right, left up") << Qt::LeftButton << Qt::RightButton << Qt::LeftButton;
        QTest::newRow("left, right, right up") << Qt::LeftButton << Qt::RightButton << Qt::RightButton;
        QTest::newRow("right, left, right up") << Qt::RightButton << Qt::LeftButton << Qt::RightButton;
        QTest::newRow("middle, left, middle up") << Qt::MiddleButton << Qt::LeftButton << Qt::MiddleButton;
    }
    void anyReleaseEndsTheDrag()
    {
        // Two buttons held: whichever goes up first ends the drag, and the other one pans no more.
        QFETCH(Qt::MouseButton, first);
        QFETCH(Qt::MouseButton, second);
        QFETCH(Qt::MouseButton, released);
        Map m = openSheet();
        QVERIFY(m.w);
        QWindow *window = m.w->windowHandle();
        const auto at = [&](QPoint viewportPoint) {
            return m.image->mapTo(m.w.get(), viewPoint(m, viewportPoint));
        };
        QTest::mousePress(window, first, {}, at(QPoint(100, 100)));
        QTest::mousePress(window, second, {}, at(QPoint(100, 100)));
        QVERIFY(mapGrabbed());
        QTest::mouseMove(window, at(QPoint(90, 100)));
        QCOMPARE(m.pos(), QPoint(410, 300));
        QTest::mouseRelease(window, released, {}, at(QPoint(90, 100)));
        QVERIFY(!mapGrabbed());
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::mouseMove(window, at(QPoint(50, 60)));
        QCOMPARE(m.pos(), QPoint(410, 300));
        QTest::mouseRelease(window, released == first ? second : first, {}, at(QPoint(50, 60)));
        QVERIFY(!mapGrabbed());
        QCOMPARE(m.pos(), QPoint(410, 300));
    }

    void errorBoxEndsTheDrag()
    {
        Map m = openSheet();
        QVERIFY(m.w);
        const QPoint p = viewPoint(m, QPoint(100, 100));
        QTest::mousePress(m.image, Qt::LeftButton, {}, p);
        QVERIFY(mapGrabbed());
        MessageBoxAnswer answer;
        ErrorDisplay::showError(QStringLiteral("Проверка"));
        QVERIFY(answer.box().seen);
        QVERIFY(!mapGrabbed());
        QVERIFY(!QGuiApplication::overrideCursor());
        const QPoint before = m.pos();
        QTest::mouseMove(m.image, p + QPoint(-50, -50));
        QCOMPARE(m.pos(), before);
    }
};

CITYMAP_TEST_MAIN(tst_Panning)
#include "tst_panning.moc"
