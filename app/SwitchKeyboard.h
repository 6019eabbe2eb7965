#pragma once

/// Switches the keyboard to the Russian layout, so that street names can be typed in Cyrillic at once.
/// On X11 it locks the XKB group whose layout is Russian, when the user's keymap has one; on Windows it
/// loads and activates the layout "00000419". Elsewhere (Wayland, offscreen) it does nothing. The layout
/// is never switched back. Needs the QGuiApplication.
void SwitchToRussianLayout();
