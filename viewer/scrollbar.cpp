/*
 * Caches the scroll bar's size hint until a polish, style, font or screen event empties it.
 */
#include "scrollbar.h"

#include <QAbstractScrollArea>
#include <QEvent>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

void ScrollBar::useIn(QAbstractScrollArea *area)
{
    // The area takes ownership and deletes its previous bar.
    area->setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
    area->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
}

QSize ScrollBar::sizeHint() const
{
    if (!m_sizeHint.isValid())
        m_sizeHint = QScrollBar::sizeHint();
    return m_sizeHint;
}

bool ScrollBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ScreenChangeInternal:
        // Emptied before the base class handles the event, so a sizeHint() call made there
        // measures afresh.
        m_sizeHint = QSize();
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}
