#include "citymaptest.h"
#include "dbgrid.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "navigatormenu.h"
#include "panel.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>

/// What a screen reader finds in the window: the drop-down's items as menu items it can press, the
/// search box named by its label, the street grid by its tab, the street's caption as a label, the link
/// buttons by their captions and pressed as the mouse presses them.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private:
    static QAccessibleInterface *of(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

    QTemporaryDir m_config;
    SheetFixture m_sheets;
    std::unique_ptr<TfMain> m_window;

private slots:
    void init()
    {
        m_window = showWindow(testStartup(m_config), m_sheets.path());
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    void menuItemsNamedByTheirCaptions()
    {
        auto *menu = m_window->findChild<NavigatorMenu *>();
        QAccessibleInterface *drop = of(menu);
        QVERIFY(drop);
        QCOMPARE(drop->role(), QAccessible::PopupMenu);
        QCOMPARE(drop->text(QAccessible::Name), QStringLiteral("Навигация"));
        // The sample city's 28 sheets as its build lists them; a build on a map of its own lists every sheet
        // the loaded links name, here the sample's 30.
        const int sheets = SampleLines::BuiltIn ? 28 : 30;
        QCOMPARE(drop->childCount(), sheets + 1);
        QStringList names;
        for (int i = 0; i < drop->childCount(); ++i) {
            QAccessibleInterface *item = drop->child(i);
            QCOMPARE(item->role(), QAccessible::MenuItem);
            QCOMPARE(item->parent(), drop);
            QCOMPARE(drop->indexOfChild(item), i);
            names << item->text(QAccessible::Name);
        }
        QStringList expected{QStringLiteral(" ")};
        for (int sheet = 1; sheet <= sheets; ++sheet)
            expected << QString::number(sheet);
        QCOMPARE(names, expected);

        // Reached from the menu bar as Qt's own menus are: the bar's item, then its menu.
        QAccessibleInterface *bar = of(m_window->menuBar());
        QCOMPARE(bar->childCount(), 1);
        QAccessibleInterface *title = bar->child(0);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Навигация"));
        QCOMPARE(title->child(0), drop);
    }

    void openMenuItemsHaveTheirPlaces()
    {
        auto *menu = m_window->findChild<NavigatorMenu *>();
        QAccessibleInterface *drop = of(menu);
        m_window->menuBar()->setActiveAction(menu->menuAction());
        QTRY_VERIFY(menu->isVisible());
        QAccessibleInterface *item = drop->child(17);
        const QRect place(menu->mapToGlobal(menu->itemRect(17).topLeft()), menu->itemRect(17).size());
        QCOMPARE(item->rect(), place);
        QVERIFY(!item->state().invisible);
        QCOMPARE(drop->childAt(place.center().x(), place.center().y()), item);
        menu->hide();
    }

    void pressChoosesTheItem_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sheet"); // empty: nothing is shown
        QTest::newRow("sheet 17") << 17 << QStringLiteral("17.jpg");
        QTest::newRow("sheet 1") << 1 << QStringLiteral("01.jpg");
        QTest::newRow("the blank item") << 0 << QString();
    }
    void pressChoosesTheItem()
    {
        QFETCH(int, index);
        QFETCH(QString, sheet);
        QAccessibleInterface *item = of(m_window->findChild<NavigatorMenu *>())->child(index);
        QAccessibleActionInterface *actions = item->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        if (sheet.isEmpty()) {
            // Whatever was queued has run, and shown nothing.
            QCoreApplication::processEvents();
            QCOMPARE(m_window->currentPictureFile(), QString());
        } else {
            QTRY_COMPARE(m_window->currentPictureFile(), m_sheets.path() + u'/' + sheet);
        }
    }

    void searchBoxNamedByItsLabel()
    {
        QAccessibleInterface *search = of(m_window->findChild<QLineEdit *>(QStringLiteral("eSearch")));
        QCOMPARE(search->role(), QAccessible::EditableText);
        QCOMPARE(search->text(QAccessible::Name), QStringLiteral("Название улицы"));
    }

    void streetCaptionIsALabel()
    {
        auto *pStreet = m_window->findChild<Panel *>(QStringLiteral("pStreet"));
        QAccessibleInterface *caption = of(pStreet);
        QCOMPARE(caption->role(), QAccessible::StaticText);
        QCOMPARE(caption->text(QAccessible::Name), QString());
        m_window->ShowStreet(2);
        QCOMPARE(caption->text(QAccessible::Name), QStringLiteral("1 Мая ул."));
        // The panels that hold controls stay panes.
        QVERIFY(of(m_window->findChild<Panel *>(QStringLiteral("pSearch")))->role() !=
                QAccessible::StaticText);
        // The link buttons keep their captions as names.
        QAccessibleInterface *button = of(m_window->linkList()->Items(1)->Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("30 А-2"));
    }

    void gridNamedByItsTab()
    {
        QAccessibleInterface *grid = of(m_window->findChild<DBGrid *>(QStringLiteral("DBGrid1")));
        QCOMPARE(grid->role(), QAccessible::Table);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Список улиц"));
    }

    // Street 2 lies at 14 В-4 and 30 А-2; the first button is down and sheet 14 shown. Either action a
    // screen reader offers opens the button's cell, also on the button already down, after a drag.
    void linkButtonActionsOpenTheCell_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("down"); // the button is down already, the view dragged off its cell
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QTest::newRow("press the second") << press << 1 << QStringLiteral("30.jpg") << false;
        QTest::newRow("toggle the second") << toggle << 1 << QStringLiteral("30.jpg") << false;
        QTest::newRow("press the first") << press << 0 << QStringLiteral("14.jpg") << false;
        QTest::newRow("toggle the first") << toggle << 0 << QStringLiteral("14.jpg") << false;
        QTest::newRow("press the first, down") << press << 0 << QStringLiteral("14.jpg") << true;
        QTest::newRow("toggle the first, down") << toggle << 0 << QStringLiteral("14.jpg") << true;
    }
    void linkButtonActionsOpenTheCell()
    {
        QFETCH(QString, action);
        QFETCH(int, index);
        QFETCH(QString, sheet);
        QFETCH(bool, down);
        m_window->ShowStreet(2);
        auto *box = m_window->findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
        QScrollBar *horizontal = box->horizontalScrollBar();
        QScrollBar *vertical = box->verticalScrollBar();
        // Where the mouse puts the view: a click on the button.
        QTest::mouseClick(m_window->linkList()->Items(index)->Button, Qt::LeftButton);
        QTRY_COMPARE(m_window->currentPictureFile(), m_sheets.path() + u'/' + sheet);
        const QPoint cell(horizontal->value(), vertical->value());
        QVERIFY(cell != QPoint(0, 0));
        if (!down)
            QTest::mouseClick(m_window->linkList()->Items(1 - index)->Button, Qt::LeftButton);
        horizontal->setValue(0);
        vertical->setValue(0);

        QAccessibleInterface *button = of(m_window->linkList()->Items(index)->Button);
        QAccessibleActionInterface *actions = button->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(action));
        QVERIFY(button->state().checkable);
        actions->doAction(action);

        QTRY_COMPARE(m_window->currentPictureFile(), m_sheets.path() + u'/' + sheet);
        QCOMPARE(QPoint(horizontal->value(), vertical->value()), cell);
        QVERIFY(m_window->linkList()->Items(index)->Button->isChecked());
        QVERIFY(!m_window->linkList()->Items(1 - index)->Button->isChecked());
        QVERIFY(button->state().checked);
    }
};

CITYMAP_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
