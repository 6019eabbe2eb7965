#include "navigatormenu.h"

#include "navigatorgrid.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QWidgetAction>

namespace {

constexpr int SheetCount = 28;

QList<NavigatorGrid::Item> sheetItems()
{
    // The blank item heads the first column so that each row holds the numbers with one last digit.
    QList<NavigatorGrid::Item> items{{0, QStringLiteral(" "), false}};
    for (int sheet = 1; sheet <= SheetCount; ++sheet)
        items.append({sheet, QString::number(sheet), sheet % 10 == 0});
    return items;
}

} // namespace

NavigatorMenu::NavigatorMenu(QMenuBar *menuBar)
    : QMenu(QStringLiteral("Навигация"), menuBar), m_grid(new NavigatorGrid(sheetItems())),
      m_action(new QWidgetAction(this))
{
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
