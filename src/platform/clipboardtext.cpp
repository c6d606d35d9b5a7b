#include "clipboardtext.h"

#include "core/textbytes.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace platform {

namespace {
const QString textPlain = QStringLiteral("text/plain");

// NOTE: from a few MiB up the bytes go in huge pages: a copy of a text of a
// GiB would otherwise spend longer faulting in small pages than copying.
constexpr qsizetype hugePage = 2 * 1024 * 1024;
constexpr qsizetype hugeFrom = 4 * hugePage;

char *allocate(qsizetype size)
{
    if (size < hugeFrom) {
        void *p = std::malloc(size_t(std::max<qsizetype>(size, 1)));
        if (!p)
            throw std::bad_alloc();
        return static_cast<char *>(p);
    }
    const qsizetype rounded = (size + hugePage - 1) / hugePage * hugePage;
    void *p = std::aligned_alloc(size_t(hugePage), size_t(rounded));
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, size_t(rounded), MADV_HUGEPAGE);
    return static_cast<char *>(p);
}
} // namespace

void ClipboardText::Free::operator()(char *p) const
{
    std::free(p);
}

ClipboardText::ClipboardText(qsizetype size, bool utf8)
    : m_bytes(allocate(size)), m_begin(m_bytes.get()), m_size(size), m_utf8(utf8)
{
}

ClipboardText::ClipboardText(QByteArray bytes, bool utf8)
    : m_taken(std::move(bytes)), m_begin(m_taken.data()), m_size(m_taken.size()), m_utf8(utf8)
{
}

ClipboardText::~ClipboardText() = default;

bool ClipboardText::isValidUtf8() const
{
    if (!m_utf8)
        return false;
    if (m_valid < 0)
        m_valid = core::isValidUtf8(bytes()) ? 1 : 0;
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
        // What the X clipboard hands to other programs: UTF-8, a copy of its
        // own (a transfer may outlive this object).
        if (isValidUtf8())
            return bytes().toByteArray();
        return m_utf8 ? QString::fromUtf8(bytes()).toUtf8() : QString::fromLatin1(bytes()).toUtf8();
    }
    return m_utf8 ? QString::fromUtf8(bytes()) : QString::fromLatin1(bytes());
}

} // namespace platform
