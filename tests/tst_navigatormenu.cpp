/*
 * Checks a menu-bar drop-down that lays 29 numbered items out in three columns, by sending it
 * simulated mouse and key events and reading back its geometry, captions and highlight. init()
 * builds an active window with an edit field and the menu, and hooks two listeners to itemClicked:
 * a spy that counts, and a list that notes whether the menu was still visible. The tests open the
 * popup with openByMouse() or openByF10(), act through press() and clickAt(), then compare. The
 * signal is expected after the popup has closed, so a count is compared after QTRY_COMPARE or
 * settle().
 */
#include "navigatorgrid.h"
#include "navigatormenu.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <memory>

using Keys = QList<QKeyCombination>;

// A slot ending in _data fills the table for the test named before the suffix; QFETCH reads the
// current row by column name, so the names and types must agree in both.
class tst_NavigatorMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columns();
    void geometry();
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
    [[nodiscard]] bool openByMouse();
    [[nodiscard]] bool openByF10();
    void press(const Keys &keys);
    void clickAt(const QPoint &menuPos);
    /// Delivers what is posted (a queued itemClicked(), a layout request), so that an absent signal is
    /// really absent and a new font has its effect.
    static void settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<QMainWindow> m_window;
    QLineEdit *m_edit = nullptr;
    NavigatorMenu *m_menu = nullptr;
    std::unique_ptr<QSignalSpy> m_spy;
    // One entry per itemClicked, taken while the signal is being delivered; a look at the menu
    // afterwards could not tell which came first, the closing or the signal.
    QList<bool> m_visibleAtSignal;
};

// Qt Test calls this before each test function and again for each data row, so no highlight or
// count carries over from one row to the next.
void tst_NavigatorMenu::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_edit = new QLineEdit;
    m_window->setCentralWidget(m_edit);
    m_menu = new NavigatorMenu(m_window->menuBar());
    m_spy = std::make_unique<QSignalSpy>(m_menu, &NavigatorMenu::itemClicked);
    m_visibleAtSignal.clear();
    connect(m_menu, &NavigatorMenu::itemClicked, this,
            [this] { m_visibleAtSignal.append(m_menu->isVisible()); });
    m_window->resize(500, 400);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The focus starts in the edit field so that keyboardChoiceHandsFocusBack() can tell whether
    // it returned there.
    m_edit->setFocus();
}

void tst_NavigatorMenu::cleanup()
{
    // The spy listens to the menu, so it goes first. The window takes its central widget with it,
    // and the raw pointers are nulled so that they do not dangle until the next init().
    m_spy.reset();
    m_window.reset();
    m_menu = nullptr;
    m_edit = nullptr;
}

// Clicks the centre of the menu's title, mapped from menu-bar to window coordinates because the
// event is sent to the top-level window. True means that this menu is the active popup, not merely
// that the click was sent.
bool tst_NavigatorMenu::openByMouse()
{
    QMenuBar *bar = m_window->menuBar();
    const QPoint pos = bar->mapTo(m_window.get(), bar->actionGeometry(m_menu->menuAction()).center());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, pos);
    return QApplication::activePopupWidget() == m_menu;
}

// Unlike a mouse opening, this one puts the highlight on item 0 at once; the rows of arrows_data()
// rest on that difference.
bool tst_NavigatorMenu::openByF10()
{
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F10);
    return QApplication::activePopupWidget() == m_menu;
}

void tst_NavigatorMenu::press(const Keys &keys)
{
    // Keys go to the window, as the system delivers them; the application routes them to the popup.
    for (const QKeyCombination key : keys)
        QTest::keyClick(m_window->windowHandle(), key.key(), key.keyboardModifiers());
}

// Takes menu coordinates, as itemRect() gives them. The move comes first so that the pointer has
// reached the place before the button goes down.
void tst_NavigatorMenu::clickAt(const QPoint &menuPos)
{
    QTest::mouseMove(m_menu->windowHandle(), menuPos);
    QTest::mouseClick(m_menu->windowHandle(), Qt::LeftButton, {}, menuPos);
}

