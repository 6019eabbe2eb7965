/*
 * Drives the main window as a user would, by keys, mouse and clipboard, and checks what the search
 * box, the street grid and the map page show. Text in the search box filters the streets table,
 * whose visible rows and current row the grid follows; Enter or a double-click opens the current
 * street on the map page. Each test opens a window of its own through openWindow(), so filters and
 * deletions do not carry over. The expected numbers belong to the built-in list of 2226 streets,
 * whose keys run from 1 in row order.
 */
#include "citymaptest.h"
#include "dbgrid.h"
#include "gazetteer.h"
#include "maplink.h"
#include "memorytable.h"
#include "panel.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>

/// Finding a street: the search box narrows the grid at every change; the keys and the mouse move the
/// current street and open it; Ctrl+Delete removes it for the run.
class tst_Search : public QObject
{
    Q_OBJECT

private:
    // Owns the main window through w; the other pointers belong to widgets inside it and are set
    // only when w is. Each test therefore checks w before using them.
    struct Window
    {
        std::unique_ptr<TfMain> w;
        QLineEdit *search;
        DBGrid *grid;
        QTabWidget *pages;
        Panel *street;
        QString page() const { return pages->currentWidget()->objectName(); }
        int key() const { return w->streets()->fieldAsInteger(StreetField::UniKey); }
        QString name() const { return w->streets()->fieldAsString(StreetField::StreetName); }
        int rows() const { return grid->model()->rowCount(); }
    };

    Window openWindow()
    {
        Window win;
        win.w = showWindow(testStartup(m_config), m_sheets.path(), Shown::Active);
        if (win.w) {
            win.search = win.w->findChild<QLineEdit *>(QStringLiteral("eSearch"));
            win.grid = win.w->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
            win.pages = win.w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
            win.street = win.w->findChild<Panel *>(QStringLiteral("pStreet"));
            win.search->setFocus();
        }
        return win;
    }

    /// The built-in streets whose names hold "мая" in any case (1 Мая пл. … Прямая ул.).
    static QList<int> mayKeys() { return {1, 2, 3, 6, 1071, 1072, 1073, 1074, 1075, 1507}; }
    // Keys of the streets that pass the filter, in the order the table lists them, read from the
    // table rather than from the grid.
    static QList<int> shownKeys(const Window &win)
    {
        QList<int> keys;
        for (int row : win.w->streets()->visibleRows())
            keys << win.w->streets()->integerAt(row, StreetField::UniKey);
        return keys;
    }

    /// Sizes the window so that the grid shows part of a row below its whole ones.
    static void showPartOfARow(const Window &win)
    {
        // Adds one pixel of height at a time until the leftover below the whole rows is at least
        // half a row. With 20-pixel rows and a 305-pixel viewport the leftover is 5, so five steps
        // lead to 310 and a leftover of 10. One row height of steps runs through every possible
        // leftover, which bounds the loop.
        const int rowHeight = win.grid->verticalHeader()->defaultSectionSize();
        for (int i = 0; i < rowHeight && win.grid->viewport()->height() % rowHeight < rowHeight / 2; ++i) {
            win.w->resize(win.w->width(), win.w->height() + 1);
            QCoreApplication::processEvents();
        }
        QVERIFY(win.grid->viewport()->height() % rowHeight >= rowHeight / 2);
    }
    /// A click as the window system delivers it, through the window.
    static void click(QWidget *widget, QPoint pos, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, modifiers, widget->mapTo(window, pos));
    }

    // Made once for the test object, so all windows opened in a run share them.
    QTemporaryDir m_config;
    SheetFixture m_sheets;

