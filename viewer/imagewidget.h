#pragma once

#include <QImage>
#include <QWidget>

/// The map image: shows one picture 1:1 with its top-left corner at the widget's origin, and the
/// background wherever the picture does not reach. Mouse events are left alone and pass on to the
/// parent, or to an event filter the window installs.
class ImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ImageWidget(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    /// Shows `picture`; when both its sides are greater than 0 the widget takes exactly its size,
    /// keeping its position. A picture with a device pixel ratio is drawn at that ratio, each of its
    /// pixels one device pixel, and the widget takes its size in Qt's pixels (rounded up).
    void setPicture(const QImage &picture);
    /// Drops the picture; the widget keeps its size and shows the background.
    void clearPicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateOpaque();
    QSize pictureSize() const;

    QImage m_picture;
};
