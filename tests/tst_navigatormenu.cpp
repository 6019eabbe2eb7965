/*
 * Drives a menu-bar popup of numbered items with synthesized mouse and key events and checks its
 * columns, captions, highlight and itemClicked() signal. A fresh window, edit field and menu of 28
 * sheets are built before a test row and destroyed after it, so rows share no state. A typical
 * test sets the sheet count, opens the popup by mouse or F10, sends input, then reads the
 * highlight, the visibility and the spy. The signal may arrive through the event queue, so a test
 * waits for it or runs settle() before it trusts a count. Tag 0 is the blank item, higher tags are
 * sheets, and -1 means that nothing is highlighted.
 */
#include "gazetteer.h"
#include "mapmenu.h"
#include "memorytable.h"
#include "navigatorgrid.h"
#include "navigatormenu.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <memory>

using Keys = QList<QKeyCombination>;
using Columns = QList<QList<int>>;

namespace {

/// The numbers from `first` to `last`.
QList<int> run(int first, int last)
{
    // Both ends are included: run(20, 28) gives nine numbers, and a `first` above `last` gives an
    // empty list.
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.append(n);
    return numbers;
}

} // namespace

/// The "Навигация" drop-down driven by real mouse and key events: the sample city's 28 sheets unless a
/// case gives another map's count (45 sheets in five columns, one column, eleven).

class tst_NavigatorMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around each row of a data-driven test, not just once per test
    // function.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the suffix; the
    // pair must agree on column names and types, or QFETCH fails.
    void columns_data();
    void columns();
    void geometry_data();
    void geometry();
    void sheetCountChangesTheOpenedMenu();
    void sheetsOfTheLinks();
    void captions_data();
    void captions();
    void automaticMnemonics_data();
    void automaticMnemonics();
    void digitKeys_data();
    void digitKeys();
    void keysThatChooseNothing_data();
    void keysThatChooseNothing();
    void arrows_data();
    void arrows();
    void escapeClosesAndForgetsTheHighlight();
    void mouseClick_data();
    void mouseClick();
    void hoverHighlightsAndBarsDoNot();
    void blankItemDoesNothing_data();
    void blankItemDoesNothing();
    void keyboardChoiceHandsFocusBack_data();
    void keyboardChoiceHandsFocusBack();
    void takesTheWindowFont();

private:
    // Both openers return a result instead of checking it themselves: a failed QVERIFY only
    // returns from the function it stands in, so it has to stand in the test slot to stop the
    // test.
    [[nodiscard]] bool openByMouse();
    [[nodiscard]] bool openByF10();
    void press(const Keys &keys);
    void clickAt(const QPoint &menuPos);
    /// Delivers what is posted (a queued itemClicked(), a layout request), so that an absent signal is
    /// really absent and a new font has its effect.
    static void settle() { QCoreApplication::processEvents(); }

    // Owns the edit field through setCentralWidget(); the raw pointers below are used only while
    // this window lives.
    std::unique_ptr<QMainWindow> m_window;
    QLineEdit *m_edit = nullptr;
    NavigatorMenu *m_menu = nullptr;
    std::unique_ptr<QSignalSpy> m_spy;
    // One entry per itemClicked(): whether the menu was still visible at that moment.
    QList<bool> m_visibleAtSignal;
};

void tst_NavigatorMenu::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_edit = new QLineEdit;
    m_window->setCentralWidget(m_edit);
    m_menu = new NavigatorMenu(m_window->menuBar());
    // The default for all tests; a test that needs another count sets it again before opening the
    // menu.
    m_menu->setSheetCount(28);
    m_spy = std::make_unique<QSignalSpy>(m_menu, &NavigatorMenu::itemClicked);
    m_visibleAtSignal.clear();
    // The lambda runs directly inside the emission, so it records the visibility at that very
    // moment; reading it after the test's wait would prove nothing about the order. The connection
    // dies with the menu, so none pile up from row to row.
    connect(m_menu, &NavigatorMenu::itemClicked, this,
            [this] { m_visibleAtSignal.append(m_menu->isVisible()); });
    m_window->resize(500, 400);
    m_window->show();
    m_window->activateWindow();
    // Focus and key delivery depend on an active window; if it does not become active, the failure
    // here keeps the test body from running.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // keyboardChoiceHandsFocusBack() expects the focus to return to this field.
    m_edit->setFocus();
}

