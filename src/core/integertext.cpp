/*
 * Reads a settings number by skipping spaces, choosing the base from the prefix and handing the
 * remaining digits to parseHex() or parseDecimal(), which check for overflow before each step.
 */
#include "integertext.h"

namespace core {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<qint32> parseHex(QByteArrayView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        // A value above 0x0FFFFFFF would lose its top digit in the shift; leading zeros do not
        // count against the limit.
        if (d < 0 || value > 0x0FFFFFFFu)
            return std::nullopt;
        value = value << 4 | quint32(d);
    }
    return qint32(value);
}

std::optional<qint32> parseDecimal(QByteArrayView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    const quint32 limit = negative ? 2147483648u : 2147483647u;
    quint32 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint32 d = quint32(c - '0');
        // The same as value * 10 + d > limit, without the overflow. For 2147483648 the last digit
        // meets 214748364 > 214748363 and fails; with a minus the bound is 214748364 and it
        // passes.
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    // Negated while unsigned, since 2147483648 does not fit a qint32.
    return negative ? qint32(0u - value) : qint32(value);
}

} // namespace

std::optional<qint32> parseInteger(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const QByteArrayView rest = text.sliced(i);
    if (rest.startsWith('$') || rest.startsWith('x') || rest.startsWith('X'))
        return parseHex(rest.sliced(1));
    if (rest.startsWith("0x") || rest.startsWith("0X"))
        return parseHex(rest.sliced(2));
    if (rest.startsWith('-'))
        return parseDecimal(rest.sliced(1), true);
    if (rest.startsWith('+'))
        return parseDecimal(rest.sliced(1), false);
    return parseDecimal(rest, false);
}

} // namespace core
