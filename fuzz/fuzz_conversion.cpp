// Arbitrary text through the word extraction and the integer conversion, each checked against a
// plain reading of what it should give.
#include "citymaperror.h"
#include "conversion.h"
#include "cp1251.h"
#include "fuzzcheck.h"
#include "words.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

enum class Outcome { NoValue, Value, NotAnInteger, OutOfRange };

struct Expected
{
    Outcome outcome;
    int value = 0;
    bool huge = false; ///< too many digits for any double: either refusal will do
};

// The text's value read the simple way: optional blanks, sign and prefix, then digits only.
Expected readInteger(const QString &text)
{
    if (text.isEmpty())
        return {Outcome::NoValue};
    QStringView rest(text);
    while (rest.startsWith(u' '))
        rest = rest.sliced(1);
    const bool negative = rest.startsWith(u'-');
    if (negative || rest.startsWith(u'+'))
        rest = rest.sliced(1);
    int base = 10;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        base = 16;
        rest = rest.sliced(1);
    } else if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        base = 16;
        rest = rest.sliced(2);
    }
    if (rest.isEmpty())
        return {Outcome::NotAnInteger};
    for (const QChar c : rest) {
        const bool digit = (c >= u'0' && c <= u'9') ||
                           (base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        if (!digit)
            return {Outcome::NotAnInteger};
    }
    while (rest.size() > 1 && rest.startsWith(u'0'))
        rest = rest.sliced(1);
    if (rest.size() > 8)
        return {Outcome::OutOfRange, 0, rest.size() > 250};
    const qint64 magnitude = rest.toString().toLongLong(nullptr, base);
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        return {Outcome::OutOfRange};
    return {Outcome::Value, int(value)};
}

void checkConversion(const QString &text)
{
    const QString field = QStringLiteral("Kvadrat");
    const Expected expected = readInteger(text);
    try {
        const std::optional<qint16> value = textToSmallInt(text, field);
        FUZZ_CHECK(value.has_value() == (expected.outcome == Outcome::Value));
        FUZZ_CHECK(value.has_value() || expected.outcome == Outcome::NoValue);
        if (value)
            FUZZ_CHECK(*value == expected.value);
    } catch (const CitymapError &e) {
        const bool rangeMessage =
            e.message().endsWith(QStringLiteral("Разрешенный диапазон - от -32768 до 32767"));
        const bool integerMessage =
            e.message() == QStringLiteral("'%1' - неверное целое значение для поля '%2'").arg(text, field);
        FUZZ_CHECK(rangeMessage != integerMessage);
        if (expected.outcome == Outcome::NotAnInteger)
            FUZZ_CHECK(integerMessage);
        else
            FUZZ_CHECK(expected.outcome == Outcome::OutOfRange && (rangeMessage || expected.huge));
    }
}

// Word n is the n-th of the non-empty pieces between delimiters.
void checkWords(const QString &text, QChar delimiter)
{
    const QStringList pieces = text.split(delimiter, Qt::SkipEmptyParts);
    const qsizetype count = pieces.size();
    for (qsizetype n = -1; n <= count + 1; ++n) {
        if (n > 8 && n < count - 1)
            n = count - 1;
        const QString expected = n >= 1 ? pieces.value(n - 1) : QString();
        FUZZ_CHECK(Words::extract(int(n), text, delimiter) == expected);
    }
}

void check(const QString &text)
{
    checkConversion(text);
    checkWords(text, u';');
    if (!text.isEmpty())
        checkWords(text, text.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // As the gazetteer's bytes are read, and as any UTF-16 text the table may hold.
    check(Cp1251::decode(QByteArrayView(data, qsizetype(size))));
    if (size % 2 == 0)
        check(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
