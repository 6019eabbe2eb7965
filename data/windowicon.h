#pragma once

#include <QIcon>

namespace WindowIcon {

/// The program's window icon in every size a window manager, task bar or switcher shows, from 16 to 256
/// pixels, drawn at build time as raw premultiplied pixels (:/icons/citymap-<size>.argb): a PNG would
/// send Qt's image reader through every image-format plugin at start-up. Null where the program was
/// built without them.
QIcon load();

} // namespace WindowIcon
