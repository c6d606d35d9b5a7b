#include "settingsfile.h"

#include "error.h"
#include "integertext.h"
#include "ioerror.h"
#include "settingslines.h"
#include "textbytes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    /** Closes now; returns 0 or the errno of the failure. */
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd;
};

[[noreturn]] void fail(int errnoValue)
{
    throw Error(ioErrorText(ioErrorCode(errnoValue)));
}

/** Creating a file in a folder that does not exist: the path is not found. */
[[noreturn]] void failCreating(int errnoValue)
{
    if (errnoValue == ENOENT)
        throw Error(ioErrorText(3));
    fail(errnoValue);
}

void writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (put == 0)
            fail(ENOSPC);
        done += put;
    }
}

void writeInPlace(const QByteArray &name, QByteArrayView content)
{
    FileDescriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0)
        failCreating(errno);
    writeAll(fd.get(), content);
    if (const int e = fd.close())
        fail(e);
}

/** Creates a new file beside @p target with the usual permissions; -1 and errno on failure. */
int createBeside(const QByteArray &target, QByteArray &tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/** Removes the new file unless it took the target's place. */
class TempFileGuard
{
public:
    explicit TempFileGuard(const QByteArray &name)
        : m_name(name)
    {
    }
    ~TempFileGuard()
    {
        if (!m_kept)
            ::unlink(m_name.constData());
    }
    TempFileGuard(const TempFileGuard &) = delete;
    TempFileGuard &operator=(const TempFileGuard &) = delete;
    void keep() { m_kept = true; }

private:
    QByteArray m_name;
    bool m_kept = false;
};

} // namespace

QList<QByteArray> readSettingsFile(const QString &path)
{
    // Non-blocking, so that opening a pipe with no writer cannot hang.
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        fail(errno);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    SettingsLineReader reader(settingsLineCount);
    char buffer[64 * 1024];
    while (!reader.done()) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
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

    // A link is followed: the file it names is replaced, the link stays.
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        fail(errno);
    if (exists) {
        // A read-only file stays as it is, for root too.
        if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail(EACCES);
        FileDescriptor probe(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (probe.get() < 0)
            fail(errno);
        if (!S_ISREG(st.st_mode)) {
            probe.close();
            writeInPlace(target, content);
            return;
        }
    }

    QByteArray tempName;
    FileDescriptor fd(createBeside(target, tempName));
    if (fd.get() < 0) {
        const int e = errno;
        // A folder that takes no new file: the file itself may still be writable.
        if (e == EACCES || e == EPERM) {
            writeInPlace(target, content);
            return;
        }
        failCreating(e);
    }
    TempFileGuard guard(tempName);
    if (exists) {
        ::fchmod(fd.get(), st.st_mode & 07777);
        [[maybe_unused]] const int owned = ::fchown(fd.get(), st.st_uid, st.st_gid);
    }
    writeAll(fd.get(), content);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(errno);
    if (const int e = fd.close())
        fail(e);
    if (::rename(tempName.constData(), target.constData()) != 0)
        fail(errno);
    guard.keep();
}

QString settingsLineText(QByteArrayView line)
{
    return isValidUtf8(line) ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

QString settingsFontName(QByteArrayView line)
{
    const QString text = settingsLineText(line);
    qsizetype end = 0;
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