// The numbers run down the columns: 0 to 9, 10 to 19, 20 to 28. The last column is one item short,
// and several other tests use that gap.
void tst_NavigatorMenu::columns()
{
    QList<int> first{0};
    QList<int> second, third;
    for (int n = 1; n <= 9; ++n)
        first.append(n);
    for (int n = 10; n <= 19; ++n)
        second.append(n);
    for (int n = 20; n <= 28; ++n)
        third.append(n);
    QCOMPARE(m_menu->columns(), (QList<QList<int>>{first, second, third}));
    QCOMPARE(m_menu->title(), QStringLiteral("Навигация"));
}

void tst_NavigatorMenu::geometry()
{
    QVERIFY(openByMouse());
    const QList<QList<int>> columns = m_menu->columns();
    const QList<QRect> bars = m_menu->dividerRects();
    QCOMPARE(bars.size(), 2);

    const int rowHeight = m_menu->itemRect(0).height();
    QVERIFY(rowHeight > 0);
    const int top = m_menu->itemRect(0).top();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        // The column's first item is the reference for the left edge and width of the items below
        // it.
        const QRect head = m_menu->itemRect(columns[c].first());
        for (qsizetype r = 0; r < columns[c].size(); ++r) {
            // For example, 23 is row 3 of the third column, so its top must be top + 3 *
            // rowHeight, level with 3 and 13.
            const QRect item = m_menu->itemRect(columns[c][r]);
            QVERIFY2(m_menu->rect().contains(item), qPrintable(QString::number(columns[c][r])));
            QCOMPARE(item.left(), head.left());
            QCOMPARE(item.width(), head.width());
            QCOMPARE(item.height(), rowHeight);
            // Row r of every column is level, so a row holds the numbers with one last digit.
            QCOMPARE(item.top(), top + int(r) * rowHeight);
        }
        // Bar c stands between columns c and c + 1, so the last column has none after it and three
        // columns give two bars.
        if (c + 1 < columns.size()) {
            const QRect next = m_menu->itemRect(columns[c + 1].first());
            const QRect bar = bars[c];
            QVERIFY(head.right() < bar.left());
            QVERIFY(bar.right() < next.left());
            QCOMPARE(bar.top(), top);
            // QRect::bottom() is the last row of pixels inside, hence the - 1: with top 4 and rows
            // of 20 pixels the bar ends at 203. Both bars span ten rows, even beside the nine
            // items of the third column.
            QCOMPARE(bar.bottom(), top + 10 * rowHeight - 1);
        }
    }
    // 29 is one past the last tag, and an unknown tag gives a null rectangle.
    QCOMPARE(m_menu->itemRect(29), QRect());
}

// The ampersand marks the mnemonic. Items 1 to 9 use up those digits, 10 can still have 0, and
// from 11 on the captions carry no mnemonic.
void tst_NavigatorMenu::captions_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("caption");
    QTest::newRow("blank") << 0 << " ";
    QTest::newRow("1") << 1 << "&1";
    QTest::newRow("5") << 5 << "&5";
    QTest::newRow("9") << 9 << "&9";
    QTest::newRow("10 takes the free 0") << 10 << "1&0";
    QTest::newRow("11") << 11 << "11";
    QTest::newRow("19") << 19 << "19";
    QTest::newRow("20") << 20 << "20";
    QTest::newRow("28") << 28 << "28";
}

void tst_NavigatorMenu::captions()
{
    QFETCH(int, tag);
    QFETCH(QString, caption);
    QCOMPARE(m_menu->itemCaption(tag), caption);
}

void tst_NavigatorMenu::automaticMnemonics_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("captions");
    // The first text takes ф; the second finds it taken and moves on to о; the third finds both
    // taken and gets н.
    QTest::newRow("first free character")
        << QStringList{"Файл", "Формат", "фон"} << QStringList{"&Файл", "Ф&ормат", "фо&н"};
    // The first text takes a, the second has only b left, and the third finds both taken and stays
    // without a mnemonic.
    QTest::newRow("letters taken in any case")
        << QStringList{"ab", "Ab", "aB"} << QStringList{"&ab", "A&b", "aB"};
    QTest::newRow("blanks and signs are skipped") << QStringList{" ", "- x"} << QStringList{" ", "- &x"};
    // Input texts are plain, so two ampersands come out as four and are not themselves mnemonics.
    // The doubling also applies in a text that gets a mnemonic, as R does here.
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
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("tag");
    // Qt's digit key codes are consecutive, so Qt::Key_0 + n is the key for digit n.
    for (int n = 1; n <= 9; ++n)
        QTest::addRow("%d", n) << QKeyCombination(Qt::Key(Qt::Key_0 + n)) << n;
    QTest::newRow("0 is sheet 10") << QKeyCombination(Qt::Key_0) << 10;
    // The keypad modifier must not stand in the way of a choice, whereas Control and Shift do in
    // keysThatChooseNothing_data().
    QTest::newRow("keypad 7") << (Qt::KeypadModifier | Qt::Key_7) << 7;
}

