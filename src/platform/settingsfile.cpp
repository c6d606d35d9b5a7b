/*
 * Moves the settings between disk and memory as raw byte lines, and turns single lines into text,
 * a font name or an integer. Reading feeds blocks to a line reader until it has its lines or the
 * file ends; writing joins the lines and hands them over in one piece. System failures leave as
 * Error exceptions carrying I/O error text.
 */
#include "settingsfile.h"

#include "atomicfile.h"
#include "error.h"
#include "filedescriptor.h"
#include "integertext.h"
#include "ioerror.h"
#include "settingslines.h"
#include "textbytes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

[[noreturn]] void fail(int errnoValue)
{
    throw Error(ioErrorText(ioErrorCode(errnoValue)));
}

} // namespace

QList<QByteArray> readSettingsFile(const QString &path)
{
    FileDescriptor fd(openWithoutWaiting(QFile::encodeName(path).constData(), O_RDONLY));
    if (fd.get() < 0)
        fail(errno);

    SettingsLineReader reader(settingsLineCount);
    char buffer[64 * 1024];
    qint64 total = 0;
    // The limit is checked before each read, so with full 64 KiB blocks the seventeenth is
    // refused.
    while (!reader.done()) {
        // Six lines that long are no settings: /dev/zero or a runaway file.
        if (total >= settingsReadLimit)
            fail(EFBIG);
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal arrived before any data did; nothing was consumed, so the read is simply
            // repeated.
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
        total += got;
        reader.feed(QByteArrayView(buffer, got));
    }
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
        throw Error(ioErrorText(3));
    fail(result.error);
}

QString settingsLineText(QByteArrayView line)
{
    // The fallback cannot fail, but does not round-trip: byte E9 becomes U+00E9, which
    // settingsLineBytes writes as C3 A9.
    return isValidUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

QString settingsFontName(QByteArrayView line)
{
    const QString text = settingsLineText(line);
    qsizetype end = 0;
    // A surrogate pair counts as one character and is never split, so 31 such pairs keep 62 code
    // units.
    for (int n = 0; n < fontNameLimit && end < text.size(); ++n)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

QByteArray settingsLineBytes(const QString &text)
{
    return text.toUtf8();
}

qint32 strToInt(QByteArrayView line)
{
    if (const std::optional<qint32> value = parseInteger(line))
        return *value;
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(settingsLineText(line)));
}

} // namespace platform
