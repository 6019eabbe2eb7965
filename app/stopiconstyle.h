#pragma once

#include <QProxyStyle>

/// The application's style over the one beneath (ScrollBarStyle): the error box's stop icon drawn at
/// whatever size it is shown, so that it is as sharp at 192 pixels per inch as at 96, a red disc with a
/// white cross; the style's own is a 32-pixel bitmap. Everything else is the style beneath.
class StopIconStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override;
};
