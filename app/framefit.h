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
/// margins once they appear. The fitting corrects only the first placement of the window by the platform
/// or the window manager: it ends when the window is first exposed (exposed()), with one last correction
/// if the frame is still off. A later move or resize, by the user or the window manager, is never
/// undone. Without a window manager (bare Xvfb) frame and client are one and nothing more happens.
///
/// A frame larger than the available area of its screen is shrunk to that area and moved into it.
class FrameFit
{
public:
    explicit FrameFit(QWidget *window);

    /// Returns the frame it brings the window to.
    QRect start(const QRect &frame);
    void frameChanged();
    /// To be called when the window is exposed.
    void exposed();

    /// `frame` shrunk to `area` where it is larger, and then moved just far enough into `area` in each
    /// direction in which it was shrunk.
    static QRect shrunkInto(const QRect &frame, const QRect &area);

    /// The margins the window's frame adds to its client area, as far as they are known (else null).
    static QMargins knownMargins(const QWidget *window);

private:
    QPointer<QWidget> m_window;
    // The frame start() asked for, until the frame's margins are known and taken off its client size.
    QRect m_pendingFrame;
    int m_earlyCorrections = 0;
    bool m_correcting = false;

    bool correct();
    void settle();
};
