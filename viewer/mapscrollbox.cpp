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

bool MapScrollBox::event(QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return QScrollArea::event(event);
    // The positions clamp to the limits the bars end up with, not to those of a half-done layout
    // (a bar appearing in one direction shortens the other).
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    const bool result = QScrollArea::event(event);
    layOutNow();
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    return result;
}

void MapScrollBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

// A layout request makes the scroll area recompute the ranges for the viewport as it is, then place
// the bars and the viewport, now instead of on the queued signal it would otherwise wait for. A
// hidden box gets no resize events between the two steps, so it may take a second pass for the
// ranges to match the viewport just placed.
void MapScrollBox::layOutNow()
{
    for (int pass = 0; pass < 3; ++pass) {
        const QSize before = viewport()->size();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
        if (viewport()->size() == before)
            break;
    }
}