void tst_NavigatorMenu::cleanup()
{
    // The spy goes first, while the menu it watches still exists.
    m_spy.reset();
    m_window.reset();
    m_menu = nullptr;
    m_edit = nullptr;
}

bool tst_NavigatorMenu::openByMouse()
{
    QMenuBar *bar = m_window->menuBar();
    // The action's rectangle is in menu-bar coordinates, but the click goes to the top-level
    // window, so the point is mapped to the window.
    const QPoint pos = bar->mapTo(m_window.get(), bar->actionGeometry(m_menu->menuAction()).center());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, pos);
    // There is no waiting here: the popup has to be open by the time the click has been delivered.
    return QApplication::activePopupWidget() == m_menu;
}

bool tst_NavigatorMenu::openByF10()
{
    // Unlike a mouse click, F10 opens the menu with the blank item already highlighted, which the
    // arrow rows rely on as their starting point.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F10);
    return QApplication::activePopupWidget() == m_menu;
}

void tst_NavigatorMenu::press(const Keys &keys)
{
    // Keys go to the window, as the system delivers them; the application routes them to the popup.
    for (const QKeyCombination key : keys)
        QTest::keyClick(m_window->windowHandle(), key.key(), key.keyboardModifiers());
}

void tst_NavigatorMenu::clickAt(const QPoint &menuPos)
{
    // The pointer arrives before the button goes down, so the menu sees a hover and then a press.
    // The position is in menu coordinates, and the menu must be open, since the events go to its
    // own window.
    QTest::mouseMove(m_menu->windowHandle(), menuPos);
    QTest::mouseClick(m_menu->windowHandle(), Qt::LeftButton, {}, menuPos);
}

void tst_NavigatorMenu::columns_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<Columns>("columns"); // the blank item is 0
    // The tens of a number pick the column and the last digit the row: 28 stands in column 2, row
    // 8, counted from 0. The blank item fills row 0 of the first column, which would otherwise
    // start at 1.
    QTest::newRow("the sample city's 28") << 28 << Columns{run(0, 9), run(10, 19), run(20, 28)};
    QTest::newRow("45 sheets") << 45
                               << Columns{run(0, 9), run(10, 19), run(20, 29), run(30, 39), run(40, 45)};
    QTest::newRow("7 sheets in one column") << 7 << Columns{run(0, 7)};
    // The smallest count that starts a second column; the blank item and 1 to 9 fill the first.
    QTest::newRow("10 alone in the second column") << 10 << Columns{run(0, 9), {10}};
    QTest::newRow("101 sheets") << 101 << Columns{run(0, 9),   run(10, 19), run(20, 29), run(30, 39),
                                                  run(40, 49), run(50, 59), run(60, 69), run(70, 79),
                                                  run(80, 89), run(90, 99), {100, 101}};
    // The blank item remains even without sheets, so there is still one column with one item.
    QTest::newRow("no sheet") << 0 << Columns{{0}};
}

void tst_NavigatorMenu::columns()
{
    QFETCH(int, sheets);
    QFETCH(Columns, columns);
    m_menu->setSheetCount(sheets);
    QCOMPARE(m_menu->sheetCount(), sheets);
    QCOMPARE(m_menu->columns(), columns);
    QCOMPARE(m_menu->title(), QStringLiteral("Навигация"));
}

void tst_NavigatorMenu::geometry_data()
{
    QTest::addColumn<int>("sheets");
    // One bar fewer than there are columns: 28 sheets make three columns and two bars, 45 make
    // five and four.
    QTest::addColumn<int>("bars");
    QTest::newRow("28 sheets") << 28 << 2;
    QTest::newRow("45 sheets") << 45 << 4;
}

