#include "pagecontrol.h"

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
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(pane.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(pane.adjusted(1, 1, -2, -2));
}
