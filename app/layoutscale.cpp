#include "layoutscale.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

LayoutScale::LayoutScale(int pixelsPerInch, qreal pixelRatio)
    : m_pixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch : DesignPixelsPerInch),
      m_pixelRatio(pixelRatio > 0 ? pixelRatio : 1), m_textHeight(textHeightOf(DesignFontHeight))
{
}

int LayoutScale::textHeightOf(int designHeight) const
{
    // MS Sans Serif keeps the proportion of its text height to its character height at every size.
    return qMax(
        1, mulDiv(designHeight * DesignTextHeight, m_pixelsPerInch, DesignFontHeight * DesignPixelsPerInch));
}

QFont LayoutScale::fontOfHeight(int designHeight) const
{
    // The layout was drawn for MS Sans Serif; Liberation Sans has about its widths where it is missing.
    // A family the font database lacks is not asked for: fontconfig would look for an alias of it.
    static const bool haveDesignFamily =
        QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive);
    QFont font;
    font.setFamily(haveDesignFamily ? QStringLiteral("MS Sans Serif") : QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    const int target = textHeightOf(designHeight);
    // Fonts render at whole pixel sizes only, and a larger size is never lower. Walk from a first guess
    // to the two sizes whose text heights enclose the target, then keep the closer (the smaller on a tie).
    const auto heightAt = [&font](int size) {
        font.setPixelSize(size);
        return QFontMetrics(font).height();
    };
    int below = qMax(1, mulDiv(target, DesignFontHeight, DesignTextHeight));
    int belowHeight = heightAt(below);
    int above = below;
    int aboveHeight = belowHeight;
    while (aboveHeight < target && above < 4 * target) {
        below = above;
        belowHeight = aboveHeight;
        aboveHeight = heightAt(++above);
    }
    while (belowHeight > target && below > 1) {
        above = below;
        aboveHeight = belowHeight;
        belowHeight = heightAt(--below);
    }
    const bool takeAbove = belowHeight != target && aboveHeight - target < target - belowHeight;
    const int devicePixels = takeAbove ? above : below;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (m_pixelRatio == 1 || !screen) {
        font.setPixelSize(devicePixels);
    } else {
        // Qt draws a font at its size in Qt's pixels times the ratio: a size in points can be a fraction
        // of a Qt pixel, and the font is drawn at the whole device pixels measured above.
        font.setPointSizeF(devicePixels / m_pixelRatio * 72 / screen->logicalDotsPerInchY());
    }
    return font;
}

int LayoutScale::operator()(int units) const
{
    if (m_textHeight == DesignTextHeight)
        return toQtPixels(units);
    return toQtPixels(mulDiv(units, m_textHeight, DesignTextHeight));
}

QRect LayoutScale::operator()(const QRect &units) const
{
    const int left = (*this)(units.left());
    const int top = (*this)(units.top());
    // Edges scale, so neighbouring controls stay flush.
    return QRect(QPoint(left, top), QPoint((*this)(units.left() + units.width()) - 1,
                                           (*this)(units.top() + units.height()) - 1));
}

int LayoutScale::toQtPixels(int devicePixels) const
{
    return m_pixelRatio == 1 ? devicePixels : qRound(devicePixels / m_pixelRatio);
}

int LayoutScale::mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long q = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -q : q);
}
