#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

namespace core {

/**
 * The editor's lines as they stood at one moment: its own copy of the text's
 * bytes and where each line lies in them, so that later edits cannot change
 * what it gives.
 */
class TextRows
{
public:
    struct Span
    {
        qsizetype start;
        qsizetype length;
    };

    TextRows() = default;
    TextRows(QByteArray text, std::vector<Span> rows, bool utf8);
    /** Over bytes shared with their owner, who swaps a copy in before the bytes change. */
    TextRows(std::shared_ptr<const QByteArray> text, std::vector<Span> rows, bool utf8);

    int count() const { return int(m_rows.size()); }
    /** The bytes of line @p index, without any line break. */
    QByteArrayView line(int index) const;
    /** Line @p index as text, decoded as UTF-8 or as 8-bit Latin-1, cut to at most @p maxChars characters. */
    QString text(int index, int maxChars) const;

private:
    std::shared_ptr<const QByteArray> m_text;
    std::vector<Span> m_rows;
    bool m_utf8 = true;
};

/** @p bytes as text, at most @p maxChars characters (code points) of it. */
QString decodeLine(QByteArrayView bytes, bool utf8, int maxChars);

} // namespace core
