#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <limits>
#include <optional>

/// What smallIntOf() gives for the empty text.
constexpr int NoSmallInt = std::numeric_limits<int>::min();

/// The conversion smallIntOf() makes of any text other than a plain decimal, with its errors.
int smallIntOfAnyText(QStringView text, const QString &fieldName);

/// textToSmallInt() as an int, NoSmallInt for the empty text, for the loops that convert many
/// values: an optional that two code paths return is stored in halves and read back whole, which
/// stalled the processor for longer than the digits took. Inline for a plain decimal of at most five
/// digits with an optional minus sign, in range: nearly every value of a gazetteer.
inline int smallIntOf(QStringView text, const QString &fieldName)
{
    const qsizetype size = text.size();
    if (size == 0)
        return NoSmallInt;
    if (size <= 6) {
        const bool minus = text[0] == u'-';
        qsizetype at = minus ? 1 : 0;
        if (at < size && size - at <= 5) {
            int value = 0;
            while (at < size && text[at] >= u'0' && text[at] <= u'9')
                value = value * 10 + (text[at++].unicode() - u'0');
            if (at == size && (minus ? size > 1 && value <= 32768 : value <= 32767))
                return minus ? -value : value;
        }
    }
    return smallIntOfAnyText(text, fieldName);
}

/// The value of `text` for the 16-bit integer field `fieldName`, or nullopt (no value) for the
/// empty text. Leading spaces are skipped, an optional "-" or "+" follows, then decimal digits or
/// hexadecimal digits after a "$", "x", "X", "0x" or "0X" prefix; anything else, trailing blanks
/// included, is an error. Throws CitymapError "'<text>' - неверное целое значение для поля
/// '<field>'" for text that is not an integer, and "<value> - неверное значение для поля
/// '<field>'. Разрешенный диапазон - от -32768 до 32767" (numbers as printf's %g) for a number
/// outside the 16-bit range.
inline std::optional<qint16> textToSmallInt(QStringView text, const QString &fieldName)
{
    const int value = smallIntOf(text, fieldName);
    return value == NoSmallInt ? std::nullopt : std::optional<qint16>(qint16(value));
}
