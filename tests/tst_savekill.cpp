// A save killed at any moment leaves the old file or the new one, never a mix
// or an empty file.

#include "platform/documentfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class tst_SaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewBytes();
};

void tst_SaveKill::killedSaveLeavesOldOrNewBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("text.txt");
    const qsizetype size = 10 * 1024 * 1024;
    QByteArray versions[2] = {QByteArray(size, 'a'), QByteArray(size, 'b')};
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(versions[0]);
    }
    int current = 0, replaced = 0, kept = 0;
    QRandomGenerator gen(7);
    const int tries = 200;
    for (int i = 0; i < tries; ++i) {
        const QByteArray &next = versions[1 - current];
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            try {
                platform::saveDocumentFile(target, next);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::usleep(gen.bounded(60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        if (now == next) {
            current = 1 - current;
            ++replaced;
        } else {
            QVERIFY2(now == versions[current], qPrintable(QStringLiteral("try %1: a mixed or cut file").arg(i)));
            ++kept;
        }
    }
    // A save killed between naming its whole new file and the rename leaves
    // that file beside the target (the old or new text is still in place).
    const qsizetype stray = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() - 1;
    qInfo("%d killed saves: %d left the new bytes, %d the old ones, 0 bytes lost, %lld whole new files left beside",
          tries, replaced, kept, qlonglong(stray));
}

QTEST_MAIN(tst_SaveKill)
#include "tst_savekill.moc"
