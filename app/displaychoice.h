#pragma once

#include <QByteArray>

/// The window system the program shows its window on, chosen before the application object exists, so
/// that Qt never aborts for a display that is not there. Qt's automatic high-DPI scaling is turned off
/// (the window scales its layout by its own text-height rule and draws sheets in device pixels; a scale
/// set through QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS still applies). Unless QT_QPA_PLATFORM names
/// a platform, X is taken when an X server answers at DISPLAY (the keyboard layout and the window's
/// place work only there), else Wayland when a compositor answers at WAYLAND_DISPLAY; each is tried
/// once, by connecting to it.
class DisplayChoice
{
public:
    /// Readies the environment; false, with message() saying why, when no display answers.
    bool prepare();
    /// The one line that says why no window can be shown.
    QByteArray message() const { return m_message; }

    /// Whether an X server takes a connection at `display` (a DISPLAY value).
    static bool xServerAnswers(const QByteArray &display);
    /// Whether a Wayland compositor listens at `display` (a WAYLAND_DISPLAY value: a socket's name in
    /// `runtimeDir`, or its absolute path).
    static bool compositorAnswers(const QByteArray &display, const QByteArray &runtimeDir);

private:
    QByteArray m_message;
};
