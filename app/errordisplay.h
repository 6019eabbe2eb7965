#pragma once

#include <QString>

#include <functional>

/// The program's error display: an error thrown by a handler ends that handler and is shown here in a
/// modal box, and the program goes on. The application object shows what reaches its event loop; the
/// window wraps its handlers in guarded().
class ErrorDisplay
{
public:
    /// Shows the error: pointer capture cancelled first (CitymapApplication::captureCancelled), the
    /// full-stop rule applied, a stop icon, one OK button, the application title as caption.
    static void showError(const QString &message);
    /// Shows the exception being handled (call from a catch block).
    static void showCurrentException();

    /// Runs `handler`; an error it throws is shown and does not travel on.
    static void guarded(const std::function<void()> &handler);

    /// The message with a full stop appended unless it is empty or ends in a character whose code is not
    /// above that of ".".
    static QString withFullStop(const QString &message);
};
