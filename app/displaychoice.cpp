/*
 * Finds out which display server can be reached and records the choice in QT_QPA_PLATFORM. Because
 * Qt reads these variables while the application object is built, prepare() has to run before
 * that. It tries X first and Wayland second, and leaves one line of explanation in m_message when
 * neither answers.
 */
#include "displaychoice.h"

#include <QtGlobal>

#include <cstring>

#ifdef CITYMAP_HAVE_XLIB
#include <X11/Xlib.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

bool DisplayChoice::xServerAnswers(const QByteArray &display)
{
    if (display.isEmpty())
        return false;
#ifdef CITYMAP_HAVE_XLIB
    Display *connection = XOpenDisplay(display.constData());
    if (!connection)
        return false;
    XCloseDisplay(connection);
    return true;
#else
    // Without Xlib no connection can be tried, so a non-empty name is enough.
    return true;
#endif
}

bool DisplayChoice::compositorAnswers(const QByteArray &display, const QByteArray &runtimeDir)
{
    if (display.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    // Where libwayland-client looks: an absolute name as it is, else the name in the runtime folder.
    QByteArray path = display;
    if (!path.startsWith('/')) {
        if (runtimeDir.isEmpty())
            return false;
        path = runtimeDir + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a closing zero, which the zeroed structure supplies: with the
    // 108 bytes of Linux, 107 characters fit and 108 are refused.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only the success of the connection counts; nothing is sent, and the socket is closed at
    // once.
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
#else
    Q_UNUSED(runtimeDir);
    return true;
#endif
}

bool DisplayChoice::prepare()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    m_message.clear();
    // A platform already named in the environment is kept, and no display is tried.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    const QByteArray x = qgetenv("DISPLAY");
    if (xServerAnswers(x)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // A compositor that hands its clients a connected socket already answered.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET") ||
        compositorAnswers(wayland, qgetenv("XDG_RUNTIME_DIR"))) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    const QByteArray prefix = "citymap: no display to show the window on: ";
    if (x.isEmpty() && wayland.isEmpty()) {
        m_message = prefix + "DISPLAY and WAYLAND_DISPLAY are not set";
        return false;
    }
    const QByteArray xPart = x.isEmpty() ? "DISPLAY is not set" : "no X server answers at DISPLAY " + x;
    const QByteArray waylandPart = wayland.isEmpty()
                                       ? "WAYLAND_DISPLAY is not set"
                                       : "no Wayland compositor answers at WAYLAND_DISPLAY " + wayland;
    m_message = prefix + xPart + ", " + waylandPart;
    return false;
}
