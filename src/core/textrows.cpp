#include "textrows.h"

#include <utility>

namespace core {

TextRows::TextRows(QByteArray text, std::vector<Span> rows, bool utf8)
    : TextRows(std::make_shared<const QByteArray>(std::move(text)), std::move(rows), utf8)
{
}

TextRows::TextRows(std::shared_ptr<const QByteArray> text, std::vector<Span> rows, bool utf8)
    : m_text(std::move(text))
    , m_rows(std::move(rows))
    , m_utf8(utf8)
{
}

QByteArrayView TextRows::line(int index) const
{
    const Span &s = m_rows.at(size_t(index));
    // Rows whose bytes could not be kept (no memory for the copy) come out empty.
    if (s.start + s.length > m_text->size())
        return {};
    return QByteArrayView(*m_text).sliced(s.start, s.length);
}

QString TextRows::text(int index, int maxChars) const
{
    return decodeLine(line(index), m_utf8, maxChars);
}

QString decodeLine(QByteArrayView bytes, bool utf8, int maxChars)
{
    if (!utf8)
        return QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), maxChars)));
    // Each character starts with a byte that is not a continuation byte.
    qsizetype end = 0;
    int chars = 0;
    while (end < bytes.size()) {
        if ((bytes[end] & 0xC0) != 0x80 && chars++ == maxChars)
            break;
        ++end;
    }
    return QString::fromUtf8(bytes.first(end));
}

} // namespace core
