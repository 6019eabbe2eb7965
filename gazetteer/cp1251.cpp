/*
 * Converts between Windows-1251 bytes and UTF-16 through one table, HighHalf; bytes below 0x80 map
 * to themselves. The reverse lookup and the upper-case table are both derived from it on first use
 * and then kept, so a change to HighHalf carries through to decoding, encoding and case mapping
 * alike.
 */
#include "cp1251.h"

#include <QHash>

#include <array>

namespace {

// Characters of bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// The table starts at byte 0x80, hence the offset: byte 0xC0 reads entry 64, U+0410.
QChar character(uchar byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(HighHalf[size_t(byte - 0x80)]);
}

// The byte of each character of HighHalf, for encoding.
const QHash<char16_t, uchar> &highBytes()
{
    static const QHash<char16_t, uchar> bytes = [] {
        QHash<char16_t, uchar> h;
        // No character may occur twice in HighHalf: the later byte would replace the earlier one
        // here, and the earlier would no longer survive a round trip.
        for (int i = 0; i < 128; ++i)
            h.insert(HighHalf[size_t(i)], uchar(0x80 + i));
        return h;
    }();
    return bytes;
}

// Upper case of every byte.
const std::array<uchar, 256> &upperTable()
{
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        // Goes through Unicode and back: 0xE0 is U+0430, its upper case U+0410 is byte 0xC0. The
        // upper case of 0xB5, U+039C, has no byte here, so 0xB5 stays as it is.
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Cp1251::encodeChar(character(uchar(b)).toUpper()).value_or(uchar(b));
        return t;
    }();
    return table;
}

} // namespace

namespace Cp1251 {

QString decode(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes)
        text.append(character(uchar(c)));
    return text;
}

std::optional<uchar> encodeChar(QChar c)
{
    if (c.unicode() < 0x80)
        return uchar(c.unicode());
    const auto it = highBytes().constFind(c.unicode());
    return it != highBytes().constEnd() ? std::optional<uchar>(*it) : std::nullopt;
}

// One character without a byte discards the whole result, not just that character. A surrogate
// pair fails too, since its halves are looked up singly and neither is in the table.
std::optional<QByteArray> encode(QStringView text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const std::optional<uchar> byte = encodeChar(c);
        if (!byte)
            return std::nullopt;
        bytes.append(char(*byte));
    }
    return bytes;
}

uchar upper(uchar byte)
{
    return upperTable()[byte];
}

QByteArray upper(QByteArrayView bytes)
{
    QByteArray result;
    for (const char c : bytes)
        result.append(char(upper(uchar(c))));
    return result;
}

// Adds exactly one byte per UTF-16 unit, so positions in the text and in the appended bytes
// correspond. A surrogate pair gives `unencodable` twice, and that byte is not upper-cased itself.
void appendUpper(QByteArray &out, QStringView text, char unencodable)
{
    for (const QChar c : text) {
        const std::optional<uchar> byte = encodeChar(c);
        out.append(byte ? char(upper(*byte)) : unencodable);
    }
}

} // namespace Cp1251
