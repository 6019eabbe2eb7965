#pragma once

#include <QApplication>

#include <exception>
#include <functional>

/// The application object: besides running the event loop it is the program's error display. Any
/// error thrown by a handler ends that handler and is shown here in a modal box; the program goes on.
/// Its name, the title of every error box, comes from the executable file's own name, and Qt's own
/// texts are shown in Russian. It installs the application-wide style.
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

    /// Shows the error the way the error display does: pointer capture cancelled first, the full-stop
    /// rule applied, a stop icon, one OK button, the application title as caption.
    static void showError(const QString &message);
    /// Shows the exception being handled (call from a catch block).
    static void showCurrentException();

    /// Runs `handler`; an error it throws is shown and does not travel on.
    static void guarded(const std::function<void()> &handler);

    /// The message with a full stop appended unless it is empty or ends in a character whose code is not
    /// above that of ".".
    static QString withFullStop(const QString &message);
    /// The executable's file name without its folder, cut before its first ".", the first character kept
    /// and the others in lower case.
    static QString titleFromExecutable(const QString &executablePath);
    /// The path of the running executable file, as the bytes the file system holds.
    static QByteArray executableFile();
    /// A file name's bytes as text: UTF-8 when they are UTF-8, else Windows-1251.
    static QString decodeFileName(const QByteArray &name);

signals:
    /// The error display is about to take the pointer away (the capture is cancelled).
    void captureCancelled();
};
