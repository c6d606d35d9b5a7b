/*
 * Keeps the text in one vector with an unused stretch, the gap, from m_gapStart to m_gapEnd.
 * Callers' offsets count the text alone; behind the gap, the place in the vector is the offset
 * plus gapLength(). An insertion moves the gap to its position, enlarges it if needed and fills it
 * from the front, while a removal widens it over the bytes that follow. A load runs as
 * beginLoad(), appendLoad() for each piece, then endLoad() or abortLoad().
 */
#include "gaptext.h"

#include <algorithm>
#include <cstring>

namespace core {

QByteArrayView GapText::piece(qsizetype offset, qsizetype most) const
{
    const qsizetype end = std::min(offset + most, size());
    if (offset < m_gapStart)
        return QByteArrayView(m_bytes.data() + offset, std::min(end, m_gapStart) - offset);
    return QByteArrayView(m_bytes.data() + offset + gapLength(), end - offset);
}

void GapText::moveGap(qsizetype position)
{
    char *p = m_bytes.data();
    if (position < m_gapStart) {
        const qsizetype n = m_gapStart - position;
        std::memmove(p + m_gapEnd - n, p + position, size_t(n));
        m_gapStart -= n;
        m_gapEnd -= n;
    } else if (position > m_gapStart) {
        const qsizetype n = position - m_gapStart;
        std::memmove(p + m_gapStart, p + m_gapEnd, size_t(n));
        m_gapStart += n;
        m_gapEnd += n;
    }
}

void GapText::makeRoom(qsizetype bytes)
{
    if (gapLength() >= bytes)
        return;
    const qsizetype tail = qsizetype(m_bytes.size()) - m_gapEnd;
    // Growing by at least half keeps a run of insertions from moving the tail each time. With 100
    // bytes, a gap of 10 and 40 wanted, the vector becomes 150 and the gap 60.
    const qsizetype grown = std::max<qsizetype>(qsizetype(m_bytes.size()) + bytes, qsizetype(m_bytes.size()) * 3 / 2);
    m_bytes.resize(size_t(grown));
    std::memmove(m_bytes.data() + grown - tail, m_bytes.data() + m_gapEnd, size_t(tail));
    m_gapEnd = grown - tail;
}

bool GapText::insert(qsizetype position, QByteArrayView bytes)
{
    if (position < 0 || position > size())
        return false;
    // @p bytes must not view this text: moving the gap and growing the vector come before the
    // copy.
    moveGap(position);
    makeRoom(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(m_bytes.data() + m_gapStart, bytes.data(), size_t(bytes.size()));
    m_gapStart += bytes.size();
    return true;
}

bool GapText::remove(qsizetype position, qsizetype length)
{
    // Written as a subtraction so that a huge length cannot overflow; a position past the end
    // makes the right side negative and fails too.
    if (position < 0 || length < 0 || length > size() - position)
        return false;
    moveGap(position);
    m_gapEnd += length;
    return true;
}

void GapText::convertToUtf8()
{
    std::vector<char> out;
    out.reserve(size_t(size()) + size_t(size()) / 8 + 16);
    for (QByteArrayView half : {piece(0, m_gapStart), piece(m_gapStart, size())}) {
        for (char c : half) {
            const auto u = quint8(c);
            if (u < 0x80) {
                out.push_back(c);
            } else {
                // 0xE9 becomes C3 A9.
                out.push_back(char(0xC0 | (u >> 6)));
                out.push_back(char(0x80 | (u & 0x3F)));
            }
        }
    }
    m_gapStart = m_gapEnd = qsizetype(out.size());
    m_bytes.swap(out);
    m_encoding = TextEncoding::Utf8;
}

void GapText::setText(QByteArrayView bytes, TextEncoding encoding)
{
    m_bytes.assign(bytes.begin(), bytes.end());
    m_gapStart = m_gapEnd = bytes.size();
    m_encoding = encoding;
}

void GapText::beginLoad(qsizetype expectedLength, qsizetype)
{
    m_bytes.clear();
    m_bytes.reserve(size_t(std::max<qsizetype>(expectedLength, 0)));
    m_gapStart = m_gapEnd = 0;
}

void GapText::appendLoad(QByteArrayView piece)
{
    // Appending at the vector's end is right only while the gap is empty, as beginLoad() leaves
    // it.
    m_bytes.insert(m_bytes.end(), piece.begin(), piece.end());
    m_gapStart = m_gapEnd = qsizetype(m_bytes.size());
}

void GapText::endLoad(TextEncoding encoding)
{
    m_encoding = encoding;
}

void GapText::abortLoad()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_gapStart = m_gapEnd = 0;
}

} // namespace core
