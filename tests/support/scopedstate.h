#pragma once

// Process and file state a test changes, put back when the guard goes: a
// failing check returns from the test early, and the next test still starts
// from the state the executable began with.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

/** A resource limit's soft value lowered (or raised up to the hard one) for one scope. */
class ScopedResourceLimit
{
public:
    ScopedResourceLimit(int resource, rlim_t soft)
        : m_resource(resource)
    {
        if (::getrlimit(m_resource, &m_saved) != 0)
            return;
        struct rlimit changed = m_saved;
        changed.rlim_cur = soft;
        m_set = ::setrlimit(m_resource, &changed) == 0;
    }
    ~ScopedResourceLimit() { restore(); }
    ScopedResourceLimit(const ScopedResourceLimit &) = delete;
    ScopedResourceLimit &operator=(const ScopedResourceLimit &) = delete;
    bool isSet() const { return m_set; }
    void restore()
    {
        if (std::exchange(m_set, false))
            ::setrlimit(m_resource, &m_saved);
    }

private:
    int m_resource;
    struct rlimit m_saved {};
    bool m_set = false;
};

/** As root, the effective user and group another's (by default "nobody") for one scope. */
class ScopedEffectiveUser
{
public:
    explicit ScopedEffectiveUser(uid_t uid = 65534, gid_t gid = 65534)
        : m_uid(::geteuid())
        , m_gid(::getegid())
    {
        m_groupSet = ::setegid(gid) == 0;
        m_userSet = m_groupSet && ::seteuid(uid) == 0;
        if (!m_userSet)
            restore();
    }
    ~ScopedEffectiveUser() { restore(); }
    ScopedEffectiveUser(const ScopedEffectiveUser &) = delete;
    ScopedEffectiveUser &operator=(const ScopedEffectiveUser &) = delete;
    bool isSet() const { return m_userSet; }
    void restore()
    {
        if (std::exchange(m_userSet, false))
            (void)::seteuid(m_uid);
        if (std::exchange(m_groupSet, false))
            (void)::setegid(m_gid);
    }

private:
    uid_t m_uid;
    gid_t m_gid;
    bool m_groupSet = false;
    bool m_userSet = false;
};

/** An environment variable set (or, given a null value, unset) for one scope. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

/** A file's or folder's mode bits (setuid, setgid and sticky included) changed for one scope. */
class ScopedFileMode
{
public:
    ScopedFileMode(const QString &name, mode_t mode)
        : m_name(QFile::encodeName(name))
    {
        struct stat st {};
        if (::stat(m_name.constData(), &st) != 0)
            return;
        m_saved = st.st_mode & 07777;
        m_set = ::chmod(m_name.constData(), mode) == 0;
    }
    ~ScopedFileMode() { restore(); }
    ScopedFileMode(const ScopedFileMode &) = delete;
    ScopedFileMode &operator=(const ScopedFileMode &) = delete;
    bool isSet() const { return m_set; }
    void restore()
    {
        if (std::exchange(m_set, false))
            ::chmod(m_name.constData(), m_saved);
    }

private:
    QByteArray m_name;
    mode_t m_saved = 0;
    bool m_set = false;
};
