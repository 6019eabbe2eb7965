#pragma once

#include <QFont>
#include <QRect>

/// The window's layout units and how they scale. The layout is drawn for a screen of 120 pixels per
/// inch with the window font MS Sans Serif 13 pixels high, whose text height is 16 there and 13 at 96
/// per inch. On another screen every control's position and size scales by the ratio of that font's
/// text height at the screen's resolution to 16, whichever font stands in for it. A stand-in is sized
/// so that its own text height comes as close as it can to the one the layout was drawn for. Where the
/// window system makes each of Qt's pixels `pixelRatio` device pixels (a Wayland output scale), the rule
/// runs in device pixels at the screen's resolution in them, and lengths and fonts come out in Qt's.
class LayoutScale
{
public:
    static constexpr int DesignPixelsPerInch = 120;
    static constexpr int DesignFontHeight = 13;
    static constexpr int DesignTextHeight = 16;

    /// `pixelsPerInch`: the screen's resolution in device pixels.
    explicit LayoutScale(int pixelsPerInch, qreal pixelRatio = 1);

    int pixelsPerInch() const { return m_pixelsPerInch; }
    /// The text height of the layout's font at this resolution: 13 at 96 per inch, 16 at 120.
    int textHeight() const { return m_textHeight; }
    /// The text height a font of the window's family with this design height (pixels at 120 per inch)
    /// has at this resolution.
    int textHeightOf(int designHeight) const;
    /// The window font, sized for this resolution.
    QFont windowFont() const { return fontOfHeight(DesignFontHeight); }
    /// A font of the window's family for the design height `designHeight`, its text height as close to
    /// textHeightOf(designHeight) as the installed font allows (the smaller one when two are as close).
    QFont fontOfHeight(int designHeight) const;

    /// A layout length in Qt's pixels.
    int operator()(int units) const;
    QRect operator()(const QRect &units) const;

    /// value * numerator / denominator, rounded half away from zero.
    static int mulDiv(int value, int numerator, int denominator);

private:
    int toQtPixels(int devicePixels) const;

    int m_pixelsPerInch;
    qreal m_pixelRatio;
    int m_textHeight;
};
