#include "imagewidget.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

ImageWidget::ImageWidget(QWidget *parent) : QWidget(parent)
{
    resize(0, 0);
}

void ImageWidget::setPicture(const QImage &picture)
{
    m_picture = picture;
    if (m_picture.width() > 0 && m_picture.height() > 0) {
        resize(m_picture.size());
        // Qt holds a hidden widget's resize event back until it is shown; deliver it now, as showing
        // would, so that a scroll area around the picture updates its ranges at once.
        if (testAttribute(Qt::WA_PendingResizeEvent)) {
            setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resized(size(), QSize());
            QCoreApplication::sendEvent(this, &resized);
        }
    }
    updateOpaque();
    update();
}

void ImageWidget::clearPicture()
{
    m_picture = QImage();
    updateOpaque();
    update();
}

void ImageWidget::paintEvent(QPaintEvent *event)
{
    // Rectangle by rectangle, each drawn from a view of its part of the picture: after a scroll in
    // both directions the exposed region is two thin strips, not their bounding rectangle. An RGB32
    // picture is drawn as what its bytes also are, premultiplied ARGB32 with every alpha 0xFF, the
    // format of the X backing store: copied straight in instead of converted row by row in slices
    // on the raster engine's thread pool.
    QPainter painter(this);
    const bool opaque32 = m_picture.format() == QImage::Format_RGB32;
    if (opaque32)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &rect : event->region()) {
        const QRect exposed = rect & m_picture.rect();
        if (exposed.isEmpty())
            continue;
        if (!opaque32) {
            painter.drawImage(exposed.topLeft(), m_picture, exposed);
            continue;
        }
        // A clip of just this rectangle: through the whole region's clip the engine would not blit.
        painter.setClipRect(exposed);
        const QImage part(m_picture.constScanLine(exposed.top()) + exposed.left() * 4, exposed.width(),
                          exposed.height(), m_picture.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(exposed.topLeft(), part);
    }
}

void ImageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOpaque();
}

// While the picture covers the whole widget Qt need not fill the background under it first.
void ImageWidget::updateOpaque()
{
    const bool covers = !m_picture.isNull() && !m_picture.hasAlphaChannel() && m_picture.width() >= width() &&
                        m_picture.height() >= height();
    setAttribute(Qt::WA_OpaquePaintEvent, covers);
}
