#include "mapscrollbox.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

MapScrollBox::MapScrollBox(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(ArrowStep);
        bar->setTracking(true);
        bar->installEventFilter(this);
    }
}

bool MapScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel &&
        (watched == horizontalScrollBar() || watched == verticalScrollBar())) {
        event->accept();
        return true;
    }
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize)
        layOutNow();
    return handled;
}

void MapScrollBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

// A layout request makes the scroll area recompute the ranges and show or hide the bars now,
// instead of on the queued signal it would otherwise wait for.
void MapScrollBox::layOutNow()
{
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}
