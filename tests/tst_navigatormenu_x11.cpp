/*
 * Opens the numbered popup on a real X display and checks its place under the menu bar, the
 * painted column bars, and the choice of a sheet by a digit key. Rows are skipped on any platform
 * but xcb. A row starts from a new window with 28 sheets and calls open(), which has to succeed
 * before positions or pixels are read, because it waits for the popup to be exposed.
 */
#include "navigatormenu.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

/// The drop-down on a real X server: a mapped popup window under its menu-bar item, its columns and
/// bars on the screen (the sample city's 28 sheets, and a map of 45), and the digit keys.
class tst_NavigatorMenuX11 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownUnderTheMenuBar_data();
    void shownUnderTheMenuBar();
    void digitKeys_data();
    void digitKeys();

private:
    [[nodiscard]] bool open();

    std::unique_ptr<QMainWindow> m_window;
    NavigatorMenu *m_menu = nullptr;
};

void tst_NavigatorMenuX11::init()
{
    // A skip in init() also keeps the test body from running, so the tests can count on m_menu
    // being set.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    m_window = std::make_unique<QMainWindow>();
    m_window->setCentralWidget(new QLineEdit);
    m_menu = new NavigatorMenu(m_window->menuBar());
    m_menu->setSheetCount(28);
    m_window->setGeometry(100, 100, 500, 400);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_NavigatorMenuX11::cleanup()
{
    // After a skip there is no window, and resetting the empty pointer does nothing.
    m_window.reset();
    m_menu = nullptr;
}

bool tst_NavigatorMenuX11::open()
{
    QMenuBar *bar = m_window->menuBar();
    const QPoint pos = bar->mapTo(m_window.get(), bar->actionGeometry(m_menu->menuAction()).center());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, pos);
    // The popup is checked first, so no time is spent waiting for exposure when the click opened
    // nothing.
    return QApplication::activePopupWidget() == m_menu && QTest::qWaitForWindowExposed(m_menu);
}

void tst_NavigatorMenuX11::shownUnderTheMenuBar_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("columns");
    QTest::newRow("28 sheets") << 28 << 3;
    QTest::newRow("45 sheets") << 45 << 5;
}

void tst_NavigatorMenuX11::shownUnderTheMenuBar()
{
    QFETCH(int, sheets);
    QFETCH(int, columns);
    m_menu->setSheetCount(sheets);
    QVERIFY(open());
    QMenuBar *bar = m_window->menuBar();
    const QRect item = bar->actionGeometry(m_menu->menuAction());
    const QRect popup = m_menu->geometry();
    // bottomLeft() is still inside the item, so the popup starts one pixel lower: an item whose
    // last row is at screen y 121 puts it at 122.
    QCOMPARE(popup.top(), bar->mapToGlobal(item.bottomLeft()).y() + 1);
    QVERIFY(m_menu->screen()->geometry().contains(popup));

    const QList<QList<int>> shown = m_menu->columns();
    QCOMPARE(shown.size(), columns);
    // Below any valid coordinate, so the first column may start at 0; later ones must start past
    // the right edge of the one before.
    int right = -1;
    for (const QList<int> &column : shown) {
        const QRect head = m_menu->itemRect(column.first());
        QVERIFY(head.left() > right);
        QCOMPARE(head.top(), m_menu->itemRect(0).top());
        right = head.right();
    }

    // The bars are painted: their pixels stand out from the menu's background beside them.
    const QList<QRect> bars = m_menu->dividerRects();
    QCOMPARE(bars.size(), columns - 1);
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(sheets)));
    for (const QRect &divider : bars) {
        const QPoint on(divider.left(), divider.center().y());
        // Taken at the same height as the point on the bar, so the two differ only in horizontal
        // position.
        const QPoint beside(m_menu->itemRect(shown[0].first()).right(), on.y());
        const auto pixel = [this](QPoint p) {
            // Reads one pixel back from the screen, so it shows what was really drawn and not what
            // the widget would render.
            return m_menu->screen()->grabWindow(m_menu->winId(), p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
        };
        // Painting may reach the screen some time after the window is exposed, so the pixels are
        // grabbed again until they differ.
        QTRY_VERIFY(pixel(on) != pixel(beside));
    }
}

void tst_NavigatorMenuX11::digitKeys_data()
{
    QTest::addColumn<int>("digit");
    QTest::addColumn<int>("tag");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("0 is sheet 10") << 0 << 10;
}

void tst_NavigatorMenuX11::digitKeys()
{
    QFETCH(int, digit);
    QFETCH(int, tag);
    // Local to the test, so it is gone before cleanup() destroys the menu.
    QSignalSpy spy(m_menu, &NavigatorMenu::itemClicked);
    QVERIFY(open());
    // The key goes to the main window although the popup is open; the application passes it on to
    // the popup.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(Qt::Key_0 + digit));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), tag);
    // The window system takes the popup down in its own time, hence the retry. The handle is
    // tested for null before it is used.
    QTRY_VERIFY(!m_menu->windowHandle() || !m_menu->windowHandle()->isExposed());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

QTEST_MAIN(tst_NavigatorMenuX11)
#include "tst_navigatormenu_x11.moc"
