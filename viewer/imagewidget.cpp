#include "imagewidget.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>

ImageWidget::ImageWidget(QWidget *parent) : QWidget(parent)
{
    resize(0, 0);
}

void ImageWidget::setPicture(const QImage &picture)
{
    m_picture = picture;
    if (m_picture.width() > 0 && m_picture.height() > 0) {
        resize(pictureSize());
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
    const qreal ratio = m_picture.devicePixelRatio();
    for (const QRect &rect : event->region()) {
        const QRect exposed = rect & QRect(QPoint(0, 0), pictureSize());
        if (exposed.isEmpty())
            continue;
        // The exposed rectangle's pixels in the picture, which has `ratio` of them per Qt pixel.
        const QRect source =
            ratio == 1 ? exposed
                       : QRect(QPoint(qFloor(exposed.left() * ratio), qFloor(exposed.top() * ratio)),
                               QPoint(qCeil((exposed.right() + 1) * ratio) - 1,
                                      qCeil((exposed.bottom() + 1) * ratio) - 1)) &
                             m_picture.rect();
        if (!opaque32) {
            painter.drawImage(QRectF(source.topLeft() / ratio, source.size() / ratio), m_picture, source);
            continue;
        }
        // A clip of just this rectangle: through the whole region's clip the engine would not blit.
        painter.setClipRect(exposed);
        QImage part(m_picture.constScanLine(source.top()) + source.left() * 4, source.width(),
                    source.height(), m_picture.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        part.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(source.topLeft()) / ratio, part);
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
    const bool covers = !m_picture.isNull() && !m_picture.hasAlphaChannel() &&
                        m_picture.deviceIndependentSize().width() >= width() &&
                        m_picture.deviceIndependentSize().height() >= height();
    setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

QSize ImageWidget::pictureSize() const
{
    const QSizeF size = m_picture.deviceIndependentSize();
    return QSize(qCeil(size.width()), qCeil(size.height()));
}
