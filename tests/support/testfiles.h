#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <unistd.h>

/** The file's bytes, or "<unreadable>". */
inline QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

/** The message of the platform::Error that @p body throws; empty when it throws none. */
template <class F>
QString failureOf(F &&body)
{
    try {
        body();
    } catch (const platform::Error &e) {
        return e.message();
    }
    return QString();
}

/** As root, acts as the unprivileged user "nobody" (or back again). */
inline void becomeNobody(bool on)
{
    if (on) {
        QCOMPARE(::setegid(65534), 0);
        QCOMPARE(::seteuid(65534), 0);
    } else {
        QCOMPARE(::seteuid(0), 0);
        QCOMPARE(::setegid(0), 0);
    }
}
