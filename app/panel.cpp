#include "panel.h"

#include <QPainter>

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
    const int m = (m_outer != Bevel::None ? 1 : 0) + m_borderWidth + (m_inner != Bevel::None ? 1 : 0);
    setContentsMargins(m, m, m, m);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto drawBevel = [&](QRect r, Bevel bevel) {
        if (bevel == Bevel::None)
            return;
        const QColor topLeft = palette().color(bevel == Bevel::Raised ? QPalette::Light : QPalette::Dark);
        const QColor bottomRight = palette().color(bevel == Bevel::Raised ? QPalette::Dark : QPalette::Light);
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    QRect r = rect();
    drawBevel(r, m_outer);
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    drawBevel(r, m_inner);
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}