void tst_NavigatorMenu::geometry()
{
    QFETCH(int, sheets);
    QFETCH(int, bars);
    m_menu->setSheetCount(sheets);
    QVERIFY(openByMouse());
    const QList<QList<int>> columns = m_menu->columns();
    const QList<QRect> dividers = m_menu->dividerRects();
    QCOMPARE(dividers.size(), bars);

    // The blank item at the top left is the yardstick for the row height and the top edge of all
    // columns.
    const int rowHeight = m_menu->itemRect(0).height();
    QVERIFY(rowHeight > 0);
    const int top = m_menu->itemRect(0).top();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QRect head = m_menu->itemRect(columns[c].first());
        for (qsizetype r = 0; r < columns[c].size(); ++r) {
            const QRect item = m_menu->itemRect(columns[c][r]);
            // On failure the message is the number of the item that sticks out of the menu.
            QVERIFY2(m_menu->rect().contains(item), qPrintable(QString::number(columns[c][r])));
            QCOMPARE(item.left(), head.left());
            QCOMPARE(item.width(), head.width());
            QCOMPARE(item.height(), rowHeight);
            // Row r of every column is level, so a row holds the numbers with one last digit.
            QCOMPARE(item.top(), top + int(r) * rowHeight);
        }
        // Bar c stands between columns c and c + 1, so the last column has none to look up.
        if (c + 1 < columns.size()) {
            const QRect next = m_menu->itemRect(columns[c + 1].first());
            const QRect bar = dividers[c];
            // QRect::right() is the last pixel inside the rectangle, so a strict comparison means
            // that column and bar share no pixel.
            QVERIFY(head.right() < bar.left());
            QVERIFY(bar.right() < next.left());
            QCOMPARE(bar.top(), top);
            // The bar spans ten rows even beside a shorter last column. bottom() is the last pixel
            // inside, hence the -1: with top 4 and rows of 20 pixels the bar ends at 203.
            QCOMPARE(bar.bottom(), top + 10 * rowHeight - 1);
        }
    }
    // The first number past the end, such as 29 on a map of 28, yields a null rectangle.
    QCOMPARE(m_menu->itemRect(sheets + 1), QRect());
}

void tst_NavigatorMenu::sheetCountChangesTheOpenedMenu()
{
    // A menu laid out and shown once takes its new items at the next opening, and so does what a screen
    // reader sees of it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_menu);
    QVERIFY(accessible);
    // The 28 sheets and the blank item.
    QCOMPARE(accessible->childCount(), 29);
    QVERIFY(openByMouse());
    // The width of three columns, against which five and then one are measured below.
    const int width28 = m_menu->width();
    press({Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());

    m_menu->setSheetCount(45);
    // The interface fetched before the change is asked again, with the menu still closed: it has
    // to follow the new count without a reopening.
    QCOMPARE(accessible->childCount(), 46);
    // The blank item is child 0, so a child's index equals its sheet number.
    QCOMPARE(accessible->child(45)->text(QAccessible::Name), QStringLiteral("45"));
    QVERIFY(openByMouse());
    QVERIFY(m_menu->width() > width28);
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(45)));
    // Sheet 45 did not exist at the first opening, so a click on it shows that hit testing uses
    // the new layout too.
    clickAt(m_menu->itemRect(45).center());
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toInt(), 45);

    m_menu->setSheetCount(7);
    QCOMPARE(accessible->childCount(), 8);
    QVERIFY(openByMouse());
    // Seven sheets fit one column, so the menu must shrink as well as grow, and no bar may be left
    // over from the wider layouts.
    QVERIFY(m_menu->width() < width28);
    QVERIFY(m_menu->dividerRects().isEmpty());
    QCOMPARE(m_menu->itemRect(8), QRect());
}

