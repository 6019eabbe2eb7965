#include "citymapapplication.h"

#include "citymaperror.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <new>

CitymapApplication::CitymapApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(titleFromExecutable(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString()));
}

bool CitymapApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return true;
    }
}

void CitymapApplication::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

void CitymapApplication::showCurrentException()
{
    try {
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

void CitymapApplication::showError(const QString &message)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (auto *app = qobject_cast<CitymapApplication *>(QCoreApplication::instance()))
        emit app->captureCancelled();

    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), withFullStop(message),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString CitymapApplication::withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString CitymapApplication::titleFromExecutable(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
