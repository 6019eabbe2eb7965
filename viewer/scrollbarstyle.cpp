/*
 * Paints scroll bars itself from the palette in the style option and leaves other complex controls
 * to the base style. The base also still decides where thumb and arrow buttons lie: drawing asks
 * for their rectangles through proxy() and only fills them. Parts are painted back to front,
 * groove, thumb, then arrow buttons, each over what is already there. install() wraps the
 * application's style, and polish() and unpolish() set and clear the opaque-paint mark that the
 * full groove fill has to live up to.
 */
#include "scrollbarstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

/// `a` with `b` laid over it at `alpha` (0..255), as one opaque colour.
QColor mixed(const QColor &a, const QColor &b, int alpha)
{
    // Adding 127 rounds to nearest instead of down: 100 and 200 at alpha 48 give 30300 / 255 =
    // 118.8, stored as 119.
    const auto blend = [alpha](int x, int y) { return (x * (255 - alpha) + y * alpha + 127) / 255; };
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

/// A one-pixel frame just inside `r`, as four solid rectangles.
void frame(QPainter *painter, const QRect &r, const QColor &color)
{
    // An empty rectangle has its right or bottom edge before its left or top, so the edge lines
    // would land outside it.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
    painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

/// A solid triangle in the middle of `r`, pointing along `direction`.
void arrow(QPainter *painter, const QRectF &r, Qt::ArrowType direction, const QColor &color)
{
    // The triangle is 2 × half across and half deep: a 16 × 16 button gives half = 4, so 8 by 4.
    // The floor of 2 keeps it visible on very small buttons.
    const qreal half = qMax(2.0, qMin(r.width(), r.height()) / 4.0);
    const QPointF c = r.center();
    QPolygonF triangle;
    switch (direction) {
    case Qt::UpArrow:
        triangle << QPointF(c.x() - half, c.y() + half / 2) << QPointF(c.x() + half, c.y() + half / 2)
                 << QPointF(c.x(), c.y() - half / 2);
        break;
    case Qt::DownArrow:
        triangle << QPointF(c.x() - half, c.y() - half / 2) << QPointF(c.x() + half, c.y() - half / 2)
                 << QPointF(c.x(), c.y() + half / 2);
        break;
    case Qt::LeftArrow:
        triangle << QPointF(c.x() + half / 2, c.y() - half) << QPointF(c.x() + half / 2, c.y() + half)
                 << QPointF(c.x() - half / 2, c.y());
        break;
    default:
        triangle << QPointF(c.x() - half / 2, c.y() - half) << QPointF(c.x() - half / 2, c.y() + half)
                 << QPointF(c.x() + half / 2, c.y());
        break;
    }
    // Restored below so that antialiasing, pen and brush do not carry over into later drawing with
    // this painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPolygon(triangle);
    painter->restore();
}

} // namespace

ScrollBarStyle::ScrollBarStyle(QStyle *base) : QProxyStyle(base) {}

void ScrollBarStyle::install()
{
    // Without this check a second call would stack one ScrollBarStyle on another.
    if (qobject_cast<ScrollBarStyle *>(QApplication::style()))
        return;
    // The base is a fresh instance made by name, because setStyle() deletes the style it replaces.
    // An unknown name yields null, which means the default style.
    QApplication::setStyle(new ScrollBarStyle(QStyleFactory::create(QApplication::style()->name())));
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    // The cast gives null when the option is not a slider's, and such a call goes to the base too.
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette &palette = bar->palette;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool rightToLeft = bar->direction == Qt::RightToLeft;
    const QColor window = palette.color(QPalette::Window);
    const QColor button = palette.color(QPalette::Button);
    const QColor outline = window.darker(140);
    const QColor track = button.darker(105);
    // An alpha of 180 is about 71 % outline over the track, so these edges are softer than the
    // thumb's full outline.
    const QColor edge = mixed(track, outline, 180);
    const QColor arrowColor = mixed(button, palette.color(QPalette::WindowText), 160);

    const auto active = [bar](SubControl sc) { return bool(bar->activeSubControls & sc); };
    const bool pressed = bar->state & State_Sunken;
    const bool hovered = bar->state & State_MouseOver;
    // Sunken and hovered are states of the whole bar, so a part changes colour only if it is also
    // the active one. Pressed is tested first and wins over hovered.
    const auto face = [&](SubControl sc) {
        if (active(sc) && pressed)
            return button.darker(110);
        if (active(sc) && hovered)
            return mixed(button, palette.color(QPalette::Highlight), 48);
        return button;
    };

    // Fills the whole bar, not just the groove between the buttons, since an opaque widget gets no
    // background painted beneath it.
    if (bar->subControls & SC_ScrollBarGroove) {
        painter->fillRect(bar->rect, track);
        if (horizontal)
            painter->fillRect(QRect(bar->rect.left(), bar->rect.top(), bar->rect.width(), 1), edge);
        else
            painter->fillRect(QRect(bar->rect.left(), bar->rect.top(), 1, bar->rect.height()), edge);
    }

    if (bar->subControls & SC_ScrollBarSlider) {
        // Asked through proxy(), so that a style wrapped around this one can still move the thumb.
        const QRect thumb = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        if (thumb.isValid()) {
            painter->fillRect(thumb, face(SC_ScrollBarSlider));
            frame(painter, thumb, outline);
        }
    }

    // In a right-to-left horizontal bar the two arrows swap direction.
    const struct
    {
        SubControl sc;
        Qt::ArrowType direction;
    } buttons[] = {
        {SC_ScrollBarSubLine, horizontal ? (rightToLeft ? Qt::RightArrow : Qt::LeftArrow) : Qt::UpArrow},
        {SC_ScrollBarAddLine, horizontal ? (rightToLeft ? Qt::LeftArrow : Qt::RightArrow) : Qt::DownArrow},
    };
    for (const auto &b : buttons) {
        if (!(bar->subControls & b.sc))
            continue;
        const QRect r = proxy()->subControlRect(CC_ScrollBar, bar, b.sc, widget);
        if (!r.isValid())
            continue;
        painter->fillRect(r, face(b.sc));
        frame(painter, r, edge);
        arrow(painter, r, b.direction, arrowColor);
    }
}

void ScrollBarStyle::polish(QWidget *widget)
{
    // The base goes first, so that its own polishing cannot undo the attribute set here.
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScrollBarStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QProxyStyle::unpolish(widget);
}