void tst_NavigatorMenu::sheetsOfTheLinks()
{
    // Links naming sheets 3, 45 and 12, out of order: a map of one's own lists 1 to 45; the program
    // built on the sample city lists its 28 whatever the links.
    MemoryTable links(Gazetteer::linkFields());
    Gazetteer::loadLines(links, QStringList{"1;3;А;1", "1;45;Б;2", "2;12;В;4"}, 4);
    m_menu->setSheets(links);
    // With a MapMenuSheetCount of 0 the count follows the links: the greatest sheet number, 45,
    // counts, not the last one read, 12, nor the number of links, 3.
    QCOMPARE(m_menu->sheetCount(), MapMenuSheetCount == 0 ? 45 : 28);
}

void tst_NavigatorMenu::captions_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("caption"); // on a map of 45 sheets
    // The blank caption is a single space, not an empty string.
    QTest::newRow("blank") << 0 << " ";
    QTest::newRow("1") << 1 << "&1";
    QTest::newRow("5") << 5 << "&5";
    QTest::newRow("9") << 9 << "&9";
    // An ampersand marks the next character as the mnemonic. Items 1 to 9 have used up their
    // digits, so 10 cannot have the 1 and takes the 0.
    QTest::newRow("10 takes the free 0") << 10 << "1&0";
    // From here on all ten digits are taken, so the captions carry no mnemonic: 20, for instance,
    // finds both 2 and 0 in use.
    QTest::newRow("11") << 11 << "11";
    QTest::newRow("19") << 19 << "19";
    QTest::newRow("20") << 20 << "20";
    QTest::newRow("28") << 28 << "28";
    QTest::newRow("30") << 30 << "30";
    QTest::newRow("45") << 45 << "45";
}

void tst_NavigatorMenu::captions()
{
    QFETCH(int, tag);
    QFETCH(QString, caption);
    m_menu->setSheetCount(45);
    QCOMPARE(m_menu->itemCaption(tag), caption);
}

void tst_NavigatorMenu::automaticMnemonics_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("captions");
    // Earlier texts choose first: the first takes "ф", the second finds it taken and uses "о", and
    // the third finds both taken and is left with "н".
    QTest::newRow("first free character")
        << QStringList{"Файл", "Формат", "фон"} << QStringList{"&Файл", "Ф&ормат", "фо&н"};
    // "a" and "b" are gone after two texts whatever their case, so the third stays unmarked.
    QTest::newRow("letters taken in any case")
        << QStringList{"ab", "Ab", "aB"} << QStringList{"&ab", "A&b", "aB"};
    QTest::newRow("blanks and signs are skipped") << QStringList{" ", "- x"} << QStringList{" ", "- &x"};
    // Ampersands that belong to the text are doubled so that they show as themselves, and they
    // never serve as a mnemonic: "&&" becomes four and gets no mark.
    QTest::newRow("literal ampersand doubled") << QStringList{"&&", "R&D"} << QStringList{"&&&&", "&R&&D"};
}

void tst_NavigatorMenu::automaticMnemonics()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, captions);
    QCOMPARE(NavigatorGrid::withMnemonics(texts), captions);
}

void tst_NavigatorMenu::digitKeys_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("tag");
    // Qt's digit key codes are consecutive, so Key_0 + n is the key for n.
    for (int n = 1; n <= 9; ++n)
        QTest::addRow("%d", n) << 28 << QKeyCombination(Qt::Key(Qt::Key_0 + n)) << n;
    QTest::newRow("0 is sheet 10") << 28 << QKeyCombination(Qt::Key_0) << 10;
    // Keypad digits carry a modifier of their own, which must not make them count as a shortcut.
    QTest::newRow("keypad 7") << 28 << (Qt::KeypadModifier | Qt::Key_7) << 7;
    // A digit chooses at once: 4 does not wait for a second digit, although 40 to 45 also begin
    // with it.
    QTest::newRow("45 sheets: 4") << 45 << QKeyCombination(Qt::Key_4) << 4;
    QTest::newRow("45 sheets: 0 is sheet 10") << 45 << QKeyCombination(Qt::Key_0) << 10;
}

