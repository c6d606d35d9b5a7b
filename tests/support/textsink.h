#pragma once

#include "core/loadsink.h"

#include <QByteArray>

#include <stdexcept>
#include <utility>

/**
 * A load sink that keeps the text in memory, as the editor would: a load
 * empties it, a finished load clears its modified flag, an aborted one leaves
 * it empty. A call out of order (a piece with no load begun, a second end)
 * fails the load, so the reader's side of the contract is checked too.
 */
class TextSink : public core::LoadSink
{
public:
    explicit TextSink(qsizetype capacity = qsizetype(256) * 1024 * 1024)
        : m_capacity(capacity)
    {
    }

    QByteArrayView bytes() const { return m_text; }
    qsizetype byteLength() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    core::TextEncoding encoding() const { return m_encoding; }
    bool modified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }

    qsizetype loadCapacity() const override { return m_capacity; }
    void beginLoad(qsizetype, qsizetype) override
    {
        if (m_loading)
            throw std::logic_error("a load begun twice");
        m_loading = true;
        m_text.clear();
    }
    void appendLoad(QByteArrayView piece) override
    {
        if (!m_loading)
            throw std::logic_error("a piece outside a load");
        if (m_text.size() + piece.size() > m_capacity)
            throw std::logic_error("a piece past the capacity");
        m_text.append(piece);
    }
    void endLoad(core::TextEncoding encoding) override
    {
        if (!std::exchange(m_loading, false))
            throw std::logic_error("a load ended that was not begun");
        m_encoding = encoding;
        m_modified = false;
    }
    void abortLoad() override
    {
        m_loading = false;
        m_text.clear();
    }

private:
    qsizetype m_capacity;
    QByteArray m_text;
    core::TextEncoding m_encoding = core::TextEncoding::Utf8;
    bool m_modified = false;
    bool m_loading = false;
};
