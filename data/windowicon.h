#pragma once

#include <QIcon>

namespace WindowIcon {

/// The program's window icon in every size a window manager, task bar or switcher shows, from 16 to 256
/// pixels: the PNGs drawn from the SVG at build time, compiled in under :/window-icon. Null where the program
/// was built without them.
QIcon load();

} // namespace WindowIcon
