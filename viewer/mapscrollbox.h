#pragma once

#include <QScrollArea>

/// A scroll box for a widget that keeps its own size, such as the map image: the widget sits at the
/// top left, the bars step 8 pixels per arrow and one visible extent per page and scroll live while a
/// thumb is dragged, and the mouse wheel scrolls nothing. When the widget changes size the bars, their
/// ranges and the visible area are brought up to date at once, shown or not (Qt would show or hide the
/// bars only later), so positions set right afterwards clamp to the final limits.
class MapScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int ArrowStep = 8;

    explicit MapScrollBox(QWidget *parent = nullptr);

    /// The inner area the widget is seen through: the box without its frame and without the scroll
    /// bars that are showing.
    QSize visibleArea() const { return viewport()->size(); }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layOutNow();
};
