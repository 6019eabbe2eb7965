#include "framefit.h"

#include <QWindow>

namespace {

constexpr int MaxFrameCorrections = 3;

} // namespace

FrameFit::FrameFit(QWidget *window) : m_window(window) {}

void FrameFit::start(const QRect &frame)
{
    if (!m_window)
        return;
    const QMargins margins = knownMargins(m_window);
    m_window->move(frame.topLeft());
    m_window->resize(frame.size().shrunkBy(margins));
    m_pendingFrame = margins.isNull() ? frame : QRect();
    m_corrections = 0;
}

void FrameFit::frameChanged()
{
    if (!m_window || m_pendingFrame.isNull() || m_correcting)
        return;
    const QMargins margins = knownMargins(m_window);
    if (margins.isNull())
        return;
    const QRect frame = m_pendingFrame;
    // A window manager may still be busy with the window (mapping, leaving the maximised state) and
    // undo a request; ask again, a few times, until the frame is where it belongs.
    if (m_window->frameGeometry() == frame || ++m_corrections > MaxFrameCorrections) {
        m_pendingFrame = QRect();
        return;
    }
    m_correcting = true;
    // Given as the client area's place: the window system puts the client there and the frame around
    // it, whatever gravity the window was created with.
    m_window->setGeometry(
        QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), frame.size().shrunkBy(margins)));
    m_correcting = false;
}

QMargins FrameFit::knownMargins(const QWidget *window)
{
    // Asking the window itself also brings the platform's own copy up to date, which it uses to turn a
    // frame position into a client position.
    QMargins margins;
    if (const QWindow *handle = window->windowHandle(); handle && handle->handle()) {
        margins = handle->frameMargins();
    } else {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        margins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    // Without a window manager, X11 reports as "margins" the difference between the window's size on the
    // server and the size Qt has yet to hear of, after someone else resized it: no frame starts at the
    // client's own top left corner, and none is negative.
    const bool framed = margins.left() > 0 || margins.top() > 0;
    const bool negative =
        margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0;
    return framed && !negative ? margins : QMargins();
}