void tst_NavigatorMenu::digitKeys()
{
    QFETCH(int, sheets);
    QFETCH(QKeyCombination, key);
    QFETCH(int, tag);
    m_menu->setSheetCount(sheets);
    QVERIFY(openByMouse());
    press({key});
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toInt(), tag);
    QVERIFY(!m_menu->isVisible());
    // The handler runs once the menu is gone, so what it shows (an error box) is not under the popup.
    QCOMPARE(m_visibleAtSignal, QList<bool>{false});
}

void tst_NavigatorMenu::keysThatChooseNothing_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::newRow("latin letter") << Keys{Qt::Key_A};
    // On a US layout Shift+1 arrives as the exclamation mark, not as Key_1.
    QTest::newRow("shifted digit") << Keys{Qt::ShiftModifier | Qt::Key_Exclam};
    QTest::newRow("control digit") << Keys{Qt::ControlModifier | Qt::Key_1};
    QTest::newRow("enter with nothing highlighted") << Keys{Qt::Key_Return};
    QTest::newRow("function key") << Keys{Qt::Key_F2};
}

void tst_NavigatorMenu::keysThatChooseNothing()
{
    QFETCH(Keys, keys);
    // Opened by mouse, so that nothing is highlighted and Enter has no item to act on.
    QVERIFY(openByMouse());
    press(keys);
    settle();
    QVERIFY(m_menu->isVisible());
    QCOMPARE(m_spy->count(), 0);
    QCOMPARE(m_menu->highlightedTag(), -1);
}

void tst_NavigatorMenu::arrows_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("highlighted");

    // Nine steps down from the blank item end on 9, the foot of the first column.
    const Keys down9(9, Qt::Key_Down);
    QTest::newRow("opened by keyboard on the blank") << 28 << true << Keys{} << 0;
    QTest::newRow("down") << 28 << true << Keys{Qt::Key_Down} << 1;
    QTest::newRow("down to the foot of the column") << 28 << true << down9 << 9;
    QTest::newRow("down from the foot to the next column") << 28 << true << down9 + Keys{Qt::Key_Down} << 10;
    QTest::newRow("down wraps from the last item") << 28 << true << Keys{Qt::Key_End, Qt::Key_Down} << 0;
    QTest::newRow("up wraps from the blank") << 28 << true << Keys{Qt::Key_Up} << 28;
    // Right goes from 0 to 10, then Up to 9: vertical moves follow the numbers across column
    // borders.
    QTest::newRow("up from a column head") << 28 << true << Keys{Qt::Key_Right, Qt::Key_Up} << 9;
    QTest::newRow("right keeps the row")
        << 28 << true << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right} << 13;
    QTest::newRow("right twice") << 28 << true
                                 << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right} << 22;
    QTest::newRow("left back") << 28 << true << Keys{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}
                               << 11;
    // The third column ends at 28 and has no row 9, so the path is 9, 19, 28: the move lands on
    // the last item instead of being refused.
    QTest::newRow("right into the shorter column")
        << 28 << true << down9 + Keys{Qt::Key_Right, Qt::Key_Right} << 28;
    QTest::newRow("left in the first column stays") << 28 << true << Keys{Qt::Key_Down, Qt::Key_Left} << 1;
    QTest::newRow("right in the last column stays")
        << 28 << true << Keys{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 20;
    // The path is 28, 27, 0, 1.
    QTest::newRow("end and home") << 28 << true << Keys{Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down}
                                  << 1;
    QTest::newRow("opened by mouse: nothing") << 28 << false << Keys{} << -1;
    // With no highlight, Down enters at the first item and Up at the last, while a sideways key
    // has no row to start from and changes nothing.
    QTest::newRow("opened by mouse: down") << 28 << false << Keys{Qt::Key_Down} << 0;
    QTest::newRow("opened by mouse: up") << 28 << false << Keys{Qt::Key_Up} << 28;
    QTest::newRow("opened by mouse: right") << 28 << false << Keys{Qt::Key_Right} << -1;

    const Keys right4(4, Qt::Key_Right);
    QTest::newRow("45: right to the fifth column") << 45 << true << right4 << 40;
    QTest::newRow("45: right in the last column stays") << 45 << true << right4 + Keys{Qt::Key_Right} << 40;
    // The path is 9, 19, 29, 39, 45; the fifth column has only rows 0 to 5.
    QTest::newRow("45: right into the shorter column") << 45 << true << down9 + right4 << 45;
    // Three steps right reach 30, nine down reach 39, and one more moves on to 40.
    QTest::newRow("45: down from 39 to 40")
        << 45 << true << Keys(3, Qt::Key_Right) + down9 + Keys{Qt::Key_Down} << 40;
    QTest::newRow("45: up wraps from the blank") << 45 << true << Keys{Qt::Key_Up} << 45;
    QTest::newRow("45: end") << 45 << false << Keys{Qt::Key_End} << 45;
}

