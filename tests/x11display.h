#pragma once

#include <QGuiApplication>

#include <X11/Xlib.h>
#ifdef CITYMAP_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

/// The X server this test's application talks to, or null when it runs on another platform.
inline Display *x11Display()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

#ifdef CITYMAP_HAVE_XTEST
/// Whether the X server takes keys pressed as if on the keyboard (its XTest extension).
inline bool hasXTest(Display *display)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}
#endif
