#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

namespace core {

/**
 * Bytes handed out piece by piece, so that a writer never needs them in one
 * block: an editor's text around its gap, without a copy.
 */
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    virtual qsizetype size() const = 0;
    /** The bytes from @p offset (below size()) on: at least one, at most @p most. */
    virtual QByteArrayView piece(qsizetype offset, qsizetype most) const = 0;

    /** Copies the @p count bytes from @p offset on into @p out, piece by piece. */
    void copyTo(qsizetype offset, qsizetype count, char *out) const
    {
        for (const qsizetype end = offset + count; offset < end;) {
            const QByteArrayView p = piece(offset, end - offset);
            Q_ASSERT(!p.isEmpty());
            std::memcpy(out, p.data(), size_t(p.size()));
            out += p.size();
            offset += p.size();
        }
    }
};

/** Bytes that are in one block already. */
class ByteView : public ByteSource
{
public:
    explicit ByteView(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    qsizetype size() const override { return m_bytes.size(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override
    {
        return m_bytes.sliced(offset, qMin(most, m_bytes.size() - offset));
    }

private:
    QByteArrayView m_bytes;
};

} // namespace core
