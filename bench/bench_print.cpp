// Prints a text of many lines through File > Print to the default printer and
// reports the program's CPU time and memory for the job. Run it against the
// PDF queue:  tests/cups_pdf_queue.sh --pdf-queue build/bench/bench_print [lines] [wrap]
#include "benchmodal.h"
#include "edit.h"
#include "platform/memo.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    const bool wrap = argc > 2 && QByteArray(argv[2]) == "wrap";
    const bool wait = !(argc > 3 && QByteArray(argv[3]) == "nowait");

    BenchModal modal;
    platform::setModal(&modal);
    TMainForm window;
    modal.errors.clear(); // no settings file here: not the job's concern
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (wrap)
        window.resize(360, window.height()); // narrow enough that every line wraps
    window.Memo->setWordWrap(wrap);
    window.WordWrap->setChecked(wrap);
    window.OpenDialog.fileName = QStringLiteral("/bench/hundred thousand lines.txt");

    QByteArray text;
    text.reserve(qsizetype(lines) * 82);
    for (int j = 0; j < lines; ++j) {
        QByteArray row = "line " + QByteArray::number(j).rightJustified(6, '0') + ": ";
        while (row.size() < 80)
            row += "lorem ipsum dolor sit amet ";
        text += row.left(80) + "\r\n";
    }
    window.Memo->beginLoad(text.size());
    window.Memo->appendLoad(text);
    window.Memo->endLoad(platform::Memo::Encoding::Utf8);
    text.clear();
    text.squeeze();

    double cpu = cpuSeconds();
    const int rows = window.Memo->rowCount(); // with wrap on, finishes the editor's wrapping
    std::printf("%d lines, word wrap %s: %d rows; editor rows ready in %.2f s CPU\n", lines, wrap ? "on" : "off",
                rows, cpuSeconds() - cpu);

    cpu = cpuSeconds();
    const int copied = window.Memo->rows().count();
    std::printf("the rows with a copy of the text: %d in %.2f s CPU\n", copied, cpuSeconds() - cpu);

    const long rssBefore = statusKiB("VmRSS:");
    QElapsedTimer wall;
    wall.start();
    cpu = cpuSeconds();
    window.Print1->trigger();
    const double printCpu = cpuSeconds() - cpu;
    const qint64 printWall = wall.elapsed();
    std::printf("print: %.2f s CPU, %.2f s wall; RSS %ld MiB before, %ld MiB after, peak %ld MiB\n", printCpu,
                double(printWall) / 1000.0, rssBefore / 1024, statusKiB("VmRSS:") / 1024, statusKiB("VmHWM:") / 1024);
    for (const QString &e : modal.errors)
        std::printf("error: %s\n", qPrintable(e));

    // Let the queue finish, so that the figures of the whole job are known.
    if (!wait) {
        platform::setModal(nullptr);
        return 0;
    }
    QElapsedTimer queue;
    queue.start();
    QProcess lpstat;
    do {
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        lpstat.waitForFinished();
    } while (!lpstat.readAll().trimmed().isEmpty() && queue.elapsed() < 600000 && (QTest::qWait(200), true));
    std::printf("printing system done after %.1f s more\n", double(queue.elapsed()) / 1000.0);
    platform::setModal(nullptr);
    return modal.errors.isEmpty() ? 0 : 1;
}
