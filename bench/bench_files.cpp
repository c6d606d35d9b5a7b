// Prints the time and peak memory of the main window's own commands on
// generated text files: cold start, Open (word wrap on and off), a jump to the
// end and a typed character after it, and Save after one edit.
//
//   bench_files [--reps N] [--sizes 1,10,100,oneline] [--dir DIR] [--keys on]
//
// Sizes are MiB (1024 and 1946 for the biggest texts). "--keys on" adds a
// table of the other commands at each size: Ctrl+End, Ctrl+Home, Page Down,
// Select All with Copy, a paste and its undo, word wrap off and on.
//
// "oneline" is 10 MiB of words without a line break. Each measurement runs in
// a child process of its own, so that every peak memory figure belongs to that
// one operation. Figures are medians.

#include "benchmodal.h"
#include "benchsupport.h"
#include "memotesting.h"
#include "edit.h"
#include "platform/memo.h"
#include "platform/application.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

long peakKib()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

/** A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"). */
long statusKib(const char *field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

/** Starts the peak memory afresh from the present one. */
void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void generate(const QString &name, qint64 bytes, bool oneLine)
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
        line.append(oneLine ? ' ' : '\n');
        const qint64 n = std::min<qint64>(line.size(), bytes - written);
        f.write(line.constData(), n);
        written += n;
    }
}

/** Wall milliseconds to handle one key press and paint the result. */
double keyMs(QWidget *target, QWidget *painted, int key, Qt::KeyboardModifiers mods, const QString &text = {})
{
    QElapsedTimer wall;
    wall.start();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    painted->repaint();
    return wall.nsecsElapsed() / 1e6;
}

int child(int argc, char *argv[], const QString &op, const QString &file, bool wrap)
{
    os::prepareProcess();
    QApplication app(argc, argv);
    BenchModal modal;
    platform::setModal(&modal);
    TMainForm form;
    form.show();
    settle();
    if (op == "start") {
        std::printf("%.1f 0 %ld 0 0\n", cpuMs(), peakKib());
        return 0;
    }
    if (form.Memo->wordWrap() != wrap)
        form.WordWrapClick(form.WordWrap);

    modal.file = file;
    double cpu0 = cpuMs();
    QElapsedTimer wall;
    wall.start();
    form.Open1->trigger();
    if (op == "open") {
        settle();
        // The settling tenth of a second is idle time, not work.
        const double cpu = cpuMs() - cpu0, ms = double(wall.elapsed());
        form.Memo->setFocus();
        QWidget *view = platform::MemoTesting(form.Memo).viewport();
        const double end = keyMs(form.Memo, view, Qt::Key_End, Qt::ControlModifier);
        settle();
        QList<double> keys;
        for (int k = 0; k < 5; ++k) {
            keys << keyMs(form.Memo, view, Qt::Key_X, Qt::NoModifier, "x");
            settle();
        }
        const double typed = median(keys);
        std::printf("%.1f %.1f %ld %.1f %.1f\n", cpu, ms, peakKib(), end, typed);
        return 0;
    }
    settle();
    if (op == "keys") {
        // Wall ms of the other commands at this size, each until idle again.
        form.Memo->setFocus();
        auto timed = [](const std::function<void()> &work) {
            QElapsedTimer t;
            t.start();
            work();
            settle();
            return t.nsecsElapsed() / 1e6 - 100; // less the idle tenth that settle() waits for
        };
        QWidget *view = platform::MemoTesting(form.Memo).viewport();
        const double end = timed([&] { keyMs(form.Memo, view, Qt::Key_End, Qt::ControlModifier); });
        const double home = timed([&] { keyMs(form.Memo, view, Qt::Key_Home, Qt::ControlModifier); });
        const double page = timed([&] { keyMs(form.Memo, view, Qt::Key_PageDown, Qt::NoModifier); });
        const double copy = timed([&] {
            form.EditSelectAll->trigger();
            form.Copy1->trigger();
        });
        platform::MemoTesting(form.Memo).moveCaret(form.Memo->byteLength() / 2);
        QApplication::clipboard()->setText(QString(100000, u'p'));
        const double paste = timed([&] { form.Paste1->trigger(); });
        const double undo = timed([&] { form.EditUndo->trigger(); });
        const double unwrap = timed([&] {
            form.WordWrap->trigger();
            view->repaint();
        });
        const double wrap = timed([&] {
            form.WordWrap->trigger();
            view->repaint();
        });
        std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %ld\n", end, home, page, copy, paste, undo, unwrap, wrap,
                    peakKib());
        return 0;
    }
    // One edit in the middle: the widget's gap is there when the save begins.
    const qsizetype middle = form.Memo->byteLength() / 2;
    form.Memo->replaceRange(middle, middle, QStringLiteral("x"));
    form.SaveDialog.fileName = file + ".saved";
    const long before = statusKib("VmRSS:");
    resetPeak();
    cpu0 = cpuMs();
    wall.restart();
    form.Save1->trigger();
    std::printf("%.1f %.1f %ld %ld 0\n", cpuMs() - cpu0, double(wall.elapsed()), statusKib("VmHWM:"), before);
    QFile::remove(file + ".saved");
    return 0;
}



