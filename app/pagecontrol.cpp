/*
 * Paints a tab widget's pane frame as two nested rectangles, without calling the base class's
 * painting.
 */
#include "pagecontrol.h"

#include "panel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

PageControl::PageControl(QWidget *parent) : QTabWidget(parent) {}

void PageControl::paintEvent(QPaintEvent *)
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QRect pane = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    // A pane under 2 pixels in either direction has no room for the frame.
    if (pane.width() < 2 || pane.height() < 2)
        return;
    QPainter painter(this);
    drawPlainRect(painter, pane, palette().color(QPalette::Mid));
    drawPlainRect(painter, pane.adjusted(1, 1, -1, -1), palette().color(QPalette::Light));
}
