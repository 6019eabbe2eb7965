/*
 * Answers each question from the primary screen or the platform's name at the time of the call and
 * keeps nothing, so a later change of screen or scale shows in the next answer.
 */
#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenMetrics {

int layoutPixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : FallbackPixelsPerInch;
}

int devicePixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()) : FallbackPixelsPerInch;
}

QSize deviceSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize() : QSize();
}

qreal pixelRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1;
}

qreal nativePixelRatio()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return 1;
    // Qt multiplies the compositor's scale by the one set through QT_SCALE_FACTOR.
    bool ok = false;
    const double userScale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // With a compositor scale of 2 and QT_SCALE_FACTOR=1.5 Qt reports 3, and 3 / 1.5 gives back 2.
    // An unset, unreadable, zero or negative factor divides by 1.
    return pixelRatio() / (ok && userScale > 0 ? userScale : 1);
}

bool reportsWindowPosition()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace ScreenMetrics
