// Prints the time and peak memory to open and to save generated text files
// through the main window's own Open and Save commands.
//
//   bench_files [--reps N] [--sizes 1,10,100] [--dir DIR]
//
// Each measurement runs in a child process of its own, so that every peak
// memory figure belongs to that one operation. Figures are medians.

#include "benchmodal.h"
#include "edit.h"
#include "platform/memo.h"
#include "platform/process.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long peakKib()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

/** Runs the event loop until a tenth of a second passes with almost no CPU used. */
void settle()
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

void generate(const QString &name, qint64 bytes)
{
    if (QFileInfo(name).size() == bytes)
        return;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(name));
    static const char *words[] = {"alpha", "beta", "gamma", "delta", "notepad", "text", "line", "of", "words"};
    quint32 state = 1;
    QByteArray line;
    qint64 written = 0;
    while (written < bytes) {
        line.clear();
        while (line.size() < 79) {
            state = state * 1103515245 + 12345;
            line.append(words[(state >> 16) % 9]).append(' ');
        }
        line.truncate(79);
        line.append('\n');
        const qint64 n = std::min<qint64>(line.size(), bytes - written);
        f.write(line.constData(), n);
        written += n;
    }
}

int child(int argc, char *argv[], const QString &op, const QString &file)
{
    platform::prepareProcess();
    QApplication app(argc, argv);
    BenchModal modal;
    platform::setModal(&modal);
    TMainForm form;
    form.show();
    settle();

    modal.file = file;
    double cpu0 = cpuMs();
    QElapsedTimer wall;
    wall.start();
    form.Open1->trigger();
    if (op == "open") {
        settle();
        // The settling tenth of a second is idle time, not work.
        std::printf("%.1f %.1f %ld\n", cpuMs() - cpu0, double(wall.elapsed()), peakKib());
        return 0;
    }
    settle();
    form.Memo->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "x");
    form.SaveDialog.fileName = file + ".saved";
    cpu0 = cpuMs();
    wall.restart();
    form.Save1->trigger();
    std::printf("%.1f %.1f %ld\n", cpuMs() - cpu0, double(wall.elapsed()), peakKib());
    QFile::remove(file + ".saved");
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    int reps = 5;
    QStringList sizes{"1", "10", "100"};
    QString dir = QDir::tempPath() + "/onotepad-bench";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--reps")
            reps = args[i + 1].toInt();
        else if (args[i] == "--sizes")
            sizes = args[i + 1].split(',');
        else if (args[i] == "--dir")
            dir = args[i + 1];
    }
    QDir().mkpath(dir);
    std::printf("| work | CPU ms (median of %d) | wall ms | peak RSS MiB |\n|---|---|---|---|\n", reps);
    for (const QString &size : sizes) {
        const QString file = dir + "/" + size + "m.txt";
        generate(file, size.toLongLong() * 1024 * 1024);
        for (const QString op : {"open", "save"}) {
            QList<double> cpu, wall, peak;
            for (int r = 0; r < reps; ++r) {
                QProcess p;
                p.start(app.applicationFilePath(), {"--child", op, file});
                p.waitForFinished(-1);
                const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
                if (f.size() != 3) {
                    std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
                    return 1;
                }
                cpu << f[0].toDouble();
                wall << f[1].toDouble();
                peak << f[2].toDouble() / 1024;
            }
            std::printf("| %s %s MiB | %.0f | %.0f | %.0f |\n", qPrintable(op), qPrintable(size), median(cpu),
                        median(wall), median(peak));
            std::fflush(stdout);
        }
    }
    return 0;
}
