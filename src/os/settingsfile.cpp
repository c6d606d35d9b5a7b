/*
 * Reads and writes a settings file as lines of bytes and throws core::Error on failure. Reading
 * feeds chunks of up to 64 KiB to a line reader until it is done or the file ends; writing joins
 * all lines in memory and hands them to writeFileAtomically() in one call.
 */
#include "settingsfile.h"

#include "atomicfile.h"
#include "core/error.h"
#include "core/filenames.h"
#include "filedescriptor.h"
#include "core/ioerror.h"
#include "core/settingslines.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

[[noreturn]] void fail(int errnoValue)
{
    throw core::Error(core::ioErrorText(core::ioErrorCode(errnoValue)));
}

} // namespace

QList<QByteArray> readSettingsFile(const QString &path)
{
    FileDescriptor fd(openWithoutWaiting(core::encodeFileName(path).constData(), O_RDONLY));
    if (fd.get() < 0)
        fail(errno);

    core::SettingsLineReader reader(core::settingsLineCount);
    char buffer[64 * 1024];
    qint64 total = 0;
    // The limit is tested before each read: sixteen full reads make 1048576 bytes, and the next
    // pass fails if the reader is still not done.
    while (!reader.done()) {
        // Six lines that long are no settings: /dev/zero or a runaway file.
        if (total >= settingsReadLimit)
            fail(EFBIG);
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
        total += got;
        reader.feed(QByteArrayView(buffer, got));
    }
    // close() gives up the descriptor even when it fails, so the destructor does not close it
    // again while the error is thrown.
    if (const int e = fd.close())
        fail(e);
    return reader.finish();
}

void writeSettingsFile(const QString &path, const QList<QByteArray> &lines)
{
    QByteArray content;
    for (const QByteArray &line : lines)
        content += line + "\r\n";

    const WriteResult result = writeFileAtomically(path, content);
    if (result.ok())
        return;
    // Creating a file in a folder that does not exist: the path is not found.
    if (result.stage == WriteResult::Create && result.error == ENOENT)
        throw core::Error(core::ioErrorText(3));
    fail(result.error);
}

} // namespace os
