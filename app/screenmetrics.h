#pragma once

#include <QSize>

/// The primary screen's resolution and size, in the two kinds of pixel the program counts. The window's
/// layout is in Qt's device-independent pixels, so it takes the logical resolution, which stays at 96
/// per inch under Qt's scaling whatever the scale. The stored placement is in the pixels the user has
/// (logical times the device pixel ratio), so that it changes with the scale as with the screen: a
/// frame saved at one scale is not restored at another.
///
/// Without a screen a screen at 100 % is assumed: FallbackPixelsPerInch either way, and an empty size.
namespace ScreenMetrics {

inline constexpr int FallbackPixelsPerInch = 96;

/// Logical dots per inch, rounded: what the layout scales by.
int layoutPixelsPerInch();
/// Logical dots per inch times the device pixel ratio, rounded: the resolution in device pixels.
int devicePixelsPerInch();
/// The screen's size in device pixels, the same at every scale.
QSize deviceSize();

} // namespace ScreenMetrics
