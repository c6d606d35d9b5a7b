#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

/**
 * Turns every line break into CR LF, fed in pieces of any size: CR LF stays,
 * a lone LF and a lone CR each become CR LF (so LF CR is two breaks). Every
 * other byte passes unchanged.
 */
class LineBreakNormaliser
{
public:
    /** Appends the normalised form of @p in to @p out. */
    void feed(QByteArrayView in, QByteArray &out);
    /** Completes a CR left at the end of the last piece. */
    void finish(QByteArray &out);

private:
    bool m_pendingCr = false;
};

/** The whole of @p in normalised at once. */
QByteArray normaliseLineBreaks(QByteArrayView in);

/** Every line break in @p in is CR LF already: normalising would change nothing. */
bool hasOnlyCrLfBreaks(QByteArrayView in);

/**
 * Tells whether bytes fed in pieces form valid UTF-8 (no overlong forms, no
 * surrogates, nothing above U+10FFFF, no sequence cut at the end).
 */
class Utf8Validator
{
public:
    void feed(QByteArrayView in);
    /** True when everything fed so far is valid and no sequence is open. */
    bool finish() const { return m_valid && m_need == 0; }
    bool validSoFar() const { return m_valid; }

private:
    bool m_valid = true;
    int m_need = 0;           // continuation bytes still expected
    unsigned char m_lo = 0x80; // allowed range of the next continuation byte
    unsigned char m_hi = 0xBF;
};

bool isValidUtf8(QByteArrayView in);

/** The byte order a UTF-16 byte order mark at the start of @p in gives, if any. */
enum class Utf16Order { None, LittleEndian, BigEndian };
Utf16Order utf16Order(QByteArrayView in);

/**
 * UTF-16 in the given order (without its mark) as UTF-8. Fails (false, @p out
 * unspecified) on an odd length or a surrogate without its other half.
 */
bool utf16ToUtf8(QByteArrayView in, Utf16Order order, QByteArray &out);

/**
 * UTF-8 as UTF-16 in the given order, with its byte order mark. Each byte
 * that starts no valid UTF-8 sequence becomes U+FFFD.
 */
QByteArray utf8ToUtf16(QByteArrayView in, Utf16Order order);

} // namespace core
