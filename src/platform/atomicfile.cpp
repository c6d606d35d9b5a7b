#include "atomicfile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool writeAll(int fd, QByteArrayView bytes, int &error)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

/** Flushes and closes @p fd; false with @p error set when either fails. */
bool syncAndClose(int fd, int &error)
{
    bool ok = true;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

mode_t creationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

WriteResult writeInPlace(const QByteArray &target, QByteArrayView bytes)
{
    WriteResult r;
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return {WriteResult::Create, errno};
    int error = 0;
    if (!writeAll(fd, bytes, error)) {
        ::close(fd);
        return {WriteResult::Write, error};
    }
    if (!syncAndClose(fd, error))
        return {WriteResult::Write, error};
    return r;
}

} // namespace

WriteResult writeFileAtomically(const QString &fileName, QByteArrayView bytes)
{
    QByteArray target = QFile::encodeName(fileName);
    // Replace what a link points to, not the link.
    char resolved[PATH_MAX];
    if (::realpath(target.constData(), resolved))
        target = resolved;

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return {WriteResult::Create, EISDIR};
    if (exists && !S_ISREG(old.st_mode))
        return writeInPlace(target, bytes); // a device or pipe cannot be replaced
    if (exists) {
        // Replacing needs only the folder's permission: the file's own say
        // comes first, and a read-only file stays as it is, for root too.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return {WriteResult::Create, EACCES};
        const int probe = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            return {WriteResult::Create, errno};
        ::close(probe);
    }

    QByteArray dirBuf = target;
    const QByteArray dir = ::dirname(dirBuf.data());
    QByteArray baseBuf = target;
    const QByteArray base = ::basename(baseBuf.data());
    // An unnamed file first: a write killed half way leaves nothing behind.
    // It gets a name only once it holds every byte.
    QByteArray temp;
    int fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        temp = dir + "/." + base + ".XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM || error == EROFS) && exists && ::access(target.constData(), W_OK) == 0)
            return writeInPlace(target, bytes);
        return {WriteResult::Create, error};
    }

    int error = 0;
    auto fail = [&](WriteResult::Stage stage) {
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        return WriteResult{stage, error};
    };
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed to give the file away: it stays ours, which is what
            // any new file of ours would be.
        }
    } else {
        ::fchmod(fd, creationMode());
    }
    if (!writeAll(fd, bytes, error)) {
        ::close(fd);
        return fail(WriteResult::Write);
    }
    if (unnamed) {
        if (::fsync(fd) != 0 && errno != EINVAL) {
            error = errno;
            ::close(fd);
            return fail(WriteResult::Write);
        }
        temp = dir + "/." + base + "." + QByteArray::number(::getpid()) + ".tmp";
        ::unlink(temp.constData());
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) != 0) {
            error = errno;
            temp.clear();
            ::close(fd);
            return fail(WriteResult::Replace);
        }
        if (::close(fd) != 0) {
            error = errno;
            return fail(WriteResult::Write);
        }
    } else if (!syncAndClose(fd, error)) {
        return fail(WriteResult::Write);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        error = errno;
        return fail(WriteResult::Replace);
    }
    // The rename itself is durable only once the folder is flushed.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace platform
