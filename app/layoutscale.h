#pragma once

#include <QFont>
#include <QRect>

/// The window's layout units and how they scale. The layout is drawn for a screen of 120 pixels per
/// inch with the window font 13 pixels high (text height 16). On another screen the font height scales
/// with the resolution; when the font's text height then differs from 16, every control's position and
/// size scales by the ratio of that text height to 16.
class LayoutScale
{
public:
    static constexpr int DesignPixelsPerInch = 120;
    static constexpr int DesignFontHeight = 13;
    static constexpr int DesignTextHeight = 16;

    explicit LayoutScale(int pixelsPerInch);

    int pixelsPerInch() const { return m_pixelsPerInch; }
    int textHeight() const { return m_textHeight; }
    /// The window font: the design font with its height scaled to this resolution.
    QFont windowFont() const { return fontOfHeight(DesignFontHeight); }
    /// A font of the window's family whose design height (in pixels at 120 per inch) is `designHeight`.
    QFont fontOfHeight(int designHeight) const;

    /// A layout length in pixels.
    int operator()(int units) const;
    QRect operator()(const QRect &units) const;

    /// value * numerator / denominator, rounded half away from zero.
    static int mulDiv(int value, int numerator, int denominator);

private:
    int m_pixelsPerInch;
    int m_textHeight;
};
