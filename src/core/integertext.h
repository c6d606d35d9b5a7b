#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace core {

/**
 * The 32-bit integer a settings line stands for, or nothing:
 * - leading spaces (code 32 only) are skipped;
 * - decimal: an optional "+" or "-", one or more digits 0-9 and nothing after
 *   them, within -2147483648 to 2147483647;
 * - hexadecimal: "$", "x", "X", "0x" or "0X" with no sign before it, then one
 *   or more hexadecimal digits and nothing after them, using all 32 bits
 *   ("$FFFFFFFF" is -1); more than 32 bits of value fail.
 * Anything else fails: an empty line, a sign or prefix alone, trailing spaces.
 */
std::optional<qint32> parseInteger(QByteArrayView text);

} // namespace core
