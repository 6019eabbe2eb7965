/*
 * Chooses its means when compiled: one Win32 call, an XKB path for X11 builds, or an empty body.
 * The XKB path finds the group's index by name, then locks that index; if the display, the
 * extension or the group is lacking, it returns and leaves the layout as it was.
 */
#include "SwitchKeyboard.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(CITYMAP_HAVE_XKB) && QT_CONFIG(xcb)
#define CITYMAP_SWITCH_XKB
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

#ifdef CITYMAP_SWITCH_XKB
namespace {

// The group of the core keyboard's keymap whose name, as the layout files give it ("Russian",
// "Russian (phonetic)"), says it is Russian; -1 when there is none.
int russianGroup(Display *display)
{
    XkbDescPtr keymap = XkbAllocKeyboard();
    if (!keymap)
        return -1;
    int group = -1;
    // Both requests fill the same description: the controls hold the number of groups, the names
    // hold their atoms. If either fails, the result stays -1.
    if (XkbGetControls(display, XkbGroupsWrapMask, keymap) == Success &&
        XkbGetNames(display, XkbGroupNamesMask, keymap) == Success && keymap->ctrls && keymap->names) {
        const int groups = qMin(int(keymap->ctrls->num_groups), XkbNumKbdGroups);
        for (int i = 0; i < groups && group < 0; ++i) {
            const Atom atom = keymap->names->groups[i];
            if (atom == None)
                continue;
            if (char *name = XGetAtomName(display, atom)) {
                if (QByteArray(name).toLower().startsWith("russian"))
                    group = i;
                XFree(name);
            }
        }
    }
    XkbFreeKeyboard(keymap, 0, True);
    return group;
}

} // namespace
#endif

void SwitchToRussianLayout()
{
#if defined(Q_OS_WIN)
    LoadKeyboardLayoutA("00000419", KLF_ACTIVATE);
#elif defined(CITYMAP_SWITCH_XKB)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor))
        return;
    const int group = russianGroup(display);
    if (group < 0)
        return;
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    // Xlib buffers requests; the round trip makes the server handle the lock before the function
    // returns.
    XSync(display, False);
#endif
}
