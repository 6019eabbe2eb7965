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
    /// Call DisplayChoice::prepare() first.
    CitymapApplication(int &argc, char **argv);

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
