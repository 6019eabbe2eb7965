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
    /// Call DisplayChoice::prepare() first.
    CitymapApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    /// The executable's file name without its folder, cut before its first ".", the first character kept
    /// and the others in lower case.
    static QString titleFromExecutable(const QString &executablePath);

signals:
    /// The error display is about to take the pointer away (the capture is cancelled).
    void captureCancelled();
};
