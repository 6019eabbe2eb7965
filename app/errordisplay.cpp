/*
 * Turns exceptions into message boxes: guarded() and other catch blocks call
 * showCurrentException(), which picks the text and passes it to showError().
 */
#include "errordisplay.h"

#include "citymapapplication.h"
#include "citymaperror.h"

#include <QMessageBox>
#include <QWidget>

#include <exception>
#include <new>

void ErrorDisplay::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

void ErrorDisplay::showCurrentException()
{
    try {
        // Rethrowing recovers the exception's type, and without an active exception it would end
        // the program. std::bad_alloc has to be caught before its base std::exception.
        throw;
    } catch (const CitymapError &error) {
        showError(error.message());
    } catch (const std::bad_alloc &) {
        showError(QStringLiteral("Недостаточно памяти"));
    } catch (const std::exception &error) {
        showError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(QStringLiteral("Неизвестная ошибка"));
    }
}

void ErrorDisplay::showError(const QString &message)
{
    // A widget still holding the mouse would keep clicks from the box.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (auto *app = qobject_cast<CitymapApplication *>(QCoreApplication::instance()))
        emit app->captureCancelled();

    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), withFullStop(message),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString ErrorDisplay::withFullStop(const QString &message)
{
    // "Готово" gains a stop, while "Готово!" stays, since "!" has a lower code than ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
