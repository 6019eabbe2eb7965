#include "navigatormenu.h"

#include "gazetteer.h"
#include "mapmenu.h"
#include "memorytable.h"
#include "navigatorgrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidgetAction>

#include <algorithm>

namespace {

QList<NavigatorGrid::Item> sheetItems(int count)
{
    // The blank item heads the first column so that each row holds the numbers with one last digit.
    QList<NavigatorGrid::Item> items{{0, QStringLiteral(" "), false}};
    for (int sheet = 1; sheet <= count; ++sheet)
        items.append({sheet, QString::number(sheet), sheet % 10 == 0});
    return items;
}

/// One item of the drop-down for a screen reader: a menu item named by its text, pressed as clicked.
class NavigatorItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    NavigatorItemAccessible(NavigatorMenu *menu, int tag) : m_menu(menu), m_tag(tag) {}

    bool isValid() const override { return m_menu; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_menu ? m_menu->itemText(m_tag) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_menu || !m_menu->isVisible())
            return {};
        const QRect local = m_menu->itemRect(m_tag);
        return QRect(m_menu->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        state.invisible = !m_menu || !m_menu->isVisible();
        state.focused = state.selected = m_menu && m_menu->highlightedTag() == m_tag;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && m_menu)
            m_menu->chooseItem(m_tag);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<NavigatorMenu> m_menu;
    int m_tag;
};

/// The drop-down for a screen reader: a popup menu whose children are its items, where Qt's own would
/// see one unnamed item, the action that holds the grid.
class NavigatorMenuAccessible : public QAccessibleWidget
{
public:
    explicit NavigatorMenuAccessible(NavigatorMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~NavigatorMenuAccessible() override { clearItems(); }

    int childCount() const override { return int(items().size()); }
    QAccessibleInterface *child(int index) const override { return items().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(items().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QAccessibleInterface *item : items()) {
            if (item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<QMenu *>(widget())->title() : QAccessibleWidget::text(t);
    }

private:
    /// One interface per item, made again when the menu's items have changed.
    const QList<QAccessibleInterface *> &items() const
    {
        auto *menu = static_cast<NavigatorMenu *>(widget());
        const QList<int> tags = menu->tags();
        if (tags != m_tags) {
            clearItems();
            m_tags = tags;
            for (const int tag : tags) {
                auto *item = new NavigatorItemAccessible(menu, tag);
                m_items.append(item);
                m_ids.append(QAccessible::registerAccessibleInterface(item));
            }
        }
        return m_items;
    }
    void clearItems() const
    {
        // The cache owns the items once registered.
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
        m_items.clear();
        m_tags.clear();
    }

    mutable QList<int> m_tags;
    mutable QList<QAccessibleInterface *> m_items;
    mutable QList<QAccessible::Id> m_ids;
};

QAccessibleInterface *navigatorAccessible(const QString &, QObject *object)
{
    if (auto *menu = qobject_cast<NavigatorMenu *>(object))
        return new NavigatorMenuAccessible(menu);
    return nullptr;
}

} // namespace

NavigatorMenu::NavigatorMenu(QMenuBar *menuBar)
    : QMenu(QStringLiteral("Навигация"), menuBar), m_grid(new NavigatorGrid(sheetItems(0))),
      m_action(new QWidgetAction(this))
{
    static const bool accessible = [] {
        QAccessible::installFactory(navigatorAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // A popup is a window of its own and would otherwise not take the main window's font.
    setAttribute(Qt::WA_WindowPropagation);

    m_action->setDefaultWidget(m_grid);
    addAction(m_action);
    connect(m_grid, &NavigatorGrid::chosen, this, &NavigatorMenu::choose);
    connect(this, &QMenu::aboutToShow, m_grid, [this] { m_grid->setHighlightedTag(-1); });
    // Opened from the keyboard, the menu makes its one action current: start on the first item then.
    connect(this, &QMenu::hovered, m_grid, [this](QAction *action) {
        if (action == m_action && m_grid->highlightedTag() < 0)
            m_grid->highlightFirst();
    });

    if (menuBar) {
        // A global (native) menu bar cannot show the grid.
        menuBar->setNativeMenuBar(false);
        menuBar->addMenu(this);
        new QShortcut(
            QKeySequence(Qt::Key_F10), menuBar,
            [this, menuBar] {
                menuBar->setActiveAction(menuAction());
                setActiveAction(m_action);
            },
            Qt::WindowShortcut);
    }
}

void NavigatorMenu::setSheets(const MemoryTable &links)
{
    if (MapMenuSheetCount > 0) {
        setSheetCount(MapMenuSheetCount);
        return;
    }
    int highest = 0;
    for (int row = 0; row < links.rowCount(); ++row) {
        if (!links.isDeleted(row))
            highest = std::max(highest, links.integerAt(row, LinkField::PictNum));
    }
    setSheetCount(highest);
}

void NavigatorMenu::setSheetCount(int count)
{
    count = std::max(count, 0);
    if (count == m_sheetCount)
        return;
    m_sheetCount = count;
    m_grid->setItems(sheetItems(count));
    // The menu measures its actions again only when one of them changes.
    QActionEvent changed(QEvent::ActionChanged, m_action);
    QCoreApplication::sendEvent(this, &changed);
}

QList<QList<int>> NavigatorMenu::columns() const
{
    return m_grid->columns();
}

QRect NavigatorMenu::itemRect(int tag) const
{
    const QRect rect = m_grid->itemRect(tag);
    return rect.isNull() ? rect : rect.translated(gridOffset());
}

QList<QRect> NavigatorMenu::dividerRects() const
{
    QList<QRect> rects = m_grid->dividerRects();
    for (QRect &rect : rects)
        rect.translate(gridOffset());
    return rects;
}

QString NavigatorMenu::itemCaption(int tag) const
{
    return m_grid->caption(tag);
}

int NavigatorMenu::highlightedTag() const
{
    return m_grid->highlightedTag();
}

QList<int> NavigatorMenu::tags() const
{
    return m_grid->tags();
}

QString NavigatorMenu::itemText(int tag) const
{
    return m_grid->text(tag);
}

void NavigatorMenu::chooseItem(int tag)
{
    m_grid->chooseTag(tag);
}

void NavigatorMenu::keyPressEvent(QKeyEvent *event)
{
    if (m_grid->handleKey(*event))
        event->accept();
    else
        QMenu::keyPressEvent(event);
}

void NavigatorMenu::choose(int tag)
{
    // Closing goes through the menu's own activation of its action, which also hands the keyboard back
    // from the menu bar to the window the way a native choice does.
    setActiveAction(m_action);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QMenu::keyPressEvent(&enter);
    if (isVisible())
        hide();
    // Queued, so that the handler runs with the menu gone, outside the menu's own event handling.
    if (tag > 0)
        QMetaObject::invokeMethod(
            this, [this, tag] { emit itemClicked(tag); }, Qt::QueuedConnection);
}

QPoint NavigatorMenu::gridOffset() const
{
    return actionGeometry(m_action).topLeft();
}
