#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace platform {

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

} // namespace platform
