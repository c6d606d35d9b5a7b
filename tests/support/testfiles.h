#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

/** The file's bytes, or "<unreadable>". */
inline QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

/** Writes @p bytes as the whole of @p name: false when that fails (QVERIFY(writeFile(...))). */
[[nodiscard]] inline bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

/** The message of the core::Error that @p body throws; empty when it throws none. */
template <class F>
QString failureOf(F &&body)
{
    try {
        body();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QString();
}

/**
 * As root, switches on the kernel's protections for shared sticky folders
 * (fs.protected_symlinks=1, fs.protected_regular=2) for one scope, and puts
 * the old values back when it ends.
 */
class StickyFolderProtections
{
public:
    StickyFolderProtections()
    {
        m_old[0] = value(links);
        m_old[1] = value(regular);
        m_on = !m_old[0].isEmpty() && !m_old[1].isEmpty() && set(links, "1") && set(regular, "2");
    }
    ~StickyFolderProtections()
    {
        if (!m_old[0].isEmpty())
            set(links, m_old[0]);
        if (!m_old[1].isEmpty())
            set(regular, m_old[1]);
    }
    StickyFolderProtections(const StickyFolderProtections &) = delete;
    StickyFolderProtections &operator=(const StickyFolderProtections &) = delete;
    bool on() const { return m_on; }

private:
    static constexpr const char *links = "/proc/sys/fs/protected_symlinks";
    static constexpr const char *regular = "/proc/sys/fs/protected_regular";
    static QByteArray value(const char *name)
    {
        QFile f(QString::fromLatin1(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    static bool set(const char *name, const QByteArray &v)
    {
        QFile f(QString::fromLatin1(name));
        return f.open(QIODevice::WriteOnly) && f.write(v + '\n') == v.size() + 1 && f.flush();
    }
    QByteArray m_old[2];
    bool m_on = false;
};
