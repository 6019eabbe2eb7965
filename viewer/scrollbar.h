#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

/// A scroll bar that works out its size hint once and keeps it until its style, font or screen
/// changes. A scroll area asks each of its bars for the hint several times whenever it lays itself
/// out, and the street grid and its headers do that at every keystroke; each time Qt builds the
/// bar's style option and asks the style for the bar's metrics again.
class ScrollBar : public QScrollBar
{
public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    /// Gives `area` a ScrollBar in each direction in place of the bars it has. The swap costs as much
    /// as some fifty size hints, so it pays only where an area lays itself out again and again.
    static void useIn(QAbstractScrollArea *area);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    mutable QSize m_sizeHint;
};