struct Figures {
    double cpu, wall, peakMiB, endMs, typeMs;
};

/** Runs one operation @p reps times, each in a fresh child process; medians. */
bool measure(const QString &self, const QStringList &args, int reps, Figures &out, int fields = 5,
             QList<double> *all = nullptr)
{
    QList<double> f[9];
    for (int r = 0; r < reps; ++r) {
        QProcess p;
        p.start(self, QStringList{"--child"} + args);
        p.waitForFinished(-1);
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != fields) {
            std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
            return false;
        }
        for (int i = 0; i < fields; ++i)
            f[i] << v[i].toDouble();
    }
    out = {median(f[0]), median(f[1]), median(f[2]) / 1024, median(f[3]), median(f[4])};
    if (all) {
        all->clear();
        for (int i = 0; i < fields; ++i)
            all->append(median(f[i]));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QByteArray(argv[4]) == "on");
    }
    QCoreApplication app(argc, argv);
    int reps = 5;
    bool withKeys = false;
    QStringList sizes{"1", "10", "100", "oneline"};
    QString dir = QDir::tempPath() + "/onotepad-bench";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--reps")
            reps = args[i + 1].toInt();
        else if (args[i] == "--sizes")
            sizes = args[i + 1].split(',');
        else if (args[i] == "--dir")
            dir = args[i + 1];
        else if (args[i] == "--keys")
            withKeys = args[i + 1] == "on";
    }
    QStringList keyRows;
    QDir().mkpath(dir);
    const QString self = app.applicationFilePath();
    std::printf("| work | CPU ms (median of %d) | wall ms | peak RSS MiB | Ctrl+End ms | typed key ms (median of 5) |\n"
                "|---|---|---|---|---|---|\n", reps);
    Figures f;
    if (!measure(self, {"start", "-", "on"}, reps, f))
        return 1;
    std::printf("| cold start, no file | %.0f | | %.0f | | |\n", f.cpu, f.peakMiB);
    for (const QString &size : sizes) {
        const bool oneLine = size == "oneline";
        const QString name = oneLine ? "a single 10 MiB line" : size + " MiB of 80-char lines";
        const QString file = dir + "/" + (oneLine ? "10m-oneline" : size + "m") + ".txt";
        generate(file, (oneLine ? 10 : size.toLongLong()) * 1024 * 1024, oneLine);
        for (const char *wrap : {"on", "off"}) {
            if (!measure(self, {"open", file, wrap}, reps, f))
                return 1;
            std::printf("| open %s, wrap %s | %.0f | %.0f | %.0f | %.1f | %.1f |\n", qPrintable(name), wrap, f.cpu,
                        f.wall, f.peakMiB, f.endMs, f.typeMs);
            std::fflush(stdout);
        }
        if (oneLine)
            continue;
        if (!measure(self, {"save", file, "on"}, reps, f))
            return 1;
        // The peak of the save alone, against the memory in use as it began.
        std::printf("| save %s after one edit in the middle | %.0f | %.0f | %.0f (%.0f before: +%.1f%%) | | |\n",
                    qPrintable(name), f.cpu, f.wall, f.peakMiB, f.endMs / 1024,
                    f.endMs > 0 ? (f.peakMiB * 1024 - f.endMs) * 100 / f.endMs : 0.0);
        std::fflush(stdout);
        if (withKeys) {
            QList<double> k;
            if (!measure(self, {"keys", file, "on"}, reps, f, 9, &k))
                return 1;
            keyRows.append(QString::asprintf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |",
                                             qPrintable(name), k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]));
        }
    }
    if (!keyRows.isEmpty()) {
        std::printf("\nWall ms until idle, wrap on (median of %d):\n\n"
                    "| text | Ctrl+End | Ctrl+Home | Page Down | Select All + Copy | paste 100 KB | undo it |"
                    " wrap off | wrap on |\n|---|---|---|---|---|---|---|---|---|\n", reps);
        for (const QString &row : keyRows)
            std::printf("%s\n", qPrintable(row));
    }
    return 0;
}
