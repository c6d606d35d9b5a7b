#pragma once

#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>

/** CPU milliseconds this process has used, user and system. */
inline double cpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/** Runs the event loop until a tenth of a second passes with almost no CPU used. */
inline void settle()
{
    for (;;) {
        const double before = cpuMs();
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        if (cpuMs() - before < 5)
            return;
    }
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}