private slots:
    // After each typed character: how many streets match, and the first and last of them, counted
    // in data/streets.txt by hand (grep -i on the names).
    void narrowsAtEveryKeystroke_data()
    {
        // The three lists run in step with the typed text: entry i holds after i + 1 characters,
        // so each list needs one entry per character.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("firstKeys");
        QTest::addColumn<QList<int>>("lastKeys");
        // 468 streets contain "м", 126 "ма" and 10 "мая", in any case; the three rows that follow
        // differ only in case and must agree.
        const QList<int> may{468, 126, 10};
        QTest::newRow("lower case") << QStringLiteral("мая") << may << QList<int>{1, 1, 1}
                                    << QList<int>{2223, 2223, 1507};
        QTest::newRow("upper case") << QStringLiteral("МАЯ") << may << QList<int>{1, 1, 1}
                                    << QList<int>{2223, 2223, 1507};
        QTest::newRow("mixed case") << QStringLiteral("мАя") << may << QList<int>{1, 1, 1}
                                    << QList<int>{2223, 2223, 1507};
        // The blank counts as part of the text: "ая" finds 734 streets and "ая " only 730, so
        // trimming the input would fail here.
        QTest::newRow("with a blank")
            << QStringLiteral("ая ул") << QList<int>{1484, 734, 730, 662, 662} << QList<int>{1, 1, 1, 2, 2}
            << QList<int>{2225, 2225, 2225, 2225, 2225};
        QTest::newRow("digits and a hyphen") << QStringLiteral("2-й") << QList<int>{184, 180, 129}
                                             << QList<int>{8, 28, 41} << QList<int>{2219, 2219, 2219};
    }
    void narrowsAtEveryKeystroke()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, firstKeys);
        QFETCH(QList<int>, lastKeys);
        Window win = openWindow();
        QVERIFY(win.w);
        for (int i = 0; i < typed.size(); ++i) {
            typeText(win.search, typed.mid(i, 1));
            const QList<int> shown = shownKeys(win);
            QCOMPARE(shown.size(), counts[i]);
            QCOMPARE(win.rows(), counts[i]);
            QCOMPARE(shown.first(), firstKeys[i]);
            QCOMPARE(shown.last(), lastKeys[i]);
            QVERIFY(std::is_sorted(shown.cbegin(), shown.cend()));
            // After every change the first match is current, in the table and in the grid alike.
            QCOMPARE(win.key(), firstKeys[i]);
            QCOMPARE(win.grid->currentIndex().row(), 0);
        }
        if (typed.compare(QStringLiteral("мая"), Qt::CaseInsensitive) == 0)
            QCOMPARE(shownKeys(win), mayKeys());
    }

    void rowUnderPointerFollowsScrolling()
    {
        // The row the pointer rests on changes as the grid scrolls beneath it, as in any item view.
        Window win = openWindow();
        QVERIFY(win.w);
        QWidget *viewport = win.grid->viewport();
        QSignalSpy entered(win.grid, &QAbstractItemView::entered);
        QCursor::setPos(viewport->mapToGlobal(QPoint(5, 5)));
        // Makes sure that the platform really moved the pointer; otherwise the check of the signal
        // would fail for the wrong reason.
        QCOMPARE(QCursor::pos(), viewport->mapToGlobal(QPoint(5, 5)));
        win.grid->verticalScrollBar()->setValue(10);
        // No events are processed after the scroll, so the signal must come from the scrolling
        // itself. Value 10 puts row 10 at the top, under the point 5 pixels down.
        QCOMPARE(entered.size(), 1);
        QCOMPARE(entered.first().first().value<QModelIndex>().row(), 10);
    }

    void clearingShowsAll()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        typeText(win.search, QStringLiteral("мая"));
        win.grid->setFocus();
        // Moves off the first match, to key 2, so that key 1 at the end shows that clearing makes
        // the first row current again.
        QTest::keyClick(win.grid, Qt::Key_Down);
        win.search->setFocus();
        QTest::keyClick(win.search, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(win.search, Qt::Key_Backspace);
        QCOMPARE(win.rows(), 2226);
        QCOMPARE(win.key(), 1);
        QVERIFY(!win.w->streets()->filtered());
    }

    // Paste, undo, redo and cut change the text without typed characters, so the filter has to
    // follow the text and not the key presses.
    void everyChangeRefilters()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        QApplication::clipboard()->setText(QStringLiteral("мая"));
        win.search->paste();
        QCOMPARE(shownKeys(win), mayKeys());
        win.search->undo();
        QCOMPARE(win.rows(), 2226);
        win.search->redo();
        QCOMPARE(shownKeys(win), mayKeys());
        win.search->selectAll();
        win.search->cut();
        QCOMPARE(win.rows(), 2226);
    }

    void nothingMatches()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        typeText(win.search, QStringLiteral("жжжжж"));
        QCOMPARE(win.rows(), 0);
        QCOMPARE(win.key(), 0);
        // Up, Down and Ctrl+Delete do nothing in an empty view.
        QTest::keyClick(win.search, Qt::Key_Down);
        QTest::keyClick(win.search, Qt::Key_Up);
        win.grid->setFocus();
        QTest::keyClick(win.grid, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(!QApplication::activeModalWidget());
        win.search->setFocus();
        // Enter still turns to the map page, but with no current street nothing is opened: no
        // links, caption or picture.
        QTest::keyClick(win.search, Qt::Key_Return);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.w->linkList()->Count(), 0);
        QVERIFY(win.street->caption().isEmpty());
        QVERIFY(win.w->currentPictureFile().isEmpty());
    }

    void arrowsInTheSearchBox()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        typeText(win.search, QStringLiteral("мая"));
        const QList<int> keys = mayKeys();
        // Up on the first match stays there, as Down does on the last one below.
        QTest::keyClick(win.search, Qt::Key_Up);
        QCOMPARE(win.key(), keys.first());
        for (int i = 1; i < keys.size(); ++i) {
            QTest::keyClick(win.search, Qt::Key_Down);
            QCOMPARE(win.key(), keys[i]);
            QCOMPARE(win.grid->currentIndex().row(), i);
        }
        QTest::keyClick(win.search, Qt::Key_Down);
        QCOMPARE(win.key(), keys.last());
        QTest::keyClick(win.search, Qt::Key_Up);
        QCOMPARE(win.key(), keys[keys.size() - 2]);
        // The keys are not passed on: the text and the cursor in it stay.
        QCOMPARE(win.search->text(), QStringLiteral("мая"));
        QCOMPARE(win.search->cursorPosition(), 3);
    }

    void enterInTheSearchBoxKeepsFocus()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        typeText(win.search, QStringLiteral("8 Марта"));
        const int key = win.key();
        QTest::keyClick(win.search, Qt::Key_Return);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), win.name());
        QVERIFY(win.w->linkList()->Count() > 0);
        QVERIFY(win.search->hasFocus());
        // The next character brings the list back.
        typeText(win.search, QStringLiteral(" "));
        // Enter left the text and the cursor alone, so the blank was added to "8 Марта". Had the
        // text been selected, the blank would have replaced it and other streets would show below.
        QCOMPARE(win.page(), QStringLiteral("tsGrid"));
        QVERIFY(win.search->hasFocus());
        // 8 Марта ул. is the one street with "8 Марта " in its name.
        QCOMPARE(key, 5);
        QCOMPARE(shownKeys(win), QList<int>{5});
    }

    // The expected rows are words because the page size and the top and bottom rows are known only
    // once the grid is laid out; gridKeys() turns them into numbers.
    void gridKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>(
            "expected"); // "next", "prior", "first", "last", "page down", "page up", "top", "bottom", "same"
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << "next";
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << "prior";
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "next";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "prior";
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << "first";
        QTest::newRow("End") << int(Qt::Key_End) << 0 << "last";
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << "first";
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << "last";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << "page down";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << "page up";
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << "top";
        QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << "top";
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << "bottom";
        QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << "bottom";
        // An item view would by default search for a row starting with the letter; here the
        // current row must stay.
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << "same";
        QTest::newRow("Enter opens") << int(Qt::Key_Return) << 0 << "same";
    }
    void gridKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        Window win = openWindow();
        QVERIFY(win.w);
        DBGrid *grid = win.grid;
        grid->setFocus();
        // Focus arrives only once the window is active, so the test waits for it.
        QTRY_VERIFY(grid->hasFocus());
        // Start in the middle of the list with the current row in the middle of the grid.
        showPartOfARow(win);
        win.w->streets()->setCurrentRow(1000);
        // The resizing comes first because it can change visibleRowCount(). With 20 visible rows
        // the view would start at row 990, leaving rows on both sides of 1000 for the keys that go
        // to the top or bottom.
        grid->scrollTo(grid->model()->index(1000 - grid->visibleRowCount() / 2, 0),
                       QAbstractItemView::PositionAtTop);
        QCOMPARE(grid->currentIndex().row(), 1000);
        const int page = grid->visibleRowCount();
        const int top = grid->rowAt(0);
        const int bottom = grid->rowAt(grid->viewport()->height() - 1);
        QVERIFY(top < 1000 && bottom > 1000);

        // The rows wholly in view, grid lines and all; the grid below them shows part of one more row.
        int lastWhole = bottom;
        // A row whose lower edge lies beyond the viewport is cut off. showPartOfARow() saw to it
        // that the bottom one is, hence bottom - 1.
        if (grid->rowViewportPosition(bottom) + grid->rowHeight(bottom) > grid->viewport()->height())
            --lastWhole;
        QCOMPARE(lastWhole, bottom - 1);
        // A negative position means that the top row starts above the viewport, so the first whole
        // row is the next.
        int firstWhole = top;
        if (grid->rowViewportPosition(top) < 0)
            ++firstWhole;

        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Every word used in gridKeys_data() needs an entry, since value() gives 0 for a missing
        // one, which is also the row of "first".
        const QHash<QString, int> rows{{"next", 1001},
                                       {"prior", 999},
                                       {"first", 0},
                                       {"last", 2225},
                                       {"page down", 1000 + page},
                                       {"page up", 1000 - page},
                                       {"top", firstWhole},
                                       {"bottom", lastWhole},
                                       {"same", 1000}};
        if (expected == QLatin1String("top") || expected == QLatin1String("bottom")) {
            // Once more: the grid does not scroll, so the key finds the same row again.
            QCOMPARE(grid->rowAt(0), top);
            QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(grid->rowAt(0), top);
        }
        QCOMPARE(grid->currentIndex().row(), rows.value(expected));
        // Without a filter, row r holds key r + 1, so row 1000 must give key 1001.
        QCOMPARE(win.key(), rows.value(expected) + 1);
        if (key == Qt::Key_Return) {
            QCOMPARE(win.page(), QStringLiteral("tsMap"));
            QCOMPARE(win.street->caption(), win.name());
            QVERIFY(!grid->hasFocus());
        } else {
            QCOMPARE(win.page(), QStringLiteral("tsGrid"));
            QVERIFY(grid->hasFocus());
        }
    }

    void ctrlTabChangesThePage()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        win.grid->setFocus();
        QTRY_VERIFY(win.grid->hasFocus());
        QTest::keyClick(win.grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.key(), 1);
    }

    void gridMouse()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        DBGrid *grid = win.grid;
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the grid. Row 2 holds key 3.
        const QRect third = grid->visualRect(grid->model()->index(2, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(win.key(), 3);
        QCOMPARE(win.page(), QStringLiteral("tsGrid"));

        const QRect fifth = grid->visualRect(grid->model()->index(4, 0));
        doubleClick(grid->viewport(), fifth.center());
        QCOMPARE(win.key(), 5);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), QStringLiteral("8 Марта ул."));

        // On the title row: the current street opens.
        win.pages->setCurrentIndex(0);
        doubleClick(grid->horizontalHeader()->viewport(), QPoint(5, 5));
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), QStringLiteral("8 Марта ул."));

        // Below the last row of a short list.
        typeText(win.search, QStringLiteral("мая"));
        QCOMPARE(win.page(), QStringLiteral("tsGrid"));
        // Three pixels above the lower edge; ten matches do not fill the grid, which rowAt()
        // confirms with -1. The double-click there opens the current street, the first match.
        const QPoint below(10, grid->viewport()->height() - 3);
        QCOMPARE(grid->rowAt(below.y()), -1);
        doubleClick(grid->viewport(), below);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), QStringLiteral("1 Мая пл."));
    }

    void currentRowStaysHighlighted_data() { addClicksKeepingTheRow(); }
    void currentRowStaysHighlighted()
    {
        QFETCH(QString, where);
        Window win = openWindow();
        QVERIFY(win.w);
        DBGrid *grid = win.grid;
        // 1 Мая пл., 1 Мая ул. and 1 Мая взд. and the others that contain "мая"; the second is current.
        typeText(win.search, QStringLiteral("мая"));
        QTest::keyClick(win.search, Qt::Key_Down);
        QCOMPARE(win.name(), QStringLiteral("1 Мая ул."));
        const QRect second = grid->visualRect(grid->model()->index(1, 0));
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        // "below" is the empty space under the last row, "right" the space beside the column, and
        // any other value a Ctrl+click on the current row.
        if (where == QLatin1String("below")) {
            at = QPoint(10, grid->viewport()->height() - 3);
            QCOMPARE(grid->rowAt(at.y()), -1);
        } else if (where == QLatin1String("right")) {
            // Level with row 2 and not with the current row 1, so a click that chose the row by
            // height alone would be noticed.
            at = QPoint(grid->columnWidth(0) + 20, grid->visualRect(grid->model()->index(2, 0)).center().y());
            QVERIFY(at.x() < grid->viewport()->width());
            QCOMPARE(grid->columnAt(at.x()), -1);
        } else {
            at = second.center();
            modifiers = Qt::ControlModifier;
        }
        click(grid->viewport(), at, modifiers);
        QCOMPARE(win.name(), QStringLiteral("1 Мая ул."));
        QCOMPARE(grid->currentIndex().row(), 1);
        // Current row and selection are separate in a selection model: a click on empty space can
        // clear the selection, and a Ctrl+click can toggle it, while the current index stays.
        QVERIFY(grid->selectionModel()->isRowSelected(1, QModelIndex()));
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        // A second Ctrl+click does not bring it back either: it never went.
        click(grid->viewport(), at, modifiers);
        QVERIFY(grid->selectionModel()->isRowSelected(1, QModelIndex()));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), QStringLiteral("1 Мая ул."));
    }

    void doubleClickOnTheColumnEdge()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        DBGrid *grid = win.grid;
        QHeaderView *title = grid->horizontalHeader();
        grid->setColumnWidth(0, 400);
        click(grid->viewport(), grid->visualRect(grid->model()->index(3, 0)).center());
        QCOMPARE(win.key(), 4);
        // Pixel 399 is the last of the 400-pixel column, inside the header's resize handle, where
        // a double-click normally fits the column to its contents. Here the street must open and
        // the width stay 400.
        doubleClick(title->viewport(), QPoint(title->sectionViewportPosition(0) + 399, title->height() / 2));
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        QCOMPARE(win.street->caption(), win.name());
        QCOMPARE(win.key(), 4);
        QCOMPARE(grid->columnWidth(0), 400);
    }

    void typingWhileTheMapIsShown()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        win.w->NavigatorClick(3);
        QCOMPARE(win.page(), QStringLiteral("tsMap"));
        typeText(win.search, QStringLiteral("у"));
        QCOMPARE(win.page(), QStringLiteral("tsGrid"));
    }

    void deleteStreet_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("startKey");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("currentKey"); // after the answer
        QTest::addColumn<int>("rowsLeft");
        // Key 4 goes and the next street, 5, becomes current; 2226 - 1 = 2225 rows stay.
        QTest::newRow("OK") << QString() << 4 << "OK" << 5 << 2225;
        QTest::newRow("Отмена") << QString() << 4 << "Отмена" << 4 << 2226;
        // No row follows the last one, so the one before it becomes current.
        QTest::newRow("the last row") << QString() << 2226 << "OK" << 2225 << 2225;
        const QList<int> mai = mayKeys();
        // mai[1] is 2 and mai[2] is 3, with 9 of the 10 matches left. The cast gives the int that
        // the column's type demands.
        QTest::newRow("filtered: the next visible")
            << "мая" << mai[1] << "OK" << mai[2] << int(mai.size() - 1);
        QTest::newRow("filtered: the last visible")
            << "мая" << mai.last() << "OK" << mai[mai.size() - 2] << int(mai.size() - 1);
    }
    void deleteStreet()
    {
        QFETCH(QString, filter);
        QFETCH(int, startKey);
        QFETCH(QString, answer);
        QFETCH(int, currentKey);
        QFETCH(int, rowsLeft);
        // Each data row starts from all 2226 streets, although an earlier one deleted a street, so
        // a deletion must end with its window.
        Window win = openWindow();
        QVERIFY(win.w);
        typeText(win.search, filter);
        QVERIFY(win.w->streets()->locate(StreetField::UniKey, startKey));
        win.grid->setFocus();
        QTRY_VERIFY(win.grid->hasFocus());
        // Set up before the key, because the box opens and waits for its answer within keyClick().
        MessageBoxAnswer box(answer);
        QTest::keyClick(win.grid, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(box.box().seen);
        QCOMPARE(box.box().title, QStringLiteral("Подтверждение"));
        QCOMPARE(box.box().text, QStringLiteral("Удалить запись?"));
        QCOMPARE(box.box().buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Отмена")}));
        QCOMPARE(win.key(), currentKey);
        QCOMPARE(win.rows(), rowsLeft);
        // Compares the grid's text with the table's name, so a grid left one row behind would
        // show.
        QCOMPARE(win.grid->currentIndex().data().toString(), win.name());
    }

    void openTheStreetAfterADeletedOne()
    {
        Window win = openWindow();
        QVERIFY(win.w);
        QVERIFY(win.w->streets()->locate(StreetField::UniKey, 1));
        win.grid->setFocus();
        MessageBoxAnswer box(QStringLiteral("OK"));
        QTest::keyClick(win.grid, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(box.box().seen);
        // Key 2 has moved up to row 0, where the deleted street was. Enter must open it by what
        // the row now holds, not by its old position.
        QCOMPARE(win.key(), 2);
        QTest::keyClick(win.grid, Qt::Key_Return);
        QCOMPARE(win.street->caption(), QStringLiteral("1 Мая ул."));
        QCOMPARE(win.w->linkList()->Count(), 2);
        QCOMPARE(win.w->linkList()->Items(0)->Button->text(), QStringLiteral("14 В-4"));
        QCOMPARE(win.w->linkList()->Items(1)->Button->text(), QStringLiteral("30 А-2"));
    }
};

CITYMAP_TEST_MAIN(tst_Search)
#include "tst_search.moc"
