#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

/// The value of `text` for the 16-bit integer field `fieldName`, or nullopt (no value) for the
/// empty text. Leading spaces are skipped, an optional "-" or "+" follows, then decimal digits or
/// hexadecimal digits after a "$", "x", "X", "0x" or "0X" prefix; anything else, trailing blanks
/// included, is an error. Throws CitymapError "'<text>' - неверное целое значение для поля
/// '<field>'" for text that is not an integer, and "<value> - неверное значение для поля
/// '<field>'. Разрешенный диапазон - от -32768 до 32767" (numbers as printf's %g) for a number
/// outside the 16-bit range.
std::optional<qint16> textToSmallInt(QStringView text, const QString &fieldName);
