#include "atomicfile.h"

#include "filedescriptor.h"
#include "ownfolder.h"
#include "processsetup.h"

#include "core/checksum.h"

#include "core/filenames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace os {

namespace {

bool writeAll(int fd, const char *p, qsizetype left, int &error)
{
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

// A piece at a time: the source's pieces are the editor's own memory, and
// a progress shown meanwhile moves with them.
constexpr qsizetype pieceSize = qsizetype(16) * 1024 * 1024;

bool writeAll(int fd, const core::ByteSource &bytes, int &error)
{
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        const QByteArrayView piece = bytes.piece(at, std::min(pieceSize, size - at));
        if (piece.isEmpty()) {
            error = EIO;
            return false;
        }
        if (!writeAll(fd, piece.data(), piece.size(), error))
            return false;
        at += piece.size();
    }
    return true;
}

/** Flushes @p fd; false with @p error set when it fails (a device that takes no flush is fine). */
bool flush(int fd, int &error)
{
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
        return false;
    }
    return true;
}

mode_t creationMode()
{
    return 0666 & ~processUmask();
}

// ---- Names of our own temporary files -------------------------------------

// ".onotepad.<pid, 8 hex digits>.<12 random letters and digits>": short
// whatever the target's name, unguessable, and it says which process made it,
// so that a later save can tell a leftover of a killed save from a save in
// progress.
constexpr char tempPrefix[] = ".onotepad.";
// On a copy of a file's old bytes: the file's name, and the size and
// checksum of the new bytes once they are all written.
constexpr char copyTargetAttribute[] = "user.onotepad.target";
constexpr char copyNewAttribute[] = "user.onotepad.new";
constexpr int tempPrefixLength = sizeof tempPrefix - 1;
constexpr int tempPidLength = 8;
constexpr int tempRandomLength = 12;
constexpr int tempNameLength = tempPrefixLength + tempPidLength + 1 + tempRandomLength;
constexpr char randomLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// A name taken by someone else is tried again, with other letters, this often.
constexpr int nameTries = 100;

QByteArray randomLettersOf(int count)
{
    QByteArray s(count, Qt::Uninitialized);
    for (char &c : s)
        c = randomLetters[QRandomGenerator::system()->bounded(int(sizeof randomLetters - 1))];
    return s;
}

QByteArray tempName()
{
    return tempPrefix + QByteArray::number(qulonglong(::getpid()), 16).rightJustified(tempPidLength, '0') + '.'
        + randomLettersOf(tempRandomLength);
}

/** The process that made the temporary file @p name, or 0 when the name is none of ours. */
pid_t tempNameOwner(const char *name)
{
    if (std::strlen(name) != size_t(tempNameLength) || std::strncmp(name, tempPrefix, tempPrefixLength) != 0
        || name[tempPrefixLength + tempPidLength] != '.')
        return 0;
    qulonglong pid = 0;
    for (int i = tempPrefixLength; i < tempPrefixLength + tempPidLength; ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return 0;
        pid = pid * 16 + qulonglong(digit);
    }
    for (int i = tempPrefixLength + tempPidLength + 1; i < tempNameLength; ++i) {
        if (!std::strchr(randomLetters, name[i]))
            return 0;
    }
    return pid > 0 && pid <= qulonglong(INT_MAX) ? pid_t(pid) : 0;
}

/**
 * Removes our temporary files that a killed save left in the folder: only
 * names of our own pattern, only regular files of this user, only when the
 * process that made them is gone, and only once they are a minute old (a
 * save of the same name from another machine or container sharing the
 * folder, whose process this one cannot see, is still writing to its file).
 */
void removeLeftovers(int dirFd)
{
    FileDescriptor listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listFd.get() < 0)
        return;
    DIR *dir = ::fdopendir(listFd.get());
    if (!dir)
        return;
    listFd.release(); // closedir closes it
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t pid = tempNameOwner(entry->d_name);
        if (pid == 0 || pid == ::getpid())
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now - st.st_mtime < 60)
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

/** A file being written, unnamed or under one of our temporary names, in the folder @p dirFd. */
struct TempFile
{
    FileDescriptor fd{-1};
    QByteArray name; // empty while unnamed
};

