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
    const QRect exposed = event->rect() & QRect(QPoint(0, 0), pictureSize());
    if (exposed.isEmpty())
        return;
    // The exposed part's pixels in the picture, which has devicePixelRatio() of them per Qt pixel.
    const qreal ratio = m_picture.devicePixelRatio();
    QPainter painter(this);
    painter.drawImage(QRectF(exposed), m_picture,
                      QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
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
