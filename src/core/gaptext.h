#pragma once

#include "core/bytesource.h"
#include "core/loadsink.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace core {

/**
 * A text rebuilt from a base and edits anywhere in it: the bytes with a gap
 * at the last edit, so that a run of edits near each other moves little. It
 * takes a load as an editor does (the base read from a file), and hands its
 * bytes out in two pieces, either side of the gap.
 */
class GapText : public LoadSink, public ByteSource
{
public:
    explicit GapText(qsizetype capacity = qsizetype(1) << 31)
        : m_capacity(capacity)
    {
    }

    qsizetype size() const override { return qsizetype(m_bytes.size()) - gapLength(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override;
    TextEncoding encoding() const { return m_encoding; }
    void setText(QByteArrayView bytes, TextEncoding encoding);

    /** Each returns false, changing nothing, when the edit falls outside the text. */
    bool insert(qsizetype position, QByteArrayView bytes);
    bool remove(qsizetype position, qsizetype length);
    /** An 8-bit text becomes UTF-8, each byte the character of that code. */
    void convertToUtf8();

    qsizetype loadCapacity() const override { return m_capacity; }
    void beginLoad(qsizetype expectedLength, qsizetype expectedLines) override;
    void appendLoad(QByteArrayView piece) override;
    void endLoad(TextEncoding encoding) override;
    void abortLoad() override;

private:
    qsizetype gapLength() const { return m_gapEnd - m_gapStart; }
    void moveGap(qsizetype position);
    void makeRoom(qsizetype bytes);

    std::vector<char> m_bytes;
    qsizetype m_gapStart = 0;
    qsizetype m_gapEnd = 0;
    TextEncoding m_encoding = TextEncoding::Utf8;
    qsizetype m_capacity;
};

} // namespace core
