#pragma once

#include <QByteArray>
#include <QMimeData>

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
    /** @p bytes are UTF-8 when @p utf8 is true, else one Latin-1 character a byte. */
    ClipboardText(QByteArray bytes, bool utf8);

    /** The editor's bytes, when @p data came from an editor; else null. */
    static const ClipboardText *from(const QMimeData *data);

    const QByteArray &bytes() const { return m_bytes; }
    bool isUtf8() const { return m_utf8; }
    /** The bytes are UTF-8 that reads back as the same bytes (nothing invalid to be replaced). */
    bool isValidUtf8() const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QByteArray m_bytes;
    bool m_utf8;
    mutable int m_valid = -1; // checked once, when first asked: unknown, no, yes
};

} // namespace platform
