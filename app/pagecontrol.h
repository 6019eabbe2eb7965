#pragma once

#include <QTabWidget>

/// The window's page control: a tab widget whose pane frame is a 1-pixel line in the palette's Mid
/// colour with a Light line inside it, much as Fusion draws it, but opaque.
///
/// Styles like Fusion draw the pane's frame with translucent lines, and Qt's raster engine blends a
/// translucent line that runs down most of the window in slices on its thread pool, waiting for each.
/// Those hand-offs cost more than the whole rest of the window's painting; opaque lines are written
/// straight into the backing store.
class PageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
