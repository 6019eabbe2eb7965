#pragma once

#include <QByteArray>

/// The keyboard layout for the program's own input: Russian, so that street names can be typed in
/// Cyrillic at once, and the user's own layout again as soon as the input goes to another program.
///
/// On X11 a layout is an XKB group of the whole keyboard. SwitchToRussianLayout() locks the group whose
/// layout is Russian; when the user's keymap has none and fewer than four groups, it first adds the
/// Russian layout as a further group, keeping the user's layouts, variants and options (built with
/// libxkbfile only). giveBack() locks the group that was active before; restore(), and the destructor,
/// also remove the group it added, so that the keymap is as it was. On Windows the switch loads and
/// activates the layout "00000419", which holds for the program's own input only, and the rest does
/// nothing. Elsewhere (Wayland, offscreen), or when there is no room for another group, nothing is done.
/// Needs the QGuiApplication.
class SwitchKeyboard
{
public:
    SwitchKeyboard() = default;
    ~SwitchKeyboard();
    SwitchKeyboard(const SwitchKeyboard &) = delete;
    SwitchKeyboard &operator=(const SwitchKeyboard &) = delete;

    /// Makes the Russian layout active, remembering the group that was active until now.
    void SwitchToRussianLayout();
    /// Makes the group that was active before the switch active again (the input went elsewhere).
    void giveBack();
    /// Gives the group back and removes the group the switch added, unless the keymap was changed since.
    void restore();

private:
    bool m_switched = false;
    int m_userGroup = 0;
    // The rules names of the keymap before a group was added, and those of the keymap with it.
    bool m_added = false;
    QByteArray m_rulesFile;
    QByteArray m_model;
    QByteArray m_layout;
    QByteArray m_variant;
    QByteArray m_options;
    QByteArray m_addedLayout;
};
