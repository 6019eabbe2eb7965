/*
 * Paints a tab widget's pane frame as two nested one-pixel rectangles, asking the style only where
 * the pane lies.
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
    if (pane.width() < 2 || pane.height() < 2)
        return;
    QPainter painter(this);
    const QColor mid = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    drawBevel(painter, pane, mid, mid);
    // For a pane of 2 by 2 this inner rectangle is empty and its fills paint nothing.
    drawBevel(painter, pane.adjusted(1, 1, -1, -1), light, light);
}
