/*
 * Draws bevels as solid fills and builds a panel from them, working inwards from the outer bevel
 * over the border to the inner bevel and the caption. The bevel kinds and the border width decide
 * both the contents margins and the painted rectangles, so updateMargins() and paintEvent() must
 * count the same pixels. The setters store the new state and schedule a repaint.
 */
#include "panel.h"

#include <QPainter>

void drawBevel(QPainter &painter, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    // The pixels that lines of a 1-pixel pen cover: at 100 % the edge pixels themselves; scaled, Qt
    // centres the pen's band on the line's coordinates, so it straddles the edge pixels' top-left.
    const qreal o = painter.device()->devicePixelRatioF() == 1 ? 0 : 0.5;
    // With left 0 and width 10, right() is 9: the right line covers 9 to 10 unscaled, 8.5 to 9.5
    // otherwise.
    const qreal left = r.left() - o, top = r.top() - o, right = r.right() - o, bottom = r.bottom() - o;
    painter.fillRect(QRectF(left, top, r.width(), 1), topLeft);
    painter.fillRect(QRectF(left, top, 1, r.height()), topLeft);
    // Filled last, so these two lines also colour the top-right and bottom-left corners.
    painter.fillRect(QRectF(left, bottom, r.width(), 1), bottomRight);
    painter.fillRect(QRectF(right, top, 1, r.height()), bottomRight);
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
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        kind == Bevel::Raised ? drawBevel(painter, r, light, dark) : drawBevel(painter, r, dark, light);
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
