#pragma once

#include "platform/error.h"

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