void tst_NavigatorMenu::digitKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(int, tag);
    QVERIFY(openByMouse());
    press({key});
    // The signal is queued, so it may not have arrived when press() returns; QTRY_COMPARE runs the
    // event loop until it does or the time is up.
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
    // With Shift held, the 1 key of a US layout arrives as an exclamation mark, not as the digit.
    QTest::newRow("shifted digit") << Keys{Qt::ShiftModifier | Qt::Key_Exclam};
    QTest::newRow("control digit") << Keys{Qt::ControlModifier | Qt::Key_1};
    QTest::newRow("enter with nothing highlighted") << Keys{Qt::Key_Return};
    QTest::newRow("function key") << Keys{Qt::Key_F2};
}

void tst_NavigatorMenu::keysThatChooseNothing()
{
    QFETCH(Keys, keys);
    QVERIFY(openByMouse());
    press(keys);
    // Without this, a wrongly queued signal would still be waiting when the count is compared, and
    // the test would pass.
    settle();
    QVERIFY(m_menu->isVisible());
    QCOMPARE(m_spy->count(), 0);
    QCOMPARE(m_menu->highlightedTag(), -1);
}

// Expected tags follow from the columns: Down adds 1 and runs on into the next column, Right adds
// 10 and Left takes 10 away. Up and Down wrap at the ends of the list, while Left and Right stop
// at the outer columns.
void tst_NavigatorMenu::arrows_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("highlighted");

    // Nine copies of Down, which lead from the blank item 0 to 9 at the foot of the first column.
    const Keys down9(9, Qt::Key_Down);
    QTest::newRow("opened by keyboard on the blank") << true << Keys{} << 0;
    QTest::newRow("down") << true << Keys{Qt::Key_Down} << 1;
    QTest::newRow("down to the foot of the column") << true << down9 << 9;
    QTest::newRow("down from the foot to the next column") << true << down9 + Keys{Qt::Key_Down} << 10;
    QTest::newRow("down wraps from the last item") << true << Keys{Qt::Key_End, Qt::Key_Down} << 0;
    QTest::newRow("up wraps from the blank") << true << Keys{Qt::Key_Up} << 28;
    QTest::newRow("up from a column head") << true << Keys{Qt::Key_Right, Qt::Key_Up} << 9;
    QTest::newRow("right keeps the row")
        << true << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right} << 13;
    QTest::newRow("right twice") << true << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right}
                                 << 22;
    // The path is 0, 1, 11, 21, 11.
    QTest::newRow("left back") << true << Keys{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}
                               << 11;
    // From 9 the first Right gives 19. The second would give 29, which does not exist, so the
    // highlight lands on the last item, 28.
    QTest::newRow("right into the shorter column")
        << true << down9 + Keys{Qt::Key_Right, Qt::Key_Right} << 28;
    QTest::newRow("left in the first column stays") << true << Keys{Qt::Key_Down, Qt::Key_Left} << 1;
    QTest::newRow("right in the last column stays")
        << true << Keys{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 20;
    // The path is 28, 27, 0, 1.
    QTest::newRow("end and home") << true << Keys{Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down} << 1;
    QTest::newRow("opened by mouse: nothing") << false << Keys{} << -1;
    // With nothing highlighted, Down starts at the first item and Up at the last, but Right has no
    // row to keep and leaves the highlight unset.
    QTest::newRow("opened by mouse: down") << false << Keys{Qt::Key_Down} << 0;
    QTest::newRow("opened by mouse: up") << false << Keys{Qt::Key_Up} << 28;
    QTest::newRow("opened by mouse: right") << false << Keys{Qt::Key_Right} << -1;
}

