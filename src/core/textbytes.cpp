/*
 * Scans and converts text bytes: line breaks to CR LF, checks of UTF-8, and UTF-16 to UTF-8 and
 * back. The two classes take a text in pieces, in order, and keep in their members what the end of
 * a piece leaves open, so finish() has to follow the last piece. normaliseLineBreaks() and
 * isValidUtf8() run the same code over a text held whole, while the UTF-16 functions need the
 * whole text at once.
 */
#include "textbytes.h"

#include <cstring>

namespace core {

// Appends to out, copying each CR LF as it is and completing each lone CR or LF: "a\rb\nc" becomes
// "a\r\nb\r\nc". The outer loop goes from LF to LF, the inner one handles the lone CRs in between.
void LineBreakNormaliser::feed(QByteArrayView in, QByteArray &out)
{
    const char *p = in.data();
    const qsizetype n = in.size();
    if (n == 0)
        return;
    // NOTE: room for the worst case up front (every byte a lone break), then
    // written through a pointer: appending line by line costs more than the
    // copying itself. Growing is uninitialised and shrinking keeps the room.
    const qsizetype base = out.size();
    // The extra byte is for the LF still owed to a CR that ended the previous piece.
    if (out.capacity() < base + 2 * n + 1)
        out.reserve(base + 2 * n + 1); // exactly: resize() alone would round the room up
    out.resize(base + 2 * n + 1);
    char *const start = out.data();
    char *d = start + base;
    qsizetype i = 0;
    if (m_pendingCr) {
        m_pendingCr = false;
        *d++ = '\n';
        // This LF is the second half of the pair just completed; keeping it would make two breaks
        // of one.
        if (p[0] == '\n')
            i = 1;
    }
    while (i < n) {
        const char *lf = static_cast<const char *>(std::memchr(p + i, '\n', size_t(n - i)));
        const qsizetype e = lf ? lf - p : n;
        // Lone CRs before the next LF (or the end of this piece).
        for (;;) {
            const char *cr = static_cast<const char *>(std::memchr(p + i, '\r', size_t(e - i)));
            if (!cr)
                break;
            const qsizetype c = cr - p;
            // The CR belongs to the LF found above, so it stays uncopied and the pair goes out
            // together below.
            if (lf && c + 1 == e)
                break; // CR LF
            std::memcpy(d, p + i, size_t(c + 1 - i));
            d += c + 1 - i;
            i = c + 1;
            // The CR is already written but its LF is not: the next feed() or finish() adds it, so
            // the output of all calls has to be joined in order.
            if (c + 1 == n) {
                m_pendingCr = true; // the next piece tells what follows
                out.resize(d - start);
                return;
            }
            *d++ = '\n';
        }
        if (!lf) {
            std::memcpy(d, p + i, size_t(n - i));
            d += n - i;
            break;
        }
        // The inner loop stopped at this CR without copying it, so i is still at or before it.
        if (e > 0 && p[e - 1] == '\r') {
            std::memcpy(d, p + i, size_t(e + 1 - i));
            d += e + 1 - i;
        } else {
            std::memcpy(d, p + i, size_t(e - i));
            d += e - i;
            *d++ = '\r';
            *d++ = '\n';
        }
        i = e + 1;
    }
    // Cuts off the part of the worst-case room that was not written.
    out.resize(d - start);
}

void LineBreakNormaliser::finish(QByteArray &out)
{
    if (m_pendingCr)
        out.append('\n');
    m_pendingCr = false;
}

QByteArray normaliseLineBreaks(QByteArrayView in)
{
    QByteArray out;
    LineBreakNormaliser n;
    n.feed(in, out);
    n.finish(out);
    return out;
}

// Goes from CR to CR. An LF found before the next CR is a lone one; text without any break, empty
// text included, passes.
bool hasOnlyCrLfBreaks(QByteArrayView in)
{
    const char *p = in.data();
    const char *end = p + in.size();
    // Each CR must have its LF next, and each LF its CR before.
    while (p < end) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        const char *stop = cr ? cr : end;
        if (std::memchr(p, '\n', size_t(stop - p)))
            return false;
        if (!cr)
            return true;
        if (cr + 1 == end || cr[1] != '\n')
            return false;
        p = cr + 2;
    }
    return true;
}

