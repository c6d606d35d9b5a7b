#include "documentfile.h"

#include "atomicfile.h"
#include "filedescriptor.h"

#include "core/checksum.h"
#include "core/error.h"
#include "core/filenames.h"
#include "core/textbytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

constexpr qsizetype chunkSize = 256 * 1024;

/**
 * Fills @p buffer from @p fd; returns the bytes read, 0 at the end, -1 on
 * error. A source with nothing to give now (EAGAIN: a terminal nobody types
 * into, /proc/kmsg) is an error, not something to wait for.
 */
qsizetype readSome(int fd, char *buffer, qsizetype size)
{
    qsizetype total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, buffer + total, size_t(size - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

/**
 * Sizes the sink from the first piece: the rest of a regular file is
 * expected to gain as many CRs and hold as many lines, in proportion.
 */
void beginLoad(core::LoadSink &sink, const struct stat &st, qsizetype got, const QByteArray &first)
{
    const qsizetype lines = std::count(first.cbegin(), first.cend(), '\n');
    if (!S_ISREG(st.st_mode) || got <= 0 || st.st_size <= got) {
        sink.beginLoad(first.size(), lines);
        return;
    }
    const double scale = double(st.st_size) / double(got);
    sink.beginLoad(qsizetype(double(first.size()) * scale), qsizetype(double(lines) * scale));
}

// A UTF-16 file is read whole and converted, with three copies of it in
// memory at the peak: it is refused above this size, whatever the capacity.
constexpr qsizetype utf16MaxBytes = qsizetype(512) * 1024 * 1024;

/** Bytes past which a UTF-16 file is refused: two bytes give one at least, and it is read whole. */
qsizetype utf16Limit(qsizetype capacity)
{
    return capacity > (utf16MaxBytes - 2) / 2 ? utf16MaxBytes : 2 * capacity + 2;
}

/**
 * Loads a whole file that starts with a UTF-16 byte order mark: as UTF-16 when
 * it is valid, as 8-bit text (as any other file) when it is not.
 */
void loadUtf16(core::LoadSink &sink, const QByteArray &raw)
{
    const core::Utf16Order order = core::utf16Order(raw);
    QByteArray text;
    const bool valid = core::utf16ToUtf8(QByteArrayView(raw).sliced(2), order, text);
    if (!valid)
        text = QByteArray(raw);
    text = core::normaliseLineBreaks(text);
    if (text.size() > sink.loadCapacity())
        throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    // Even an empty text keeps its encoding: saved, it gets its mark back.
    try {
        sink.beginLoad(text.size(), std::count(text.cbegin(), text.cend(), '\n'));
        sink.appendLoad(text);
    } catch (...) {
        sink.abortLoad();
        throw;
    }
    sink.endLoad(!valid ? core::TextEncoding::EightBit
                        : order == core::Utf16Order::LittleEndian ? core::TextEncoding::Utf16LE : core::TextEncoding::Utf16BE);
}

} // namespace

bool loadDocument(const QString &fileName, core::LoadSink &sink, const FileProgress &progress,
                  core::journal::FileIdentity *identity)
{
    const QByteArray path = core::encodeFileName(fileName);
    FileDescriptor fd(openWithoutWaiting(path.constData(), O_RDONLY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode)
        || S_ISSOCK(st.st_mode))
        throw core::Error(QStringLiteral("Cannot open file %1").arg(fileName));
    if (S_ISREG(st.st_mode)) {
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (st.st_size > sink.loadCapacity())
            throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    }

    QByteArray in(chunkSize, Qt::Uninitialized);
    QByteArray out;
    core::LineBreakNormaliser breaks;
    core::Utf8Validator utf8;
    qsizetype loaded = 0;
    qint64 read = 0;
    const qint64 total = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    bool begun = false;
    bool first = true;
    core::Checksum sum;
    QByteArray utf16; // a file with a UTF-16 mark, whole
    try {
        for (;;) {
            const qsizetype got = readSome(fd.get(), in.data(), in.size());
            if (got < 0)
                throw core::Error(QStringLiteral("Cannot read file %1").arg(fileName));
            read += got;
            if (identity)
                sum.update(QByteArrayView(in.constData(), got)); // while the piece is in the cache
            if (progress && !progress(read, total)) {
                if (begun)
                    sink.abortLoad();
                return false;
            }
            if (std::exchange(first, false) && core::utf16Order(QByteArrayView(in.constData(), got)) != core::Utf16Order::None)
                utf16 = QByteArray(in.constData(), got);
            else if (!utf16.isEmpty())
                utf16.append(in.constData(), got);
            if (!utf16.isEmpty()) {
                if (utf16.size() > utf16Limit(sink.loadCapacity()))
                    throw core::Error(QStringLiteral("Text exceeds memo capacity"));
                if (got == 0)
                    break;
                continue;
            }
            out.resize(0); // keeps the room reserved
            if (got == 0)
                breaks.finish(out);
            else
                breaks.feed(QByteArrayView(in.constData(), got), out);
            if (!out.isEmpty()) {
                loaded += out.size();
                if (loaded > sink.loadCapacity())
                    throw core::Error(QStringLiteral("Text exceeds memo capacity"));
                if (!begun) {
                    begun = true; // a failure inside still leaves the sink to be emptied
                    beginLoad(sink, st, got, out);
                }
                utf8.feed(out);
                sink.appendLoad(out);
            }
            if (got == 0)
                break;
        }
        // A file written while it was read (cut and written again, say) gave
        // a mix of two texts, or part of one: it is refused, as a failed read.
        // NOTE: a file that only grew while it was read (a log) is refused too.
        // One that says it is empty (/proc's) has no size to keep.
        struct stat after {};
        if (S_ISREG(st.st_mode) && st.st_size > 0
            && (::fstat(fd.get(), &after) != 0 || after.st_size != st.st_size || read != st.st_size
                || after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec))
            throw core::Error(QStringLiteral("Cannot read file %1").arg(fileName));
    } catch (...) {
        if (begun)
            sink.abortLoad();
        throw;
    }
    if (identity) {
        identity->device = quint64(st.st_dev);
        identity->inode = quint64(st.st_ino);
        identity->size = read;
        identity->modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        identity->checksum = sum.value();
    }
    if (!utf16.isEmpty())
        loadUtf16(sink, utf16);
    else if (begun)
        sink.endLoad(utf8.finish() ? core::TextEncoding::Utf8 : core::TextEncoding::EightBit);
    return true;
}

namespace {
/** The file as it is now, named: its identity, its size and the checksum of @p sum. */
core::journal::FileIdentity identityOf(const QString &fileName, const core::SummedSource &sum)
{
    core::journal::FileIdentity id;
    struct stat st {};
    if (::stat(core::encodeFileName(fileName).constData(), &st) == 0) {
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
        id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    id.size = sum.size();
    id.checksum = sum.whole() ? sum.value() : ~sum.value();
    return id;
}

/** Bytes on their way to a file, telling @p progress as each piece is taken. */
class ReportedSource : public core::ByteSource
{
public:
    ReportedSource(const core::ByteSource &bytes, const FileProgress &progress)
        : m_bytes(bytes)
        , m_progress(progress)
    {
    }
    qsizetype size() const override { return m_bytes.size(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override
    {
        if (m_progress)
            m_progress(offset, size());
        return m_bytes.piece(offset, most);
    }

private:
    const core::ByteSource &m_bytes;
    const FileProgress &m_progress;
};

/** Writes @p bytes whole or not at all; @p fileName's identity afterwards. */
core::journal::FileIdentity writeDocumentFile(const QString &fileName, const core::ByteSource &bytes)
{
    const core::SummedSource summed(bytes);
    const WriteResult r = writeFileAtomically(fileName, summed);
    if (r.stage == WriteResult::Write)
        throw core::Error(QStringLiteral("Stream write error"));
    // A file other than the target that could not be made (the copy of the
    // old bytes) is named itself: it is what stands in the way.
    if (!r.ok())
        throw core::Error(QStringLiteral("Cannot create file %1").arg(r.failedName.isEmpty() ? fileName : r.failedName));
    return identityOf(fileName, summed);
}
} // namespace

core::journal::FileIdentity saveDocument(const QString &fileName, const DocumentText &text, const FileProgress &progress)
{
    const ReportedSource reported(text.bytes, progress);
    if (text.encoding != core::TextEncoding::Utf16LE && text.encoding != core::TextEncoding::Utf16BE)
        return writeDocumentFile(fileName, reported);
    // Converted whole: a UTF-16 text is written from a copy.
    QByteArray whole(reported.size(), Qt::Uninitialized);
    reported.copyTo(0, whole.size(), whole.data());
    const core::Utf16Order order =
        text.encoding == core::TextEncoding::Utf16LE ? core::Utf16Order::LittleEndian : core::Utf16Order::BigEndian;
    const QByteArray converted = core::utf8ToUtf16(whole, order);
    whole = QByteArray();
    return writeDocumentFile(fileName, core::ByteView(converted));
}

} // namespace os