/**
 * An unnamed file in the folder first: a write killed half way leaves nothing
 * behind. Where the file system has no unnamed files, a new file of a fresh
 * name.
 */
TempFile createTemp(int dirFd, int &error)
{
    TempFile t;
    t.fd.reset(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (t.fd.get() >= 0)
        return t;
    for (int i = 0; i < nameTries; ++i) {
        t.name = tempName();
        t.fd.reset(::openat(dirFd, t.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (t.fd.get() >= 0 || errno != EEXIST)
            break;
    }
    if (t.fd.get() < 0) {
        error = errno;
        t.name.clear();
    }
    return t;
}

/** Throws the file away (its name, if it has one). */
void discard(int dirFd, TempFile &t)
{
    t.fd.reset(-1);
    if (!t.name.isEmpty())
        ::unlinkat(dirFd, t.name.constData(), 0);
    t.name.clear();
}

/**
 * Gives a whole, flushed, unnamed file a name: @p name followed by random
 * letters, or one of our temporary names when @p name is empty; tried again
 * with other letters while the name is taken. The file stays open.
 */
bool nameWhole(int dirFd, TempFile &t, const QByteArray &name, int &error)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(t.fd.get());
    for (int i = 0; i < nameTries; ++i) {
        const QByteArray candidate = name.isEmpty() ? tempName() : name + '.' + randomLettersOf(tempRandomLength);
        if (::linkat(AT_FDCWD, self.constData(), dirFd, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            t.name = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return false;
}

// ---- Keeping the old file's owner, mode and attributes ------------------------

/** Whether this process may make a file of its own belong to @p uid and @p gid. */
bool mayGiveTo(uid_t uid, gid_t gid)
{
    if (::geteuid() == 0)
        return true;
    if (uid != ::geteuid())
        return false;
    if (gid == ::getegid())
        return true;
    gid_t groups[NGROUPS_MAX];
    const int n = ::getgroups(NGROUPS_MAX, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

/** The names of the file's extended attributes; false when they cannot be listed. */
bool attributeNames(int fd, QList<QByteArray> &names)
{
    names.clear();
    QByteArray list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP; // a file system without them: there are none
        list.resize(size);
        const ssize_t got = ::flistxattr(fd, list.data(), size_t(list.size()));
        if (got >= 0) {
            list.resize(got);
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (const QByteArray &name : list.split('\0')) {
        if (!name.isEmpty())
            names.append(name);
    }
    return true;
}

bool attributeValue(int fd, const QByteArray &name, QByteArray &value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        if (got >= 0) {
            value.resize(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

/**
 * Gives the new file the old one's owner and group, then its mode (in this
 * order: a change of owner clears setuid and setgid), then exactly its
 * extended attributes, the ACL among them (system.posix_acl_access). False
 * when any of it cannot be done; the new file must then not replace the old.
 */
bool copyOwnerModeAndAttributes(int oldFd, int newFd, const struct stat &old)
{
    if (::fchown(newFd, old.st_uid, old.st_gid) != 0 || ::fchmod(newFd, old.st_mode & 07777) != 0)
        return false;
    QList<QByteArray> oldNames, newNames;
    if (!attributeNames(oldFd, oldNames) || !attributeNames(newFd, newNames))
        return false;
    // What the folder's default ACL gave the new file, the old one may lack.
    for (const QByteArray &name : std::as_const(newNames)) {
        if (!oldNames.contains(name) && ::fremovexattr(newFd, name.constData()) != 0)
            return false;
    }
    QByteArray value, present;
    for (const QByteArray &name : std::as_const(oldNames)) {
        if (!attributeValue(oldFd, name, value))
            return false;
        if (newNames.contains(name) && attributeValue(newFd, name, present) && present == value)
            continue;
        if (::fsetxattr(newFd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    struct stat now {};
    return ::fstat(newFd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid
        && (now.st_mode & 07777) == (old.st_mode & 07777);
}

// ---- Writing over the old file ------------------------------------------

/**
 * The folder of our own in the user's cache folder ($XDG_CACHE_HOME or
 * ~/.cache, then "onotepad"); @p path receives its name. A link to a folder
 * of this user's is taken: the user may keep the cache elsewhere.
 */
int openCacheFolder(int &error, QByteArray *path = nullptr)
{
    return openOwnFolder("XDG_CACHE_HOME", ".cache", error, FolderLink::Followed, path);
}

/** The first bytes of @p base, at most @p limit, not ending inside a UTF-8 character. */
QByteArray cutName(const QByteArray &base, qsizetype limit)
{
    if (base.size() <= limit)
        return base;
    qsizetype end = limit;
    while (end > 0 && (uchar(base.at(end)) & 0xC0) == 0x80)
        --end;
    return base.left(end);
}

/**
 * A whole copy of the file's @p size bytes, named after it, in the cache
 * folder: what the user has left if the write over the file is killed.
 */
bool copyAside(int fd, qint64 size, const QByteArray &target, const QByteArray &base, int cacheFd, TempFile &copy,
               int &error)
{
    copy = createTemp(cacheFd, error);
    if (copy.fd.get() < 0)
        return false;
    // Whose old bytes these are, and that the save is still going on: a
    // later start offers back a copy whose save was cut off. Without
    // attributes on this file system, it is offered by its name alone.
    ::fsetxattr(copy.fd.get(), copyTargetAttribute, target.constData(), size_t(target.size()), 0);
    ::flock(copy.fd.get(), LOCK_EX | LOCK_NB);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), size - at)), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            return false;
        }
        if (!writeAll(copy.fd.get(), buffer.constData(), got, error))
            return false;
        at += got;
    }
    if (!flush(copy.fd.get(), error))
        return false;
    // It gets its lasting name only once it is whole.
    const QByteArray lasting = cutName(base, 200);
    if (copy.name.isEmpty())
        return nameWhole(cacheFd, copy, lasting, error);
    for (int i = 0; i < nameTries; ++i) {
        const QByteArray named = lasting + '.' + randomLettersOf(tempRandomLength);
        if (::renameat2(cacheFd, copy.name.constData(), cacheFd, named.constData(), RENAME_NOREPLACE) == 0) {
            copy.name = named;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return false;
}

/**
 * Writes the file over its old bytes, for a file that cannot be replaced
 * (its folder takes no new file, or replacing would lose an owner, a hard
 * link or attributes). Every failure it can foresee comes before the first
 * byte is changed: the file-size limit, and room on the disk for the new
 * size. A whole copy of the old bytes waits in the cache folder until the new
 * ones are flushed; the file is cut to its new size only at the end.
 */
WriteResult writeInPlace(int fd, const struct stat &old, const QByteArray &target, const QByteArray &base,
                         const core::ByteSource &bytes)
{
    int error = 0;
    const qint64 size = bytes.size();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        return {WriteResult::Write, EFBIG};
    if (size > old.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, old.st_size, size - old.st_size) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            return {WriteResult::Write, errno};
        // No reserving on this file system: at least the room must be there.
        struct statvfs vfs {};
        if (::fstatvfs(fd, &vfs) == 0 && qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < size - old.st_size)
            return {WriteResult::Write, ENOSPC};
    }

    // Without its copy of the old bytes the file is not touched; the failure
    // names the copy, which is what the user has to mend (the cache folder).
    QByteArray cachePath;
    FileDescriptor cacheFd(openCacheFolder(error, &cachePath));
    const QString copyName = cachePath.isEmpty() ? QString() : core::decodeFileName(cachePath + '/' + cutName(base, 200));
    if (cacheFd.get() < 0)
        return {WriteResult::Create, error, copyName};
    // Copies cut short by a kill, where they could not be made unnamed.
    removeLeftovers(cacheFd.get());
    TempFile copy;
    if (!copyAside(fd, old.st_size, target, base, cacheFd.get(), copy, error)) {
        discard(cacheFd.get(), copy);
        return {WriteResult::Create, error, copyName};
    }

    // What the file holds once every new byte is in, told before the first
    // is written: a copy left by a save cut off after that is no loss.
    core::Checksum sum;
    for (qsizetype at = 0; at < size;) {
        const QByteArrayView piece = bytes.piece(at, size - at);
        sum.update(piece);
        at += piece.size();
    }
    const QByteArray whole = QByteArray::number(size) + ' ' + QByteArray::number(sum.value(), 16);
    ::fsetxattr(copy.fd.get(), copyNewAttribute, whole.constData(), size_t(whole.size()), 0);

    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 || (error = errno, false);
    ok = ok && writeAll(fd, bytes, error);
    if (ok && ::ftruncate(fd, size) != 0) {
        error = errno;
        ok = false;
    }
    ok = ok && flush(fd, error);
    if (!ok) {
        // Put the old bytes back; the copy stays where it is unless that worked.
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        bool restored = ::lseek(fd, 0, SEEK_SET) == 0;
        int ignored = 0;
        for (qint64 at = 0; restored && at < old.st_size;) {
            const ssize_t got = ::pread(copy.fd.get(), buffer.data(), size_t(std::min<qint64>(buffer.size(), old.st_size - at)), at);
            restored = got > 0 && writeAll(fd, buffer.constData(), got, ignored);
            at += std::max<ssize_t>(got, 0);
        }
        restored = restored && ::ftruncate(fd, old.st_size) == 0 && flush(fd, ignored);
        copy.fd.reset(-1);
        if (restored)
            discard(cacheFd.get(), copy);
        return {WriteResult::Write, error};
    }
    discard(cacheFd.get(), copy);
    return {};
}

/**
 * A pipe, terminal or other device: written as it is, without waiting; one
 * that would block (a pipe nobody reads, a stopped terminal) fails at once.
 */
WriteResult writeToDevice(const QByteArray &target, const core::ByteSource &bytes)
{
    FileDescriptor fd(openWithoutWaiting(target.constData(), O_WRONLY));
    if (fd.get() < 0)
        return {WriteResult::Create, errno};
    int error = 0;
    if (!writeAll(fd.get(), bytes, error))
        return {error == EAGAIN ? WriteResult::Create : WriteResult::Write, error};
    if (const int e = fd.close())
        return {WriteResult::Write, e};
    return {};
}

// ---- Opening the target as the kernel does -----------------------------------

/**
 * A write lock on the whole file (an open file description lock, which
 * conflicts with every other save's, in this process too), waited for until
 * @p deadline. A file system without such locks has nothing to wait for.
 */
bool lockWhole(int fd, const QDeadlineTimer &deadline, int &error)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    qint64 pause = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES)
            return true;
        if (deadline.hasExpired()) {
            error = ETXTBSY; // in use: the sharing violation
            return false;
        }
        ::usleep(useconds_t(std::clamp<qint64>(deadline.remainingTime(), 1, pause) * 1000));
        pause = std::min<qint64>(pause * 2, 50);
    }
}

/**
 * The folder that holds the file the kernel opened as @p fd, its full name and
 * its name there, as the kernel tells them once it has opened it; false when
 * they cannot be known (a name longer than a path may be, a file whose name
 * has gone or changed meanwhile).
 */
bool folderOf(int fd, const struct stat &st, FileDescriptor &dirFd, QByteArray &path, QByteArray &base)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray name(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(self.constData(), name.data(), size_t(name.size()));
    if (n <= 0 || n >= name.size() || name.at(0) != '/')
        return false;
    name.truncate(n);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray dir = slash == 0 ? QByteArray("/") : name.left(slash);
    const QByteArray last = name.mid(slash + 1);
    dirFd.reset(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat there {};
    if (last.isEmpty() || dirFd.get() < 0 || ::fstatat(dirFd.get(), last.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        dirFd.reset(-1);
        return false;
    }
    path = name;
    base = last;
    return true;
}

/**
 * Whether no rename in its folder can replace the file: something is mounted
 * on its name (a bind mount, as /etc/hosts is in a container), or the folder
 * is append-only or immutable (it lets no name be replaced or removed, so a
 * whole new file made there would stay for good).
 */
bool cannotBeReplaced(int dirFd, int fd)
{
    struct statx folder {}, file {};
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0
        || ::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file) != 0)
        return false;
    if ((folder.stx_mask & file.stx_mask & STATX_MNT_ID) != 0 && folder.stx_mnt_id != file.stx_mnt_id)
        return true;
    return (folder.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

/**
 * Writes the bytes to a new file in @p dirFd and renames it onto @p base. With
 * @p old (the file now there, open as @p oldFd), the new file takes its owner,
 * mode and attributes; @p overIt is set when the old file should be written
 * over instead (the folder takes no new file, or lets none replace the old).
 */
WriteResult replaceFile(int dirFd, const QByteArray &base, const core::ByteSource &bytes, int oldFd, const struct stat *old,
                        bool &overIt)
{
    overIt = false;
    int error = 0;
    TempFile temp = createTemp(dirFd, error);
    if (temp.fd.get() < 0) {
        overIt = old && (error == EACCES || error == EPERM || error == EROFS);
        return {WriteResult::Create, error};
    }
    // The bytes first: a write by anyone but root clears setuid and setgid.
    if (!writeAll(temp.fd.get(), bytes, error)) {
        discard(dirFd, temp);
        return {WriteResult::Write, error};
    }
    if (old && !copyOwnerModeAndAttributes(oldFd, temp.fd.get(), *old)) {
        discard(dirFd, temp);
        overIt = true;
        return {WriteResult::Create, EPERM};
    }
    if (!old)
        ::fchmod(temp.fd.get(), creationMode());
    if (!flush(temp.fd.get(), error)) {
        discard(dirFd, temp);
        return {WriteResult::Write, error};
    }
    if (temp.name.isEmpty() && !nameWhole(dirFd, temp, QByteArray(), error)) {
        discard(dirFd, temp);
        return {WriteResult::Replace, error};
    }
    if ((error = temp.fd.close()) != 0) {
        discard(dirFd, temp);
        return {WriteResult::Write, error};
    }
    if (::renameat(dirFd, temp.name.constData(), dirFd, base.constData()) != 0) {
        error = errno;
        discard(dirFd, temp);
        // A name that cannot be replaced after all (a mount on it, a folder
        // that lets no name go): the file itself is still there to write.
        overIt = old && (error == EBUSY || error == EPERM || error == EXDEV);
        return {WriteResult::Replace, error};
    }
    // The rename itself is durable only once the folder is flushed.
    FileDescriptor syncFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (syncFd.get() >= 0)
        ::fsync(syncFd.get());
    removeLeftovers(dirFd);
    return {};
}

/** A name that is neither a file nor a link yet: the new file is made in the folder the name gives. */
WriteResult writeNewFile(const QByteArray &target, const core::ByteSource &bytes)
{
    QByteArray dirBuf = target;
    const QByteArray dir = ::dirname(dirBuf.data());
    QByteArray baseBuf = target;
    const QByteArray base = ::basename(baseBuf.data());
    const FileDescriptor dirFd(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return {WriteResult::Create, errno};
    bool overIt = false;
    return replaceFile(dirFd.get(), base, bytes, -1, nullptr, overIt);
}

/** @p name made absolute, without resolving anything in it. */
QByteArray absoluteName(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) + '/' + name : name;
}

/** What a name leads to before anything is opened for writing. */
enum class Target {
    Missing, // neither a file nor a link: made new
    Device,  // a pipe, terminal or other device: written as it is
    File,    // a regular file, or a link to nothing yet: replaced or written over
    Refused, // a folder, a read-only file, or a name that cannot be looked at
};

/**
 * Looks at @p target by the name the user gave, the kernel following a link
 * with its own protections (it refuses another user's link or file in a
 * shared sticky folder): a link resolved here would step around them.
 * @p exists tells a file from a link to nothing yet; @p error is set when
 * the name is refused.
 */
Target lookAt(const QByteArray &target, bool &exists, int &error)
{
    const FileDescriptor probe(::open(target.constData(), O_PATH | O_CLOEXEC));
    exists = probe.get() >= 0;
    if (!exists) {
        error = errno;
        if (error != ENOENT)
            return Target::Refused;
        // A link to nothing yet is followed when opened, making what it names.
        struct stat link {};
        return ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode) ? Target::File : Target::Missing;
    }
    struct stat st {};
    if (::fstat(probe.get(), &st) != 0) {
        error = errno;
        return Target::Refused;
    }
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return Target::Refused;
    }
    if (!S_ISREG(st.st_mode))
        return Target::Device; // a device or pipe cannot be replaced
    // Replacing needs only the folder's permission: the file's own say comes
    // first, and a read-only file stays as it is, for root too.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = EACCES;
        return Target::Refused;
    }
    return Target::File;
}

/** A regular file opened for writing and locked, as the kernel opens it. */
struct OpenedFile
{
    FileDescriptor fd{-1};
    struct stat st {};
    bool readable = false; // opened for reading too: it can be copied aside
    bool created = false;  // made by this open, through a link to nothing
};

/**
 * Opens @p target as any program writing a file does and locks it; @p again
 * is set when, by the time the lock was had, the name led to another file.
 */
WriteResult openLocked(const QByteArray &target, bool exists, const QDeadlineTimer &deadline, OpenedFile &file,
                       bool &again)
{
    // O_CREAT, as any program writing a file opens it: the kernel then
    // refuses another user's file in a shared sticky folder to root too.
    file.fd.reset(openWithoutWaiting(target.constData(), O_RDWR | O_CREAT, 0666));
    file.readable = file.fd.get() >= 0;
    if (!file.readable && errno == EACCES && exists)
        file.fd.reset(openWithoutWaiting(target.constData(), O_WRONLY | O_CREAT, 0666));
    if (file.fd.get() < 0)
        return {WriteResult::Create, errno};
    file.created = !exists;
    // What is opened counts, should the name have changed hands since.
    if (::fstat(file.fd.get(), &file.st) != 0)
        return {WriteResult::Create, errno};
    if (!S_ISREG(file.st.st_mode))
        return {WriteResult::Create, EINVAL};
    if (!file.created && (file.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return {WriteResult::Create, EACCES};

    int error = 0;
    if (!lockWhole(file.fd.get(), deadline, error))
        return {WriteResult::Create, error};
    // The save that held the lock may have put a new file in its place: the
    // one the name leads to now is the one to write.
    struct stat now {};
    if (::stat(target.constData(), &now) != 0 || now.st_dev != file.st.st_dev || now.st_ino != file.st.st_ino) {
        if (deadline.hasExpired())
            return {WriteResult::Create, ETXTBSY};
        again = true;
        return {};
    }
    if (::fstat(file.fd.get(), &file.st) != 0) // its size once the other save is done
        return {WriteResult::Create, errno};
    return {};
}

/**
 * Writes the opened regular file: replaced by a new one beside it, or
 * written over in place where it cannot be replaced.
 */
WriteResult writeRegularFile(const QByteArray &target, const OpenedFile &file, const core::ByteSource &bytes)
{
    FileDescriptor dirFd(-1);
    QByteArray path, base;
    const bool placed = folderOf(file.fd.get(), file.st, dirFd, path, base);
    if (!placed) {
        path = absoluteName(target);
        QByteArray baseBuf = target;
        base = ::basename(baseBuf.data());
    }
    // A second name would keep the old text, another owner or group would be
    // lost, and a file whose folder is not known or takes no replacement
    // cannot be replaced: such a file is written over.
    bool overIt = !placed || file.st.st_nlink > 1 || !mayGiveTo(file.st.st_uid, file.st.st_gid)
        || cannotBeReplaced(dirFd.get(), file.fd.get());
    WriteResult result;
    if (!overIt)
        result = replaceFile(dirFd.get(), base, bytes, file.fd.get(), &file.st, overIt);
    if (overIt)
        result = file.readable ? writeInPlace(file.fd.get(), file.st, path, base, bytes)
                               : WriteResult{WriteResult::Create, EACCES};
    // A failed save made nothing: what it created through a link goes again.
    struct stat left {};
    if (!result.ok() && file.created && placed
        && ::fstatat(dirFd.get(), base.constData(), &left, AT_SYMLINK_NOFOLLOW) == 0
        && left.st_dev == file.st.st_dev && left.st_ino == file.st.st_ino && left.st_size == 0)
        ::unlinkat(dirFd.get(), base.constData(), 0);
    return result;
}

} // namespace

WriteResult writeFileAtomically(const QString &fileName, QByteArrayView bytes)
{
    return writeFileAtomically(fileName, core::ByteView(bytes));
}

WriteResult writeFileAtomically(const QString &fileName, const core::ByteSource &bytes)
{
    const QByteArray target = core::encodeFileName(fileName);
    const QDeadlineTimer deadline(saveLockWait);
    for (;;) {
        bool exists = false;
        int error = 0;
        switch (lookAt(target, exists, error)) {
        case Target::Refused:
            return {WriteResult::Create, error};
        case Target::Missing:
            return writeNewFile(target, bytes);
        case Target::Device:
            return writeToDevice(target, bytes);
        case Target::File:
            break;
        }
        OpenedFile file;
        bool again = false;
        const WriteResult opened = openLocked(target, exists, deadline, file, again);
        if (again)
            continue;
        return opened.ok() ? writeRegularFile(target, file, bytes) : opened;
    }
}

// ---- Copies left by saves that were cut off -------------------------------

namespace {

/** Size and checksum of the bytes of @p fd from its start; false when it cannot be read. */
bool sumOf(int fd, qint64 &size, quint64 &checksum)
{
    core::Checksum sum;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    size = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        sum.update(QByteArrayView(buffer.constData(), got));
        size += got;
    }
    checksum = sum.value();
    return true;
}

QByteArray attribute(int fd, const char *name)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t n = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
    return n > 0 ? value.left(n) : QByteArray();
}

/** Whether the file @p target holds the copy's bytes, or all of the new bytes its save wrote. */
bool fileIsWhole(int copyFd, const QByteArray &target)
{
    const FileDescriptor file(openWithoutWaiting(target.constData(), O_RDONLY));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    qint64 fileSize = 0, copySize = 0;
    quint64 fileSum = 0, copySum = 0;
    if (!sumOf(file.get(), fileSize, fileSum))
        return false;
    if (sumOf(copyFd, copySize, copySum) && copySize == fileSize && copySum == fileSum)
        return true;
    const QList<QByteArray> whole = attribute(copyFd, copyNewAttribute).split(' ');
    bool sizeOk = false, sumOk = false;
    return whole.size() == 2 && whole[0].toLongLong(&sizeOk) == fileSize && whole[1].toULongLong(&sumOk, 16) == fileSum
        && sizeOk && sumOk;
}

} // namespace

int openSaveCopyFolder()
{
    int error = 0;
    return openCacheFolder(error);
}

std::vector<LeftCopy> findLeftCopies(int cacheFd)
{
    std::vector<LeftCopy> found;
    FileDescriptor listFd(::openat(cacheFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *dir = listFd.get() >= 0 ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir)
        return found;
    listFd.release();
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Not a copy: the folder itself, and a copy still being made under one of our temporary names.
        if (name != "." && name != ".." && tempNameOwner(entry->d_name) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        FileDescriptor fd(::openat(cacheFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its save is still going on
        const QByteArray target = attribute(fd.get(), copyTargetAttribute);
        if (!target.isEmpty() && fileIsWhole(fd.get(), target)) {
            ::unlinkat(cacheFd, name.constData(), 0);
            continue;
        }
        LeftCopy copy;
        copy.fd = std::move(fd);
        copy.name = name;
        copy.target = core::decodeFileName(target);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(cacheFd);
        char folder[4096];
        const ssize_t n = ::readlink(self.constData(), folder, sizeof folder);
        copy.fileName = core::decodeFileName(n > 0 ? QByteArray(folder, int(n)) + '/' + name : name);
        copy.cutOff = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        found.push_back(std::move(copy));
    }
    std::sort(found.begin(), found.end(), [](const LeftCopy &a, const LeftCopy &b) { return a.cutOff > b.cutOff; });
    return found;
}

void removeLeftCopy(int cacheFd, const LeftCopy &copy)
{
    ::unlinkat(cacheFd, copy.name.constData(), 0);
}

} // namespace os
