/*
 * Turns the bytes of a file name into a QString and back without loss. decodeFileName() copies
 * valid UTF-8 in runs and puts an escape in place of each byte that sequenceLength() rejects;
 * encodeFileName() walks the string the other way and turns each escape back into its byte. The
 * functions that look for escapes apply the same test: a low surrogate right after a high one
 * belongs to a pair and is text.
 */
#include "filenames.h"

namespace core {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscape(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

/** The length of the valid UTF-8 sequence at @p p (at most @p n bytes), or 0. */
int sequenceLength(const unsigned char *p, qsizetype n)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    // The mask keeps the lead byte's payload: 5 bits for two bytes, 4 for three, 3 for four. E2 82
    // AC gives 2, then 0x82, then U+20AC.
    char32_t c = b & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return len;
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype run = 0; // start of the valid run not yet decoded
    qsizetype i = 0;
    while (i < n) {
        const int len = sequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.sliced(run, i - run));
        // A rejected byte is at least 0x80, as lower ones are valid alone, so the escape falls in
        // U+DC80..U+DCFF.
        out += QChar(char16_t(escapeBase + p[i]));
        // Only one byte is skipped, so a valid sequence right after it is still found.
        run = ++i;
    }
    out += QString::fromUtf8(bytes.sliced(run, n - run));
    return out;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray out;
    out.reserve(name.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!isEscape(c) || (i > 0 && name.at(i - 1).isHighSurrogate()))
            continue;
        out += QStringView(name).sliced(run, i - run).toUtf8();
        out += char(c.unicode() - escapeBase);
        run = i + 1;
    }
    out += QStringView(name).sliced(run).toUtf8();
    return out;
}

bool hasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscape(name.at(i)) && !(i > 0 && name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString shownFileName(const QString &name)
{
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (isEscape(out.at(i)) && !(i > 0 && name.at(i - 1).isHighSurrogate()))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace core
