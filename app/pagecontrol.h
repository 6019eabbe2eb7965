#pragma once

#include <QTabWidget>

/// The window's page control: a tab widget whose pane frame is a flat 1-pixel line in the palette's
/// Mid colour with a Light line inside it, the panels' plain frame (drawPlainRect), so that it lands
/// on the right device pixels at any scale.
class PageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
