#pragma once

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace os {

/**
 * Opens @p path without ever waiting: a pipe with no one at the other end, a
 * terminal or a device that would block fails or reads EAGAIN at once. The
 * descriptor stays non-blocking for its whole life, since a device (or a file
 * such as /proc/kmsg) may block on any later read or write too; on an
 * ordinary file the flag changes nothing.
 */
inline int openWithoutWaiting(const char *path, int flags, mode_t mode = 0)
{
    return ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
}

/** Owns an open file descriptor and closes it, so no failure leaves a file held open. */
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
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(other.release())
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return m_fd; }
    /** Gives up ownership: the descriptor is the caller's to close. */
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    /** Closes now; returns 0 or the errno of the failure. */
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int m_fd;
};

} // namespace os
