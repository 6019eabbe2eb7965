#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

/// Brings a top-level window's outer frame to a wanted rectangle. Qt positions a top-level window by
/// its frame (move()) but sizes it by its client area (resize()), and the frame's margins are only known
/// once a window manager has framed the mapped window. So start() moves the frame to the wanted place
/// and sizes the client as large as the wanted frame, less whatever margins are known already;
/// frameChanged(), called whenever the window shows, moves or resizes in its normal state, takes off the
/// margins once they appear. Without a window manager (bare Xvfb, offscreen) frame and client are one
/// and nothing more happens.
class FrameFit
{
public:
    explicit FrameFit(QWidget *window);

    void start(const QRect &frame);
    void frameChanged();

    /// The margins the window's frame adds to its client area, as far as they are known (else null).
    static QMargins knownMargins(const QWidget *window);

private:
    QPointer<QWidget> m_window;
    // The frame start() asked for, until the frame's margins are known and taken off its client size.
    QRect m_pendingFrame;
    int m_corrections = 0;
    bool m_correcting = false;
};
