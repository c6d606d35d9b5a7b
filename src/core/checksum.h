#pragma once

#include "core/bytesource.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

namespace core {

/**
 * A 64-bit checksum of a stream of bytes, fed in pieces of any size: the same
 * bytes give the same value however they are cut. Made to tell changed or
 * damaged bytes from whole ones (a file changed since it was read, a record
 * cut short), fast enough to run over a text of gigabytes while it is read
 * anyway; not a defence against someone who wants a collision.
 */
class Checksum
{
public:
    explicit Checksum(quint64 salt = 0);

    void update(QByteArrayView bytes);
    /** The value of everything fed so far; feeding may go on after it. */
    quint64 value() const;
    qint64 length() const { return m_length; }

    static quint64 of(QByteArrayView bytes, quint64 salt = 0);

private:
    static constexpr int stripe = 64;
    void consumeStripes(const char *p, qsizetype stripes);

    std::array<quint64, 8> m_lanes;
    quint64 m_salt;
    qint64 m_length = 0;
    std::array<char, stripe> m_tail{};
    int m_tailLength = 0;
    int m_sinceScramble = 0;
};

/**
 * Hands out another source's pieces and sums them as a writer takes them in
 * order, so that what was written is known without a second pass.
 */
class SummedSource : public ByteSource
{
public:
    explicit SummedSource(const ByteSource &bytes)
        : m_bytes(bytes)
    {
    }
    qsizetype size() const override { return m_bytes.size(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override
    {
        const QByteArrayView p = m_bytes.piece(offset, most);
        if (offset == m_summed) {
            m_sum.update(p);
            m_summed += p.size();
        }
        return p;
    }
    /** Whether every byte was summed, once and in order. */
    bool whole() const { return m_summed == size(); }
    quint64 value() const { return m_sum.value(); }

private:
    const ByteSource &m_bytes;
    mutable Checksum m_sum;
    mutable qsizetype m_summed = 0;
};

} // namespace core
