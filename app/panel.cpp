#include "panel.h"

#include <QPainter>
#include <QPicture>
#include <QtMath>
#include <qdrawutil.h>

namespace {

/// Runs `draw`, Qt's drawing of a frame along a rectangle's edges with lines of a width, for `r` on
/// `painter`'s device. Scaled, Qt draws a frame in whole device pixels, but rounds its corner and
/// its size apart, from the widget's own origin, which the widget's place in the window can put
/// between two device pixels: the far lines then fall one pixel beyond the near ones' count, onto
/// the next frame in or outside the widget. So the frame is drawn for the device pixels that Qt
/// fills for `r`, at 1:1 on a recording (where Qt scales nothing), and played back in the device's
/// own pixels.
template <typename Draw> void inDevicePixels(QPainter &painter, const QRect &r, Draw &&draw)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == qRound(toDevice.dx()) &&
        toDevice.dy() == qRound(toDevice.dy())) {
        draw(painter, r, 1);
        return;
    }
    const QRectF area = toDevice.mapRect(QRectF(r));
    const auto pixel = [](qreal edge) { return qFloor(edge + 0.5); };
    const QRect device(QPoint(pixel(area.left()), pixel(area.top())),
                       QPoint(pixel(area.right()) - 1, pixel(area.bottom()) - 1));
    QPicture frame;
    {
        QPainter recording(&frame);
        // A line gets the whole device pixels of the one logical pixel the layout leaves it, so the
        // next line in and the children beyond never cover part of it.
        draw(recording, device, qMax(1, qFloor(toDevice.m11())));
    }
    painter.save();
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    painter.drawPicture(0, 0, frame);
    painter.restore();
}

} // namespace

void drawShadePanel(QPainter &painter, const QRect &r, const QPalette &palette, bool sunken)
{
    inDevicePixels(painter, r, [&](QPainter &p, const QRect &device, int line) {
        qDrawShadePanel(&p, device, palette, sunken, line);
    });
}

void drawPlainRect(QPainter &painter, const QRect &r, const QColor &color)
{
    inDevicePixels(painter, r, [&](QPainter &p, const QRect &device, int line) {
        qDrawPlainRect(&p, device, color, line);
    });
}

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    updateMargins();
}

void Panel::setBevels(Bevel outer, Bevel inner, int borderWidth)
{
    m_outer = outer;
    m_inner = inner;
    m_borderWidth = borderWidth;
    updateMargins();
    update();
}

void Panel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void Panel::updateMargins()
{
    // Two bevels around a border of 3 give 1 + 3 + 1 = 5 on each side.
    const int m = (m_outer != Bevel::None ? 1 : 0) + m_borderWidth + (m_inner != Bevel::None ? 1 : 0);
    setContentsMargins(m, m, m, m);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto bevel = [&](const QRect &r, Bevel kind) {
        if (kind == Bevel::None)
            return;
        drawShadePanel(painter, r, palette(), kind == Bevel::Lowered);
    };
    QRect r = rect();
    bevel(r, m_outer);
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    bevel(r, m_inner);
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}
