// A save killed at any moment leaves the old file or the new one, never a mix
// or an empty file; written in place, a mix only ever stands beside a whole
// copy of the old bytes. What a killed save leaves behind the next save
// removes.

#include "os/documentfile.h"
#include "os/atomicfile.h"
#include "scopedstate.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

/** Saves @p bytes as they are, as an 8-bit text is saved. */
void saveBytes(const QString &fileName, QByteArrayView bytes)
{
    os::saveDocument(fileName, {core::ByteView(bytes), core::TextEncoding::EightBit});
}

/** The hidden and plain files in @p dir. */
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

/** Sets the file's times two minutes back, as if a save had been killed that long ago. */
void age(const QString &name)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

class tst_SaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewBytes_data();
    void killedSaveLeavesOldOrNewBytes();
    void laterSaveRemovesLeftoversOfKilledSavesOnly();
    void twoSavesOfOneFileAtOnceNeverMix_data();
    void twoSavesOfOneFileAtOnceNeverMix();
    void saveWaitsForTheLockOfAnotherSave_data();
    void saveWaitsForTheLockOfAnotherSave();
};

void tst_SaveKill::killedSaveLeavesOldOrNewBytes_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replacing the file") << false;
    QTest::newRow("writing over it (folder takes no new file)") << true;
}

