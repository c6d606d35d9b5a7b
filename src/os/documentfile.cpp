#include "documentfile.h"

#include "atomicfile.h"
#include "core/error.h"
#include "filedescriptor.h"
#include "platform/memo.h"
#include "core/textbytes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
 * Sizes the editor from the first piece: the rest of a regular file is
 * expected to gain as many CRs and hold as many lines, in proportion.
 */
void beginLoad(Memo &memo, const struct stat &st, qsizetype got, const QByteArray &first)
{
    const qsizetype lines = std::count(first.cbegin(), first.cend(), '\n');
    if (!S_ISREG(st.st_mode) || got <= 0 || st.st_size <= got) {
        memo.beginLoad(first.size(), lines);
        return;
    }
    const double scale = double(st.st_size) / double(got);
    memo.beginLoad(qsizetype(double(first.size()) * scale), qsizetype(double(lines) * scale));
}

} // namespace

void loadDocumentFile(const QString &fileName, Memo &memo)
{
    const QByteArray path = QFile::encodeName(fileName);
    FileDescriptor fd(openWithoutWaiting(path.constData(), O_RDONLY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode)
        || S_ISSOCK(st.st_mode))
        throw Error(QStringLiteral("Cannot open file %1").arg(fileName));
    if (S_ISREG(st.st_mode)) {
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (st.st_size > memo.capacity())
            throw Error(QStringLiteral("Text exceeds memo capacity"));
    }

    QByteArray in(chunkSize, Qt::Uninitialized);
    QByteArray out;
    LineBreakNormaliser breaks;
    Utf8Validator utf8;
    qsizetype loaded = 0;
    bool begun = false;
    try {
        for (;;) {
            const qsizetype got = readSome(fd.get(), in.data(), in.size());
            if (got < 0)
                throw Error(QStringLiteral("Cannot read file %1").arg(fileName));
            out.resize(0); // keeps the room reserved
            if (got == 0)
                breaks.finish(out);
            else
                breaks.feed(QByteArrayView(in.constData(), got), out);
            if (!out.isEmpty()) {
                loaded += out.size();
                if (loaded > memo.capacity())
                    throw Error(QStringLiteral("Text exceeds memo capacity"));
                if (!begun) {
                    beginLoad(memo, st, got, out);
                    begun = true;
                }
                utf8.feed(out);
                memo.appendLoad(out);
            }
            if (got == 0)
                break;
        }
    } catch (...) {
        if (begun)
            memo.abortLoad();
        throw;
    }
    if (begun)
        memo.endLoad(utf8.finish() ? Memo::Encoding::Utf8 : Memo::Encoding::EightBit);
}

void saveDocumentFile(const QString &fileName, QByteArrayView bytes)
{
    const WriteResult r = writeFileAtomically(fileName, bytes);
    if (r.stage == WriteResult::Write)
        throw Error(QStringLiteral("Stream write error"));
    if (!r.ok())
        throw Error(QStringLiteral("Cannot create file %1").arg(fileName));
}

} // namespace platform
