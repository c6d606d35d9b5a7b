/*
 * Ignores the file-size signal for the whole process and reads the file creation mask from
 * /proc/self/status, falling back to 077 whenever it cannot be had.
 */
#include "processsetup.h"

#include "filedescriptor.h"

#include <QByteArray>

#include <csignal>

namespace os {

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

mode_t processUmask()
{
    constexpr mode_t unknown = 077;
    const FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return unknown;
    QByteArray status;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        status.append(buffer, got);
    }
    // The line break in the pattern ties the match to a line's start; a value of 0022 is read as
    // octal, 18 in decimal.
    const qsizetype at = status.startsWith("Umask:") ? 0 : status.indexOf("\nUmask:");
    if (at < 0)
        return unknown;
    const qsizetype from = status.indexOf(':', at) + 1;
    const qsizetype end = status.indexOf('\n', from);
    bool ok = false;
    const uint mask = status.mid(from, end < 0 ? -1 : end - from).trimmed().toUInt(&ok, 8);
    return ok && mask <= 0777 ? mode_t(mask) : unknown;
}

} // namespace os
