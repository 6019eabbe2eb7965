#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

/// Windows-1251, the single-byte Cyrillic code page the gazetteer lines are written in, and its
/// case mapping. Byte 0x98, unassigned in the code page, stands for U+0098 so that every byte
/// sequence decodes and encodes back unchanged.
namespace Cp1251 {

/// Each byte becomes one UTF-16 character.
QString decode(QByteArrayView bytes);
/// The bytes of `text`, one per character; nullopt when a character has no Windows-1251 byte.
std::optional<QByteArray> encode(QStringView text);
/// The byte of `c`, or nullopt.
std::optional<uchar> encodeChar(QChar c);

/// Upper case of one byte: the Unicode upper case of its character when that is a Windows-1251
/// character too, otherwise the byte itself.
uchar upper(uchar byte);
/// `bytes` upper-cased byte by byte; the length never changes.
QByteArray upper(QByteArrayView bytes);
/// Appends `text` to `out` encoded and upper-cased, as upper(*encode(text)) would be,
/// with `unencodable` for each character that has no Windows-1251 byte.
void appendUpper(QByteArray &out, QStringView text, char unencodable);

} // namespace Cp1251
