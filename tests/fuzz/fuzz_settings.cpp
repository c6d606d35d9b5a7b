// libFuzzer target: the settings line reader and the values read from its
// lines. Aborts when the reader gives different lines for the same bytes fed
// in different pieces, breaks its own rules, when the conversion disagrees
// with an independent one built on std::from_chars, when strToInt does not
// fail exactly where the conversion has no value (with the line in its
// message), or when a font name comes out longer than its limit.

#include "core/error.h"
#include "core/integertext.h"
#include "core/settingslines.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<qint32> referenceHex(std::string_view digits)
{
    if (digits.empty() || !isHexDigit(digits.front()))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return qint32(value);
}

std::optional<qint32> referenceInteger(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text.starts_with("0x") || text.starts_with("0X"))
        return referenceHex(text.substr(2));
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return referenceHex(text.substr(1));
    // from_chars takes a "-" but no "+"; either sign needs a digit right after it.
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    const std::size_t firstDigit = !plus && text.starts_with('-') ? 1 : 0;
    if (text.size() <= firstDigit || !isDigit(text[firstDigit]))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void checkConversion(QByteArrayView text)
{
    const std::optional<qint32> got = core::parseInteger(text);
    if (got != referenceInteger(std::string_view(text.data(), std::size_t(text.size()))))
        std::abort();
    if (got && core::parseInteger(QByteArray::number(*got)) != got)
        std::abort();

    try {
        const qint32 value = core::strToInt(text);
        if (!got || value != *got)
            std::abort();
    } catch (const core::Error &e) {
        if (got || e.message() != QStringLiteral("'%1' is not a valid integer value").arg(core::settingsLineText(text)))
            std::abort();
    }

    const QString font = core::settingsFontName(text);
    if (!core::settingsLineText(text).startsWith(font)
        || font.toUcs4().size() > core::fontNameLimit)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    const QList<QByteArray> lines = core::readSettingsLines(input);
    if (lines.size() != 6)
        std::abort();
    qsizetype total = 0;
    for (const QByteArray &line : lines) {
        if (line.contains('\r') || line.contains('\x1a'))
            std::abort();
        total += line.size();
    }
    if (total > input.size())
        std::abort();

    // The same bytes in three pieces, cut where the input's first bytes say.
    if (size >= 2) {
        qsizetype a = data[0] % (size + 1);
        qsizetype b = data[1] % (size + 1);
        if (a > b)
            std::swap(a, b);
        core::SettingsLineReader reader;
        if (!reader.feed(input.first(a)) && !reader.feed(input.sliced(a, b - a)))
            reader.feed(input.sliced(b));
        if (reader.finish() != lines)
            std::abort();
    }

    checkConversion(input);
    for (const QByteArray &line : lines)
        checkConversion(line);
    return 0;
}
