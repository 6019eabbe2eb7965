/*
 * Reads a number from left to right with a single index: spaces, sign, base prefix, then digits up
 * to the end of the text. Malformed text and a number out of range end in different messages, and
 * the range is tested only after the whole text has proved to be a number.
 */
#include "conversion.h"

#include "citymaperror.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// %g keeps six significant digits: 32768 prints in full, 1234567 as 1.23457e+06.
QString formatG(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return QString::fromLatin1(buffer);
}

[[noreturn]] void throwInvalid(QStringView text, const QString &fieldName)
{
    throw CitymapError(QStringLiteral("'%1' - неверное целое значение для поля '%2'").arg(text, fieldName));
}

// Gives -1 for a character that is no digit in this base, which the caller takes as an error.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    return v;
}

} // namespace

std::optional<qint16> textToSmallInt(QStringView text, const QString &fieldName)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < size && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // The prefix comes after the sign, so "-$10" is -16.
    if (i < size && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches text with no digits, such as "-" or "0x". A lone "0" has no prefix and goes on as a
    // decimal digit.
    if (i == size)
        throwInvalid(text, fieldName);

    // Accumulated in a double so that any length of digits is read without overflow; every
    // in-range value and its neighbours are exact.
    double magnitude = 0;
    for (; i < size; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            throwInvalid(text, fieldName);
        magnitude = magnitude * base + d;
    }
    // Some hundreds of digits overflow even a double; such text is reported as malformed, not as
    // out of range.
    if (!std::isfinite(magnitude))
        throwInvalid(text, fieldName);

    // The sign is applied before the range test, so -32768 passes while 32768 does not.
    const double value = negative ? -magnitude : magnitude;
    constexpr double Lowest = std::numeric_limits<qint16>::min();
    constexpr double Highest = std::numeric_limits<qint16>::max();
    if (value < Lowest || value > Highest) {
        throw CitymapError(
            QStringLiteral("%1 - неверное значение для поля '%2'. Разрешенный диапазон - от %3 до %4")
                .arg(formatG(value), fieldName, formatG(Lowest), formatG(Highest)));
    }
    return qint16(value);
}
