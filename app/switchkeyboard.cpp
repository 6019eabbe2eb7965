#include "switchkeyboard.h"

#include <QByteArray>
#include <QGuiApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(CITYMAP_HAVE_XKB) && QT_CONFIG(xcb)
#define CITYMAP_SWITCH_XKB
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#ifdef CITYMAP_HAVE_XKBFILE
#include <QList>
#include <X11/extensions/XKBrules.h>
#include <cstdlib>
#endif
#endif

#ifdef CITYMAP_SWITCH_XKB
namespace {

/// The core keyboard's groups as far as they matter here: how many there are and which is Russian.
struct KeymapGroups
{
    int count = 0;
    int russian = -1;
};

// The groups are those the keymap names, and a group is Russian when its name, as the layout files give
// it ("Russian", "Russian (phonetic)"), says so. This runs before the first frame, and each wait for
// the X server costs more than all the rest: so one request for the groups' names and one for their
// texts.
KeymapGroups keymapGroups(Display *display)
{
    KeymapGroups result;
    XkbDescPtr keymap = XkbAllocKeyboard();
    if (!keymap)
        return result;
    if (XkbGetNames(display, XkbGroupNamesMask, keymap) == Success && keymap->names) {
        Atom atoms[XkbNumKbdGroups];
        while (result.count < XkbNumKbdGroups && keymap->names->groups[result.count] != None) {
            atoms[result.count] = keymap->names->groups[result.count];
            ++result.count;
        }
        char *names[XkbNumKbdGroups] = {};
        if (result.count > 0 && XGetAtomNames(display, atoms, result.count, names)) {
            for (int i = 0; i < result.count; ++i) {
                if (result.russian < 0 && names[i] && QByteArray(names[i]).toLower().startsWith("russian"))
                    result.russian = i;
                if (names[i])
                    XFree(names[i]);
            }
        }
    }
    XkbFreeKeyboard(keymap, 0, True);
    return result;
}

#ifdef CITYMAP_HAVE_XKBFILE
// Where the rules files are looked up when the server names one without a folder, as setxkbmap does.
constexpr char XkbBase[] = "/usr/share/X11/xkb";

/// The strings libxkbfile hands out with malloc, freed when this goes.
struct RulesNames
{
    char *rulesFile = nullptr;
    XkbRF_VarDefsRec defs{};

    ~RulesNames()
    {
        std::free(rulesFile);
        std::free(defs.model);
        std::free(defs.layout);
        std::free(defs.variant);
        std::free(defs.options);
    }
};

/// The keymap's component names as the rules give them, also malloc'ed by libxkbfile.
struct Components
{
    XkbComponentNamesRec names{};

    ~Components()
    {
        for (char *name :
             {names.keymap, names.keycodes, names.types, names.compat, names.symbols, names.geometry})
            std::free(name);
    }
};

// Adds the Russian layout as a further group, the way setxkbmap loads a layout list: the rules the
// keymap was made from are applied again to the user's layouts with "ru" appended, variants and options
// kept, and the result is loaded into the server and recorded in _XKB_RULES_NAMES for the desktop to see.
// The keymap is only replaced when it was plainly made from those rules (one layout per group), so a
// hand-compiled keymap is never lost.
bool addRussianGroup(Display *display, int groups)
{
    RulesNames current;
    if (!XkbRF_GetNamesProp(display, &current.rulesFile, &current.defs) || !current.rulesFile ||
        !*current.rulesFile || !current.defs.layout || !*current.defs.layout)
        return false;
    const QByteArray layout(current.defs.layout);
    const int layouts = int(layout.count(',')) + 1;
    if (layouts != groups || layouts >= XkbNumKbdGroups)
        return false;

    QByteArray newLayout = layout + ",ru";
    QByteArray newVariant;
    if (current.defs.variant && *current.defs.variant) {
        QList<QByteArray> variants = QByteArray(current.defs.variant).split(',');
        while (variants.size() < layouts)
            variants.append(QByteArray());
        variants.resize(layouts);
        variants.append(QByteArray());
        newVariant = variants.join(',');
    }
    XkbRF_VarDefsRec defs{};
    defs.model = current.defs.model;
    defs.layout = newLayout.data();
    defs.variant = newVariant.isEmpty() ? nullptr : newVariant.data();
    defs.options = current.defs.options;

    QByteArray rulesPath(current.rulesFile);
    if (!rulesPath.startsWith('/'))
        rulesPath = QByteArray(XkbBase) + "/rules/" + rulesPath;
    char locale[] = "C";
    XkbRF_RulesPtr rules = XkbRF_Load(rulesPath.data(), locale, False, True);
    if (!rules)
        return false;
    Components components;
    const bool resolved = XkbRF_GetComponents(rules, &defs, &components.names);
    XkbRF_Free(rules, True);
    if (!resolved || !components.names.symbols)
        return false;

    XkbDescPtr keymap =
        XkbGetKeyboardByName(display, XkbUseCoreKbd, &components.names, XkbGBN_AllComponentsMask,
                             XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask, True);
    if (!keymap)
        return false;
    XkbFreeKeyboard(keymap, XkbAllComponentsMask, True);
    XkbRF_SetNamesProp(display, current.rulesFile, &defs);
    return true;
}
#endif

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
    KeymapGroups groups = keymapGroups(display);
#ifdef CITYMAP_HAVE_XKBFILE
    if (groups.russian < 0 && groups.count > 0 && groups.count < XkbNumKbdGroups &&
        addRussianGroup(display, groups.count))
        groups = keymapGroups(display);
#endif
    if (groups.russian < 0)
        return;
    // Sent now; nothing here needs to wait for it.
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(groups.russian));
    XFlush(display);
#endif
}
