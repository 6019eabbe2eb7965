#include "framefit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int MaxEarlyCorrections = 3;

} // namespace

FrameFit::FrameFit(QWidget *window) : m_window(window) {}

QRect FrameFit::start(const QRect &frame)
{
    if (!m_window)
        return frame;
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect fitted = screen ? shrunkInto(frame, screen->availableGeometry()) : frame;
    const QMargins margins = knownMargins(m_window);
    m_window->move(fitted.topLeft());
    m_window->resize(fitted.size().shrunkBy(margins));
    m_pendingFrame = margins.isNull() ? fitted : QRect();
    m_earlyCorrections = 0;
    return fitted;
}

QRect FrameFit::shrunkInto(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (fitted.width() < frame.width())
        fitted.moveLeft(qBound(area.left(), fitted.left(), area.right() + 1 - fitted.width()));
    if (fitted.height() < frame.height())
        fitted.moveTop(qBound(area.top(), fitted.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

void FrameFit::frameChanged()
{
    if (!m_window || m_pendingFrame.isNull() || m_correcting)
        return;
    const QWindow *handle = m_window->windowHandle();
    const bool exposed = handle && handle->isExposed();
    // Until the window is on the screen, the platform or the window manager is still placing it and may
    // undo a request: the frame is corrected as often as it is misplaced (a few times at most).
    if (!exposed && m_earlyCorrections < MaxEarlyCorrections) {
        if (correct())
            ++m_earlyCorrections;
        return;
    }
    if (exposed)
        settle();
}

void FrameFit::exposed()
{
    if (m_window && !m_pendingFrame.isNull())
        settle();
}

void FrameFit::settle()
{
    // The window is on the screen: its first placement is corrected once more if need be, and whatever
    // moves the frame after that is left alone.
    correct();
    m_pendingFrame = QRect();
}

bool FrameFit::correct()
{
    const QMargins margins = knownMargins(m_window);
    const QRect frame = m_pendingFrame;
    if (margins.isNull() || m_window->frameGeometry() == frame)
        return false;
    m_correcting = true;
    // The frame's place as the frame's, which the platform turns into the client's by the margins it
    // now knows; a client place would be kept from going off the screen on some platforms.
    m_window->move(frame.topLeft());
    m_window->resize(frame.size().shrunkBy(margins));
    m_correcting = false;
    return true;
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
