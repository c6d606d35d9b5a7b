#include "clipboardtext.h"

#include "core/textbytes.h"

#include <utility>

namespace platform {

namespace {
const QString textPlain = QStringLiteral("text/plain");
} // namespace

ClipboardText::ClipboardText(QByteArray bytes, bool utf8)
    : m_bytes(std::move(bytes)), m_utf8(utf8)
{
}

bool ClipboardText::isValidUtf8() const
{
    if (!m_utf8)
        return false;
    if (m_valid < 0)
        m_valid = platform::isValidUtf8(m_bytes) ? 1 : 0;
    return m_valid == 1;
}

const ClipboardText *ClipboardText::from(const QMimeData *data)
{
    return qobject_cast<const ClipboardText *>(data);
}

QStringList ClipboardText::formats() const
{
    return {textPlain};
}

bool ClipboardText::hasFormat(const QString &mimeType) const
{
    return mimeType == textPlain;
}

QVariant ClipboardText::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != textPlain)
        return {};
    if (type.id() == QMetaType::QByteArray) {
        // What the X clipboard hands to other programs: UTF-8, shared when
        // the bytes are valid UTF-8 already.
        if (isValidUtf8())
            return m_bytes;
        return m_utf8 ? QString::fromUtf8(m_bytes).toUtf8() : QString::fromLatin1(m_bytes).toUtf8();
    }
    return m_utf8 ? QString::fromUtf8(m_bytes) : QString::fromLatin1(m_bytes);
}

} // namespace platform
