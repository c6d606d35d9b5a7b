#include "accessibletext.h"

#include <algorithm>

namespace core::accessibletext {

namespace {

constexpr char16_t symbolForNull = 0x2400;

bool isTrail(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

struct Character
{
    int bytes; // the bytes it takes
    int units; // its UTF-16 units
    bool valid; // decodes to a code point
};

// NOTE: the same rules, in the same order, as the widget's UTF8Classify, so
// that offsets here agree with its line character index (which, unlike the
// toolkit's decoder, takes a noncharacter's 4-byte pattern as one character
// even where the value is out of range or overlong).
Character classify(const unsigned char *s, qsizetype remaining)
{
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return {1, 1, true};
    const int count = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    const Character invalid {1, 1, false};
    if (count == 1 || count > remaining || !isTrail(s[1]))
        return invalid;
    switch (count) {
    case 2:
        return {2, 1, true};
    case 3:
        if (!isTrail(s[2]))
            return invalid;
        if ((lead == 0xE0 && (s[1] & 0xE0) == 0x80) || (lead == 0xED && (s[1] & 0xE0) == 0xA0))
            return invalid;
        return {3, 1, true};
    default:
        if (!isTrail(s[2]) || !isTrail(s[3]))
            return invalid;
        if ((s[1] & 0x0F) == 0x0F && s[2] == 0xBF && (s[3] == 0xBE || s[3] == 0xBF)) {
            // A noncharacter's pattern: one character of two units, a real
            // one only when in range and not overlong.
            const bool inRange = !(lead == 0xF4 && s[1] > 0x8F) && !(lead == 0xF0 && (s[1] & 0xF0) == 0x80);
            return {4, 2, inRange};
        }
        if ((lead == 0xF4 && s[1] > 0x8F) || (lead == 0xF0 && (s[1] & 0xF0) == 0x80))
            return invalid;
        return {4, 2, true};
    }
}

void appendCharacter(QString &out, const unsigned char *s, const Character &c)
{
    if (!c.valid) {
        for (int i = 0; i < c.units; ++i)
            out.append(QChar(QChar::ReplacementCharacter));
        return;
    }
    char32_t cp;
    switch (c.bytes) {
    case 1:
        cp = s[0];
        break;
    case 2:
        cp = (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        break;
    case 3:
        cp = (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        break;
    default:
        cp = (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6)
            | (s[3] & 0x3F);
        break;
    }
    const char32_t one[1] = {cp};
    out.append(QString::fromUcs4(one, 1));
}

} // namespace

QString read(QByteArrayView bytes, bool utf8)
{
    QString out;
    if (!utf8) {
        out = QString::fromLatin1(bytes);
    } else if (bytes.isValidUtf8()) {
        // The toolkit's fast decoder, which drops a byte order mark at the
        // very start: it is a character of the text here.
        qsizetype skip = 0;
        while (bytes.sliced(skip).startsWith("\xEF\xBB\xBF")) {
            out.append(QChar(0xFEFF));
            skip += 3;
        }
        out.append(QString::fromUtf8(bytes.sliced(skip)));
    } else {
        out.reserve(bytes.size());
        const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
        for (qsizetype i = 0; i < bytes.size();) {
            const Character c = classify(s + i, bytes.size() - i);
            appendCharacter(out, s + i, c);
            i += c.bytes;
        }
    }
    out.replace(QChar(0), QChar(symbolForNull));
    return out;
}

qsizetype units(QByteArrayView bytes, bool utf8)
{
    if (!utf8)
        return bytes.size();
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        if (s[i] < 0x80) {
            ++i;
            ++n;
            continue;
        }
        const Character c = classify(s + i, bytes.size() - i);
        i += c.bytes;
        n += c.units;
    }
    return n;
}

qsizetype bytesForUnits(QByteArrayView bytes, qsizetype wanted, bool utf8)
{
    if (wanted <= 0)
        return 0;
    if (!utf8)
        return std::min(wanted, bytes.size());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype n = 0, i = 0;
    while (i < bytes.size()) {
        const Character c = s[i] < 0x80 ? Character {1, 1, true} : classify(s + i, bytes.size() - i);
        if (n + c.units > wanted)
            break;
        n += c.units;
        i += c.bytes;
        if (n == wanted)
            break;
    }
    return i;
}

} // namespace core::accessibletext
