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
#include <optional>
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

/// The rules names a keymap was made from, as libxkbfile reads them from the root window.
struct KeymapNames
{
    QByteArray rulesFile;
    QByteArray model;
    QByteArray layout;
    QByteArray variant;
    QByteArray options;
};

std::optional<KeymapNames> keymapNames(Display *display)
{
    RulesNames current;
    if (!XkbRF_GetNamesProp(display, &current.rulesFile, &current.defs) || !current.rulesFile)
        return std::nullopt;
    return KeymapNames{current.rulesFile, current.defs.model, current.defs.layout, current.defs.variant,
                       current.defs.options};
}

char *orNull(QByteArray &text)
{
    return text.isEmpty() ? nullptr : text.data();
}

// Loads the keymap the rules make of `names` into the server, the way setxkbmap does, and records the
// names in _XKB_RULES_NAMES for the desktop to see.
bool loadKeymap(Display *display, KeymapNames names)
{
    XkbRF_VarDefsRec defs{};
    defs.model = orNull(names.model);
    defs.layout = orNull(names.layout);
    defs.variant = orNull(names.variant);
    defs.options = orNull(names.options);

    QByteArray rulesPath = names.rulesFile;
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
    XkbRF_SetNamesProp(display, names.rulesFile.data(), &defs);
    return true;
}

// Adds the Russian layout as a further group: the rules the keymap was made from are applied again to
// the user's layouts with "ru" appended, variants and options kept. The keymap is only replaced when it
// was plainly made from those rules (one layout per group), so a hand-compiled keymap is never lost.
// Returns the names the keymap had before.
std::optional<KeymapNames> addRussianGroup(Display *display, int groups)
{
    const std::optional<KeymapNames> current = keymapNames(display);
    if (!current || current->rulesFile.isEmpty() || current->layout.isEmpty())
        return std::nullopt;
    const int layouts = int(current->layout.count(',')) + 1;
    if (layouts != groups || layouts >= XkbNumKbdGroups)
        return std::nullopt;

    KeymapNames added = *current;
    added.layout = current->layout + ",ru";
    if (!current->variant.isEmpty()) {
        QList<QByteArray> variants = current->variant.split(',');
        while (variants.size() < layouts)
            variants.append(QByteArray());
        variants.resize(layouts);
        variants.append(QByteArray());
        added.variant = variants.join(',');
    }
    if (!loadKeymap(display, added))
        return std::nullopt;
    return current;
}
#endif

} // namespace
#endif

#ifdef CITYMAP_SWITCH_XKB
namespace {

Display *xkbDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor))
        return nullptr;
    return display;
}

int lockedGroup(Display *display)
{
    XkbStateRec state;
    return XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.locked_group : 0;
}

} // namespace
#endif

SwitchKeyboard::~SwitchKeyboard()
{
    restore();
}

void SwitchKeyboard::SwitchToRussianLayout()
{
#if defined(Q_OS_WIN)
    LoadKeyboardLayoutA("00000419", KLF_ACTIVATE);
#elif defined(CITYMAP_SWITCH_XKB)
    Display *display = xkbDisplay();
    if (!display)
        return;
    KeymapGroups groups = keymapGroups(display);
#ifdef CITYMAP_HAVE_XKBFILE
    if (groups.russian < 0 && groups.count > 0 && groups.count < XkbNumKbdGroups && !m_added) {
        if (const std::optional<KeymapNames> before = addRussianGroup(display, groups.count)) {
            m_added = true;
            m_rulesFile = before->rulesFile;
            m_model = before->model;
            m_layout = before->layout;
            m_variant = before->variant;
            m_options = before->options;
            m_addedLayout = before->layout + ",ru";
            groups = keymapGroups(display);
        }
    }
#endif
    if (groups.russian < 0)
        return;
    if (!m_switched)
        m_userGroup = lockedGroup(display);
    m_switched = true;
    // Sent now; nothing here needs to wait for it.
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(groups.russian));
    XFlush(display);
#endif
}

void SwitchKeyboard::giveBack()
{
#ifdef CITYMAP_SWITCH_XKB
    if (!m_switched)
        return;
    m_switched = false;
    if (Display *display = xkbDisplay()) {
        XkbLockGroup(display, XkbUseCoreKbd, unsigned(m_userGroup));
        XFlush(display);
    }
#endif
}

void SwitchKeyboard::restore()
{
    giveBack();
#if defined(CITYMAP_SWITCH_XKB) && defined(CITYMAP_HAVE_XKBFILE)
    if (!m_added)
        return;
    m_added = false;
    Display *display = xkbDisplay();
    if (!display)
        return;
    // A keymap the user loaded meanwhile is theirs: only the one made here is taken back.
    const std::optional<KeymapNames> now = keymapNames(display);
    if (!now || now->layout != m_addedLayout)
        return;
    loadKeymap(display, KeymapNames{m_rulesFile, m_model, m_layout, m_variant, m_options});
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(m_userGroup));
    // At exit the connection may close next: the server has it all before.
    XSync(display, False);
#endif
}
