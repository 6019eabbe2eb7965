/*
 * Draws the critical message box's icon from shapes: standardIcon() hands out an icon with its own
 * engine, and QIcon calls that engine with the size it needs. A direct paint and a pixmap both end
 * in paint(), so they look the same.
 */
#include "stopiconstyle.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class StopIconEngine : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal side = qMin(rect.width(), rect.height());
        // The disc is inset by 1/32 on every side so that its outline is not cut off: at side 32
        // it is 30 wide, and the pen of 1.33 reaches 0.67 beyond it.
        const QRectF disc(rect.x() + (rect.width() - side) / 2 + side / 32,
                          rect.y() + (rect.height() - side) / 2 + side / 32, side * 15 / 16, side * 15 / 16);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x80, 0, 0), side / 24));
        painter->setBrush(QColor(0xd0, 0x10, 0x10));
        painter->drawEllipse(disc);
        const qreal arm = side * 0.2;
        const QPointF centre = disc.center();
        painter->setPen(QPen(Qt::white, side / 9, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter->drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, and the disc leaves the corners unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new StopIconEngine; }
};

} // namespace

QIcon StopIconStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    if (icon == SP_MessageBoxCritical)
        return QIcon(new StopIconEngine);
    return QProxyStyle::standardIcon(icon, option, widget);
}