void tst_NavigatorMenu::arrows()
{
    QFETCH(int, sheets);
    QFETCH(bool, byKeyboard);
    QFETCH(Keys, keys);
    QFETCH(int, highlighted);
    m_menu->setSheetCount(sheets);
    // The way of opening sets the starting point: the blank item for F10, nothing for the mouse.
    if (byKeyboard)
        QVERIFY(openByF10());
    else
        QVERIFY(openByMouse());
    press(keys);
    // Moving the highlight must neither close the menu nor choose anything.
    QVERIFY(m_menu->isVisible());
    QCOMPARE(m_menu->highlightedTag(), highlighted);
    settle();
    QCOMPARE(m_spy->count(), 0);
    // Enter without a highlight leaves the menu open, which keysThatChooseNothing() covers.
    if (highlighted < 0)
        return;

    press({Qt::Key_Return});
    QVERIFY(!m_menu->isVisible());
    // Delivers a queued signal before counting, so that 0 really means none and 1 means no second
    // one is waiting.
    settle();
    if (highlighted == 0) {
        QCOMPARE(m_spy->count(), 0);
    } else {
        QCOMPARE(m_spy->count(), 1);
        QCOMPARE(m_spy->at(0).at(0).toInt(), highlighted);
    }
}

void tst_NavigatorMenu::escapeClosesAndForgetsTheHighlight()
{
    QVERIFY(openByF10());
    // From the blank item to 1, 2 and then 12.
    press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right});
    QCOMPARE(m_menu->highlightedTag(), 12);
    press({Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());
    settle();
    QCOMPARE(m_spy->count(), 0);

    // Reopened by mouse because F10 would put the highlight on the blank item anyway; only here
    // does -1 show that 12 was forgotten.
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->highlightedTag(), -1);
    press({Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());
    settle();
    QCOMPARE(m_spy->count(), 0);
}

void tst_NavigatorMenu::mouseClick_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("tag");
    QTest::newRow("17") << 28 << 17;
    QTest::newRow("1") << 28 << 1;
    QTest::newRow("10") << 28 << 10;
    QTest::newRow("28") << 28 << 28;
    QTest::newRow("45 sheets: 33") << 45 << 33;
    QTest::newRow("45 sheets: 45") << 45 << 45;
}

void tst_NavigatorMenu::mouseClick()
{
    QFETCH(int, sheets);
    QFETCH(int, tag);
    m_menu->setSheetCount(sheets);
    QVERIFY(openByMouse());
    clickAt(m_menu->itemRect(tag).center());
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toInt(), tag);
    QVERIFY(!m_menu->isVisible());
    QCOMPARE(m_visibleAtSignal, QList<bool>{false});
}