void tst_SaveKill::killedSaveLeavesOldOrNewBytes()
{
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("folder");
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QDir().mkdir(cache));
    const QString target = folder + "/text.txt";
    // Of different sizes: a file cut short or grown with stale bytes shows.
    QByteArray versions[2] = {QByteArray(10 * 1024 * 1024, 'a'), QByteArray(7 * 1024 * 1024, 'b')};
    QVERIFY(writeFile(target, versions[0]));
    // Root may add files to any folder: the saving child acts as "nobody".
    const bool asNobody = inPlace && ::geteuid() == 0;
    if (inPlace) {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        if (asNobody) {
            QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
            QCOMPARE(::chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
        }
    }
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
    const QString copies = cache + "/onotepad";

    int current = 0, replaced = 0, kept = 0, mixed = 0, copiesLeft = 0;
    QRandomGenerator gen(7);
    const int tries = 200;
    for (int i = 0; i < tries; ++i) {
        const QByteArray &next = versions[1 - current];
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
            if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            try {
                saveBytes(target, next);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::usleep(gen.bounded(inPlace ? 150000 : 60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(!WIFEXITED(status) || WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("try %1: the save failed").arg(i)));

        const QByteArray now = readFile(target);
        // What the next start of a notepad would offer back: a copy only for a file that is neither text.
        {
            std::optional<ScopedEffectiveUser> nobody;
            if (asNobody)
                QVERIFY(nobody.emplace().isSet());
            const os::FileDescriptor copiesFd(::open(QFile::encodeName(copies).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const std::vector<os::LeftCopy> offered = os::findLeftCopies(copiesFd.get());
            nobody.reset();
            const bool whole = now == next || now == versions[current];
            QVERIFY2(offered.size() == (whole ? 0u : 1u), qPrintable(QStringLiteral("try %1: %2 copies offered").arg(i).arg(offered.size())));
            if (!whole) {
                QCOMPARE(offered[0].target, target);
                QVERIFY(readFile(offered[0].fileName) == versions[current]);
            }
        }
        const QStringList left = filesIn(copies);
        if (now == next) {
            current = 1 - current;
            ++replaced;
        } else if (now == versions[current]) {
            ++kept;
        } else {
            // Killed while writing over the old bytes: the old text waits whole in the cache.
            QVERIFY2(inPlace, qPrintable(QStringLiteral("try %1: a mixed or cut file").arg(i)));
            const QStringList whole = left.filter(QRegularExpression("^[^.]"));
            QCOMPARE(whole.size(), 1);
            QVERIFY2(readFile(copies + "/" + whole.first()) == versions[current],
                     qPrintable(QStringLiteral("try %1: a mixed file and no whole copy of the old one").arg(i)));
            QVERIFY2(now.size() >= qMin(versions[0].size(), versions[1].size()),
                     qPrintable(QStringLiteral("try %1: a cut file").arg(i)));
            // The user puts the old text back.
            QFile back(target);
            QVERIFY(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(back.write(versions[current]), versions[current].size());
            ++mixed;
        }
        // A copy outlives only a save killed before it could remove it; one
        // still under a temporary name (where there are no unnamed files) was
        // cut short by the kill and counts for nothing.
        for (const QString &name : left) {
            const QByteArray copy = readFile(copies + "/" + name);
            QVERIFY(name.startsWith(".onotepad.") || copy == versions[current] || copy == versions[1 - current]);
            QVERIFY(QFile::remove(copies + "/" + name));
            ++copiesLeft;
        }
    }
    // A save killed between naming its whole new file and the rename leaves
    // that file beside the target (the old or new text is still in place).
    const qsizetype stray = filesIn(folder).size() - 1;
    qInfo("%d killed saves%s: %d left the new bytes, %d the old ones, %d a mix beside a whole copy, 0 bytes lost, "
          "%lld temporary files left beside for a later save to remove, %d copies of the old text left in the cache",
          tries, inPlace ? " in place" : "", replaced, kept, mixed, qlonglong(stray), copiesLeft);
}

void tst_SaveKill::laterSaveRemovesLeftoversOfKilledSavesOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("text.txt");
    QVERIFY(writeFile(target, "old"));
    // What killed saves leave: whole new files under a temporary name, by a
    // process that is gone.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString goneHex = QString::number(gone, 16).rightJustified(8, u'0');
    const QString liveHex = QString::number(::getppid(), 16).rightJustified(8, u'0');
    const QStringList leftovers{".onotepad." + goneHex + ".k3zq0p9x2m4a", ".onotepad." + goneHex + ".000000000000"};
    for (const QString &name : leftovers) {
        QVERIFY(writeFile(dir.filePath(name), "leftover"));
        age(dir.filePath(name));
    }
    // What is not a leftover of ours stays.
    QStringList others{
        ".onotepad." + liveHex + ".abcdefghijkl", // its process still runs
        ".onotepad." + goneHex + ".abcdefghijk",  // not our pattern: one letter short
        ".onotepad." + goneHex + ".ABCDEFGHIJKL", // not our pattern: capitals
        ".text.txt.1234.tmp",                     // someone else's
        "notes.txt",
    };
    for (const QString &name : std::as_const(others)) {
        QVERIFY(writeFile(dir.filePath(name), "keep"));
        age(dir.filePath(name));
    }
    const QString fresh = ".onotepad." + goneHex + ".freshfresh00";
    QVERIFY(writeFile(dir.filePath(fresh), "keep"));
    others.append(fresh); // written a moment ago: perhaps a save from a process this one cannot see
    const QString link = ".onotepad." + goneHex + ".symlink00000";
    QVERIFY(QFile::link(dir.filePath("notes.txt"), dir.filePath(link)));
    age(dir.filePath(link));
    others.append(link);
    if (::geteuid() == 0) {
        const QString foreign = ".onotepad." + goneHex + ".nobody000000";
        QVERIFY(writeFile(dir.filePath(foreign), "keep"));
        QCOMPARE(::chown(QFile::encodeName(dir.filePath(foreign)).constData(), 65534, 65534), 0);
        age(dir.filePath(foreign));
        others.append(foreign); // another user's
    }

    saveBytes(target, "new");

    QStringList expected = others;
    expected.append("text.txt");
    std::sort(expected.begin(), expected.end());
    QCOMPARE(filesIn(dir.path()), expected);
    for (const QString &name : std::as_const(others)) {
        if (name != link)
            QCOMPARE(readFile(dir.filePath(name)), QByteArray("keep"));
    }
    QCOMPARE(readFile(target), QByteArray("new"));
}

void tst_SaveKill::twoSavesOfOneFileAtOnceNeverMix_data()
{
    QTest::addColumn<bool>("secondName");
    QTest::newRow("written over in place (the file has a second name)") << true;
    QTest::newRow("replaced") << false;
}

// Two notepads save one file at the same moment, each through its own save:
// the file ends as the one text or the other, whole, and both saves succeed
// (the second waits for the first).
void tst_SaveKill::twoSavesOfOneFileAtOnceNeverMix()
{
    QFETCH(bool, secondName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cache = dir.filePath("cache");
    QVERIFY(QDir().mkdir(cache));
    const QString folder = dir.filePath("folder");
    QVERIFY(QDir().mkdir(folder));
    const QString target = folder + "/text.txt";
    const QString second = folder + "/second";
    QVERIFY(writeFile(target, QByteArray(1024 * 1024, 'o')));
    if (secondName)
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()), 0);
    // Of different sizes: a mix shows in the bytes or in the length.
    const QByteArray texts[2] = {QByteArray(48 * 1024 * 1024, 'a'), QByteArray(40 * 1024 * 1024, 'b')};
    for (int round = 0; round < 3; ++round) {
        int go[2];
        QCOMPARE(::pipe(go), 0);
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = ::fork();
            QVERIFY(children[i] >= 0);
            if (children[i] == 0) {
                ::close(go[1]);
                char c = 0;
                if (::read(go[0], &c, 1) != 0) // both start when the pipe closes
                    ::_exit(3);
                ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
                try {
                    saveBytes(target, texts[i]);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("round %1: a save failed").arg(round)));
        }
        const QByteArray now = readFile(target);
        QVERIFY2(now == texts[0] || now == texts[1],
                 qPrintable(QStringLiteral("round %1: %2 bytes, neither text").arg(round).arg(now.size())));
        if (secondName)
            QVERIFY(readFile(second) == now);
    }
    QCOMPARE(filesIn(cache + "/onotepad"), QStringList());
    const QStringList names = secondName ? QStringList{"second", "text.txt"} : QStringList{"text.txt"};
    QCOMPARE(filesIn(folder), names);
}

void tst_SaveKill::saveWaitsForTheLockOfAnotherSave_data()
{
    QTest::addColumn<bool>("released"); // whether the other save ends within the wait
    QTest::newRow("the other save ends") << true;
    QTest::newRow("the other save never ends") << false;
}

// Another save holds the file's lock: this one waits for it, and fails
// without touching the file when it is not let go in time.
void tst_SaveKill::saveWaitsForTheLockOfAnotherSave()
{
    QFETCH(bool, released);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("text.txt");
    QVERIFY(writeFile(target, "old"));
    // As a save holds it: a write lock on an open file description of its own.
    os::FileDescriptor other(::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(other.get(), F_OFD_SETLK, &lock), 0);
    std::thread ending;
    const auto join = qScopeGuard([&] {
        if (ending.joinable())
            ending.join();
    });
    if (released) {
        ending = std::thread([&other] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            other.close();
        });
    }
    const QString failure = failureOf([&] { saveBytes(target, "new"); });
    QCOMPARE(failure, released ? QString() : "Cannot create file " + target);
    QCOMPARE(readFile(target), QByteArray(released ? "new" : "old"));
}

QTEST_MAIN(tst_SaveKill)
#include "tst_savekill.moc"
