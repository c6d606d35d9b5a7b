#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform {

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

} // namespace platform