// m_need counts the continuation bytes still due, and m_lo to m_hi is the range allowed for the
// next one. They persist between calls, so E2 in one piece and 82 AC in the next pass as one
// character. Once m_valid is false, further input is ignored.
void Utf8Validator::feed(QByteArrayView in)
{
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (m_valid && i < n) {
        if (m_need == 0) {
            // Plain ASCII eight bytes at a time.
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                // The mask picks the top bit of each byte, so the test does not depend on byte
                // order; memcpy allows any alignment.
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            if (i >= n)
                break;
            const unsigned char c = p[i++];
            if (c < 0x80)
                continue;
            m_lo = 0x80;
            m_hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                m_need = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_need = 2;
                if (c == 0xE0)
                    m_lo = 0xA0; // no overlong form
                else if (c == 0xED)
                    m_hi = 0x9F; // no surrogate
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_need = 3;
                if (c == 0xF0)
                    m_lo = 0x90;
                else if (c == 0xF4)
                    m_hi = 0x8F; // nothing above U+10FFFF
            } else {
                m_valid = false;
            }
        } else {
            const unsigned char c = p[i++];
            if (c < m_lo || c > m_hi) {
                m_valid = false;
                break;
            }
            // Only the byte right after the lead has a narrowed range, so the full one is restored
            // for the rest.
            m_lo = 0x80;
            m_hi = 0xBF;
            --m_need;
        }
    }
}

bool isValidUtf8(QByteArrayView in)
{
    Utf8Validator v;
    v.feed(in);
    return v.finish();
}

Utf16Order utf16Order(QByteArrayView in)
{
    if (in.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(in[0]), b1 = static_cast<unsigned char>(in[1]);
        if (b0 == 0xFF && b1 == 0xFE)
            return Utf16Order::LittleEndian;
        if (b0 == 0xFE && b1 == 0xFF)
            return Utf16Order::BigEndian;
    }
    return Utf16Order::None;
}

// Fails on an odd size, on no order and on an unpaired surrogate; in the last case out keeps the
// part converted so far. A byte order mark is not skipped: it comes out as EF BB BF.
bool utf16ToUtf8(QByteArrayView in, Utf16Order order, QByteArray &out)
{
    if (in.size() % 2 != 0 || order == Utf16Order::None)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const qsizetype units = in.size() / 2;
    const bool little = order == Utf16Order::LittleEndian;
    auto unitAt = [p, little](qsizetype i) -> char32_t {
        return little ? char32_t(p[2 * i] | (p[2 * i + 1] << 8)) : char32_t((p[2 * i] << 8) | p[2 * i + 1]);
    };
    out.clear();
    out.reserve(in.size() + in.size() / 2); // three bytes for two at most
    for (qsizetype i = 0; i < units; ++i) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A low surrogate cannot come first, and a high one needs a unit after it.
            if (c >= 0xDC00 || i + 1 == units)
                return false;
            const char32_t low = unitAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Writes a byte order mark first, then the text. It cannot fail: a byte that starts no valid
// sequence becomes U+FFFD.
QByteArray utf8ToUtf16(QByteArrayView in, Utf16Order order)
{
    // Not through QString::fromUtf8: that drops a byte order mark at the
    // start, which is a character of the text here.
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const qsizetype n = in.size();
    const bool little = order == Utf16Order::LittleEndian;
    QByteArray out;
    out.reserve(2 + 2 * n); // two bytes for each byte at most
    auto put = [&out, little](char16_t u) {
        const char bytes[2] = {char(little ? u & 0xFF : u >> 8), char(little ? u >> 8 : u & 0xFF)};
        out.append(bytes, 2);
    };
    put(0xFEFF);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            put(c);
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte, as UTF-8 allows them.
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            code = c & 0x0F;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            code = c & 0x07;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool ok = need > 0;
        for (int k = 1; ok && k <= need; ++k) {
            // Past the end the byte counts as 0, which lies outside both ranges, so a sequence cut
            // short is rejected without reading beyond the input.
            const unsigned char t = i + k < n ? p[i + k] : 0;
            ok = k == 1 ? t >= lo && t <= hi : t >= 0x80 && t <= 0xBF;
            code = (code << 6) | (t & 0x3F);
        }
        if (!ok) {
            put(0xFFFD);
            // Only the lead byte is given up, so what follows is read afresh: E2 41 gives U+FFFD
            // and then "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // The upper ten bits of the offset go into the high surrogate, the lower ten into the
            // low one: 0x1F600 gives D83D DE00.
            put(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(code));
        }
        i += need + 1;
    }
    return out;
}

} // namespace core
