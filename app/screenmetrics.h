#pragma once

#include <QSize>

/// The primary screen's resolution and size. Qt's automatic high-DPI scaling is off, so Qt's pixels are
/// the screen's own and the logical resolution is the desktop's (Xft.dpi): the layout scales by it with
/// its text-height rule. A scale the user sets explicitly (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS)
/// makes Qt's pixels larger than the device's by the device pixel ratio; the stored placement is in
/// device pixels whatever that ratio, so that a frame saved at one scale is not restored at another.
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
/// Device pixels per Qt pixel: 1 unless the user set a scale, or the compositor's output scale on Wayland.
qreal pixelRatio();
/// Device pixels per Qt pixel that the window system asks for itself, as a Wayland compositor does at
/// an output scale (Qt's own scaling being off): what sheets and the window's outer size are divided by
/// to stay in device pixels. 1 on X, where only a scale the user set makes Qt's pixels larger.
qreal nativePixelRatio();
/// Whether the window system tells the program where its window is and lets it place it (not Wayland).
bool reportsWindowPosition();

} // namespace ScreenMetrics