void tst_NavigatorMenu::hoverHighlightsAndBarsDoNot()
{
    QVERIFY(openByMouse());
    QTest::mouseMove(m_menu->windowHandle(), m_menu->itemRect(17).center());
    QTRY_COMPARE(m_menu->highlightedTag(), 17);
    QTest::mouseMove(m_menu->windowHandle(), m_menu->itemRect(24).center());
    QTRY_COMPARE(m_menu->highlightedTag(), 24);

    // The keyboard goes on from where the mouse left the highlight.
    press({Qt::Key_Left});
    // From 24 one column to the left in the same row.
    QCOMPARE(m_menu->highlightedTag(), 14);

    const QRect bar = m_menu->dividerRects().at(0);
    // Level with a row of items but inside the bar, so only the horizontal position keeps the
    // click from hitting an item.
    clickAt(QPoint(bar.center().x(), m_menu->itemRect(5).center().y()));
    QTRY_COMPARE(m_menu->highlightedTag(), -1);
    // Below the last item of the short third column there is no item either.
    clickAt(QPoint(m_menu->itemRect(28).center().x(), m_menu->itemRect(19).center().y()));
    settle();
    QVERIFY(m_menu->isVisible());
    QCOMPARE(m_spy->count(), 0);
}

void tst_NavigatorMenu::blankItemDoesNothing_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("clicked") << true;
    QTest::newRow("enter") << false;
}

void tst_NavigatorMenu::blankItemDoesNothing()
{
    QFETCH(bool, byMouse);
    if (byMouse) {
        QVERIFY(openByMouse());
        clickAt(m_menu->itemRect(0).center());
    } else {
        QVERIFY(openByF10());
        QCOMPARE(m_menu->highlightedTag(), 0);
        press({Qt::Key_Return});
    }
    // The blank item closes the menu like any other choice; it just sends no signal.
    QVERIFY(!m_menu->isVisible());

    // A later choice arrives alone: nothing was queued for the blank item before it.
    QVERIFY(openByMouse());
    press({Qt::Key_5});
    QTRY_COMPARE(m_spy->count(), 1);
    // The wait above ends with the first signal, so the count is taken again after the queue is
    // drained to catch a late second one.
    settle();
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toInt(), 5);
}

void tst_NavigatorMenu::keyboardChoiceHandsFocusBack_data()
{
    QTest::addColumn<bool>("withAlt");
    QTest::newRow("F10") << false;
    QTest::newRow("Alt, then Down") << true;
}

void tst_NavigatorMenu::keyboardChoiceHandsFocusBack()
{
    QFETCH(bool, withAlt);
    if (withAlt) {
        if (!m_window->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation))
            QSKIP("the style does not open the menu bar with Alt");
        // Pressing and releasing Alt moves the keyboard to the menu bar, and Down then opens its
        // menu.
        press({Qt::Key_Alt, Qt::Key_Down});
        QTRY_VERIFY(m_menu->isVisible());
        QCOMPARE(m_menu->highlightedTag(), 0);
    } else {
        QVERIFY(openByF10());
    }
    press({Qt::Key_4});
    QVERIFY(!m_menu->isVisible());
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(0).toInt(), 4);
    // The menu bar gives up the keyboard, as after a native choice.
    QCOMPARE(m_window->menuBar()->activeAction(), nullptr);
    QCOMPARE(QApplication::focusWidget(), m_edit);
}

void tst_NavigatorMenu::takesTheWindowFont()
{
    QFont small = m_window->font();
    small.setPixelSize(12);
    m_window->setFont(small);
    settle(); // the window lays itself out anew
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->font().pixelSize(), 12);
    const QRect smallItem = m_menu->itemRect(1);
    press({Qt::Key_Escape, Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());

    // A copy of the small font, so the two openings differ in pixel size alone.
    QFont large = small;
    large.setPixelSize(30);
    m_window->setFont(large);
    settle();
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->font().pixelSize(), 30);
    const QRect largeItem = m_menu->itemRect(1);
    QVERIFY2(largeItem.height() > smallItem.height(),
             qPrintable(QStringLiteral("%1 <= %2").arg(largeItem.height()).arg(smallItem.height())));
    // 28 stands in the last column and 9 at the foot of a full one, so together they show that the
    // menu grew in both width and height.
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(28)));
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(9)));
}

// Supplies main() with an application object; the .moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_NavigatorMenu)
#include "tst_navigatormenu.moc"
