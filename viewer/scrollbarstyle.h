#pragma once

#include <QProxyStyle>

/// The application's style with scroll bars drawn in opaque colours: the same layout, arrows,
/// track, thumb and hover and pressed states as the style beneath (Fusion by default), but every
/// fill a solid palette colour (or a solid mix of two).
///
/// Fusion fills the track and thumb with gradients and draws their edges with translucent lines.
/// Qt's raster engine blends a translucent fill that spans more than about a hundred pixel rows in
/// slices on its thread pool and waits for every slice, which would make the bars the larger part of
/// each drag step's paint. Solid opaque rectangles are written straight into the backing store. As a
/// bar covers all of itself, the bars it polishes are marked as painting opaquely, so that Qt does
/// not paint the scroll area's frame beneath a bar each time the bar moves.
class ScrollBarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    /// Over `base`, or over the default style when it is null; takes ownership of `base`.
    explicit ScrollBarStyle(QStyle *base = nullptr);

    /// Makes the application's style a ScrollBarStyle over the present one, unless it is one already.
    static void install();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};
