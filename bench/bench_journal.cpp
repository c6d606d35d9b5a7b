// What the recovery journal costs: the CPU of a typed key at the end of a
// text with the journal and without it, the longest time an append kept the
// window waiting, and the checksum a load takes of the file against the
// load itself.
//
//   bench_journal FILE [--reps N] [--keys K]
//
// Each measurement runs in a child process of its own; figures are medians.

#include "benchmodal.h"
#include "benchsupport.h"
#include "memotesting.h"
#include "edit.h"
#include "core/checksum.h"
#include "platform/memo.h"
#include "platform/application.h"
#include "platform/textjournal.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

/** Opens @p file, goes to its end and types @p keys characters: open CPU ms, CPU µs a key, longest wait µs. */
int typing(int argc, char *argv[], const QString &file, bool journal, int keys)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    os::prepareProcess();
    platform::Application app(argc, argv);
    BenchModal modal;
    platform::setModal(&modal);
    TMainForm form;
    form.show();
    if (journal)
        form.startRecovery();
    settle();
    modal.file = file;
    double cpu = cpuMs();
    form.Open1->trigger();
    const double open = cpuMs() - cpu;
    settle();
    form.Memo->setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(form.Memo, &end);
    settle();
    // As the event loop hands a key over: the journal's append ends the event.
    auto type = [&](bool paint) {
        const double before = cpuMs();
        for (int k = 0; k < keys; ++k) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            app.notify(form.Memo, &press);
            app.notify(form.Memo, &release);
            if (paint)
                platform::MemoTesting(form.Memo).viewport()->repaint();
        }
        return (cpuMs() - before) * 1000 / keys;
    };
    const double handledUs = type(false);
    settle();
    const double perKeyUs = type(true);
    const qint64 wait = journal && form.textJournal() ? form.textJournal()->file().longestWaitUs() : 0;
    if (!modal.errors.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(modal.errors.join('\n')));
    std::printf("%.1f %.2f %.2f %lld\n", open, handledUs, perKeyUs, (long long)wait);
    return 0;
}

/** Reads @p file in the load's pieces, with and without the checksum: ms each. */
int summing(const QString &file)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    double ms[2];
    quint64 value = 0;
    for (int withSum = 0; withSum < 2; ++withSum) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        core::Checksum sum;
        QElapsedTimer t;
        t.start();
        for (ssize_t got; (got = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0;) {
            if (withSum)
                sum.update(QByteArrayView(buffer.constData(), got));
        }
        ms[withSum] = t.nsecsElapsed() / 1e6;
        value ^= sum.value();
        ::close(fd);
    }
    std::printf("%.1f %.1f %llu\n", ms[0], ms[1], (unsigned long long)(value & 1));
    return 0;
}

QList<double> run(const QString &self, const QStringList &args, int fields)
{
    QProcess p;
    p.start(self, args);
    p.waitForFinished(-1);
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    QList<double> out;
    if (v.size() != fields) {
        std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
        return out;
    }
    for (const QByteArray &x : v)
        out << x.toDouble();
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--type") {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return typing(1, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "on", atoi(argv[4]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--sum")
        return summing(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_journal FILE [--reps N] [--keys K]\n");
        return 2;
    }
    const QString file = args[1];
    int reps = 5, keys = 400;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == "--reps")
            reps = args[i + 1].toInt();
        else if (args[i] == "--keys")
            keys = args[i + 1].toInt();
    }
    const QString self = app.applicationFilePath();
    std::printf("| journal | open CPU ms | CPU µs a key at the end, handled | the same, painted too | longest wait for the journal µs |\n"
                "|---|---|---|---|---|\n");
    for (const char *journal : {"off", "on"}) {
        QList<double> f[4];
        for (int r = 0; r < reps; ++r) {
            const QList<double> v = run(self, {"--type", file, journal, QString::number(keys)}, 4);
            if (v.isEmpty())
                return 1;
            for (int i = 0; i < 4; ++i)
                f[i] << v[i];
        }
        std::printf("| %s | %.0f | %.1f | %.1f | %.0f |\n", journal, median(f[0]), median(f[1]), median(f[2]),
                    median(f[3]));
        std::fflush(stdout);
    }
    QList<double> plain, summed;
    for (int r = 0; r < reps; ++r) {
        const QList<double> v = run(self, {"--sum", file}, 3);
        if (v.isEmpty())
            return 1;
        plain << v[0];
        summed << v[1];
    }
    std::printf("\nReading the file in the load's pieces: %.0f ms; with the checksum: %.0f ms (+%.0f ms)\n",
                median(plain), median(summed), median(summed) - median(plain));
    return 0;
}
