#include "layoutscale.h"

#include <QFontMetrics>
#include <QStringList>

#include <cstdlib>

LayoutScale::LayoutScale(int pixelsPerInch)
    : m_pixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch : DesignPixelsPerInch),
      m_textHeight(textHeightOf(DesignFontHeight))
{
}

int LayoutScale::textHeightOf(int designHeight) const
{
    // MS Sans Serif keeps the proportion of its text height to its character height at every size.
    return qMax(1, mulDiv(designHeight * DesignTextHeight, m_pixelsPerInch, DesignFontHeight * DesignPixelsPerInch));
}

QFont LayoutScale::fontOfHeight(int designHeight) const
{
    // The layout was drawn for MS Sans Serif; Liberation Sans has about its widths where it is missing.
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    const int target = textHeightOf(designHeight);
    int best = qMax(1, mulDiv(designHeight, m_pixelsPerInch, DesignPixelsPerInch));
    int bestDistance = -1;
    // Fonts render at whole pixel sizes only; the text height of each differs from font to font.
    for (int size = qMax(1, target / 2); size <= target + 2; ++size) {
        font.setPixelSize(size);
        const int distance = std::abs(QFontMetrics(font).height() - target);
        if (bestDistance < 0 || distance < bestDistance) {
            best = size;
            bestDistance = distance;
        }
        if (distance == 0)
            break;
    }
    font.setPixelSize(best);
    return font;
}

int LayoutScale::operator()(int units) const
{
    if (m_textHeight == DesignTextHeight)
        return units;
    return mulDiv(units, m_textHeight, DesignTextHeight);
}

QRect LayoutScale::operator()(const QRect &units) const
{
    const int left = (*this)(units.left());
    const int top = (*this)(units.top());
    // Edges scale, so neighbouring controls stay flush.
    return QRect(QPoint(left, top),
                 QPoint((*this)(units.left() + units.width()) - 1, (*this)(units.top() + units.height()) - 1));
}

int LayoutScale::mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long q = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -q : q);
}
