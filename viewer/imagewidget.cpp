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
    const QRect exposed = event->rect() & m_picture.rect();
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), m_picture, exposed);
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
