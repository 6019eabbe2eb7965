#pragma once

#include <QApplication>

/// The application object: it runs the event loop, and an error that reaches it from a handler ends
/// that handler and goes to the ErrorDisplay; the program goes on. Its name, the title of every error
/// box, comes from the executable file's own name, and Qt's own texts are shown in Russian. It installs
/// the application-wide style (StopIconStyle over ScrollBarStyle) and the caption panels' screen-reader
/// interface (CaptionAccessible).
class CitymapApplication : public QApplication
{
    Q_OBJECT
public:
    /// Call prepareDisplay() first.
    CitymapApplication(int &argc, char **argv);

    /// Readies the environment for the application object, before it exists: Qt's automatic high-DPI
    /// scaling off (the window scales its layout by its own text-height rule and draws sheets in device
    /// pixels; a scale set through QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS still applies), and the
    /// window system chosen unless QT_QPA_PLATFORM names one: X whenever an X display is there (the
    /// keyboard layout and the window's place work only there), else Wayland. Returns false when
    /// neither display is there and no platform is named.
    static bool prepareDisplay();
    /// The line that says why no window can be shown.
    static constexpr const char *NoDisplayMessage =
        "citymap: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set";

    bool notify(QObject *receiver, QEvent *event) override;

    /// The executable's file name without its folder, cut before its first ".", the first character kept
    /// and the others in lower case.
    static QString titleFromExecutable(const QString &executablePath);

signals:
    /// The error display is about to take the pointer away (the capture is cancelled).
    void captureCancelled();
};
