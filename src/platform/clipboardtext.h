#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMimeData>

#include <memory>

namespace platform {

/**
 * Text put on the clipboard as the editor's own bytes, turned into the
 * toolkit's UTF-16 only when a paste asks for it: a copy of a big selection
 * costs a copy of its bytes and not a conversion. Other programs (and the
 * toolkit) see plain text, as a QMimeData given setText() would offer it.
 */
class ClipboardText : public QMimeData
{
    Q_OBJECT

public:
    /**
     * Room for @p size bytes, to be filled through data(): UTF-8 when
     * @p utf8 is true, else one Latin-1 character a byte.
     */
    ClipboardText(qsizetype size, bool utf8);
    /** The bytes given, kept as they are: no copy of them is made. */
    ClipboardText(QByteArray bytes, bool utf8);
    ~ClipboardText() override;

    /** The editor's bytes, when @p data came from an editor; else null. */
    static const ClipboardText *from(const QMimeData *data);

    char *data() { return m_begin; }
    QByteArrayView bytes() const { return QByteArrayView(m_begin, m_size); }
    bool isUtf8() const { return m_utf8; }
    /** The bytes are UTF-8 that reads back as the same bytes (nothing invalid to be replaced). */
    bool isValidUtf8() const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    struct Free
    {
        void operator()(char *p) const;
    };
    std::unique_ptr<char, Free> m_bytes;
    QByteArray m_taken; // or the bytes given
    char *m_begin;
    qsizetype m_size;
    bool m_utf8;
    mutable int m_valid = -1; // checked once, when first asked: unknown, no, yes
};

} // namespace platform