// Checks first that the arrows move the highlight without choosing, then that Enter chooses
// exactly what is highlighted.
void tst_NavigatorMenu::arrows()
{
    QFETCH(bool, byKeyboard);
    QFETCH(Keys, keys);
    QFETCH(int, highlighted);
    if (byKeyboard)
        QVERIFY(openByF10());
    else
        QVERIFY(openByMouse());
    press(keys);
    QVERIFY(m_menu->isVisible());
    QCOMPARE(m_menu->highlightedTag(), highlighted);
    settle();
    QCOMPARE(m_spy->count(), 0);
    // Enter without a highlight is a row of keysThatChooseNothing_data(), so such rows end here.
    if (highlighted < 0)
        return;

    press({Qt::Key_Return});
    QVERIFY(!m_menu->isVisible());
    settle();
    // The blank item closes the menu like the others but sends no signal.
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
    press({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right});
    // Down twice gives 2, and Right moves to 12.
    QCOMPARE(m_menu->highlightedTag(), 12);
    press({Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());
    settle();
    QCOMPARE(m_spy->count(), 0);

    // The second opening is by mouse because F10 would itself set the highlight to 0, and a
    // leftover 12 could then go unnoticed.
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->highlightedTag(), -1);
    press({Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());
    settle();
    QCOMPARE(m_spy->count(), 0);
}

void tst_NavigatorMenu::mouseClick_data()
{
    QTest::addColumn<int>("tag");
    QTest::newRow("17") << 17;
    QTest::newRow("1") << 1;
    QTest::newRow("10") << 10;
    QTest::newRow("28") << 28;
}

void tst_NavigatorMenu::mouseClick()
{
    QFETCH(int, tag);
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
    QCOMPARE(m_menu->highlightedTag(), 14);

    // The x lies on the first bar and the y in row 5, so the click falls level with items but on
    // none of them. It must clear the highlight and leave the menu open.
    const QRect bar = m_menu->dividerRects().at(0);
    clickAt(QPoint(bar.center().x(), m_menu->itemRect(5).center().y()));
    QTRY_COMPARE(m_menu->highlightedTag(), -1);
    // Below the last item of the short third column there is no item either.
    clickAt(QPoint(m_menu->itemRect(28).center().x(), m_menu->itemRect(19).center().y()));
    // The second click fell in row 9 of the third column, where 29 would be. Both clicks must have
    // chosen nothing by now.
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
    QVERIFY(!m_menu->isVisible());

    // A later choice arrives alone: nothing was queued for the blank item before it.
    QVERIFY(openByMouse());
    press({Qt::Key_5});
    QTRY_COMPARE(m_spy->count(), 1);
    // The count was 1 a moment ago; this lets a late second signal arrive before it is compared
    // again.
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
        // Whether Alt alone activates the menu bar depends on the style, so that row is skipped
        // where the style says no. Where it does, Alt activates the bar and Down opens the menu.
        if (!m_window->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation))
            QSKIP("the style does not open the menu bar with Alt");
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

// Opens the same menu under two window fonts, 12 and 30 pixels, and expects the second opening to
// be measured afresh rather than from sizes kept from the first.
void tst_NavigatorMenu::takesTheWindowFont()
{
    QFont small = m_window->font();
    small.setPixelSize(12);
    m_window->setFont(small);
    settle(); // the window lays itself out anew
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->font().pixelSize(), 12);
    const QRect smallItem = m_menu->itemRect(1);
    // One Escape is enough to close the popup, as escapeClosesAndForgetsTheHighlight() shows; the
    // second is sent to the window after that.
    press({Qt::Key_Escape, Qt::Key_Escape});
    QVERIFY(!m_menu->isVisible());

    QFont large = small;
    large.setPixelSize(30);
    m_window->setFont(large);
    settle();
    QVERIFY(openByMouse());
    QCOMPARE(m_menu->font().pixelSize(), 30);
    const QRect largeItem = m_menu->itemRect(1);
    QVERIFY2(largeItem.height() > smallItem.height(),
             qPrintable(QStringLiteral("%1 <= %2").arg(largeItem.height()).arg(smallItem.height())));
    // Item 28 is in the rightmost column and 9 in the lowest row, so together they show that the
    // popup has grown enough in both directions.
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(28)));
    QVERIFY(m_menu->rect().contains(m_menu->itemRect(9)));
}

// The widgets need the QApplication that this macro creates. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_NavigatorMenu)
#include "tst_navigatormenu.moc"
