#pragma once

/// Switches the keyboard to the Russian layout, so that street names can be typed in Cyrillic at once.
/// On X11 it locks the XKB group whose layout is Russian; when the user's keymap has none and fewer than
/// four groups, it first adds the Russian layout as a further group, keeping the user's layouts, variants
/// and options (built with libxkbfile only). On Windows it loads and activates the layout "00000419".
/// Elsewhere (Wayland, offscreen), or when there is no room for another group, it does nothing. The
/// layout is never switched back. Needs the QGuiApplication.
void SwitchToRussianLayout();
