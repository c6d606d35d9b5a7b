// Faults a desktop notepad meets, caused for real: every failed save keeps the
// old file whole and the text modified; no bad file crashes or hangs Open.

#include "edit.h"
#include "platform/memo.h"
#include "platform/modal.h"
#include "platform/application.h"
#include "platform/speedbutton.h"
#include "addressspace.h"
#include "formfixture.h"
#include "scopedstate.h"
#include "memotesting.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::Memo;
using platform::MemoTesting;

namespace {

// Waits up to ten seconds for the program. One that cannot start, crashes, runs too long or exits
// with a code other than 0 gives false, so callers need only one check.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/** A small file system of its own, mounted for one test (root only). */
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &dir)
        : m_dir(dir)
    {
        QDir().mkpath(dir);
        // Mounting is tried only as root; for anyone else m_mounted stays false and the caller can
        // skip its row. The 64 KB are well under the 200 KB text the tests save, so a save into
        // this folder runs out of room part way.
        m_mounted = ::geteuid() == 0 && run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir});
    }
    ~SmallFileSystem()
    {
        // The lazy unmount (-l) detaches the folder at once even if something in it is still open,
        // so the temporary folder around it can be removed afterwards.
        if (m_mounted)
            run("umount", {"-l", m_dir});
    }
    bool mounted() const { return m_mounted; }
    // What is already in the folder stays readable, but nothing can be added or changed any more.
    // Files the test needs there must be written before this call.
    bool makeReadOnly() { return run("mount", {"-o", "remount,ro", m_dir}); }

private:
    QString m_dir;
    bool m_mounted = false;
};

/** Fails the test (the process ends) when what it bounds has not returned within @p seconds. */
class TimeBound
{
public:
    // SIGALRM ends the process by default, which is the way out of a call that blocks the test's
    // own thread. A process has one alarm timer, so two bounds must not overlap: the end of the
    // inner one would cancel the outer one too.
    explicit TimeBound(unsigned seconds) { ::alarm(seconds); }
    ~TimeBound() { ::alarm(0); }
};

/** Writes to @p name until the file system is full; false when it ends for another reason. */
bool fillUp(const QString &name)
{
    QFile f(name);
    // Unbuffered, so each block goes to the kernel at once and a full disk shows in what write()
    // returns, not in a later flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (f.write(block) == block.size()) {
    }
    // Qt reports a lack of space as ResourceError. Any other ending means the disk was not really
    // filled, and the caller's QVERIFY then stops the row instead of testing the wrong thing.
    return f.error() == QFileDevice::ResourceError;
}

/** The file's status, without following a link. */
struct stat statOf(const QString &name)
{
    // Zeroed first, so that a name lstat cannot find gives a status of zeros and not random stack
    // contents.
    struct stat st {};
    ::lstat(QFile::encodeName(name).constData(), &st);
    return st;
}

/** The file's extended attributes, each as "name=value". */
QByteArrayList attributesOf(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    QByteArray list(4096, '\0');
    // The kernel returns the names in one buffer, each ended by a NUL. On failure the size is -1,
    // which qMax turns into an empty list; the empty piece after the last NUL is skipped in the
    // loop.
    const ssize_t size = ::listxattr(path.constData(), list.data(), size_t(list.size()));
    QByteArrayList out;
    for (const QByteArray &key : list.left(qMax<ssize_t>(size, 0)).split('\0')) {
        if (key.isEmpty())
            continue;
        QByteArray value(4096, '\0');
        const ssize_t n = ::getxattr(path.constData(), key.constData(), value.data(), size_t(value.size()));
        // Values are written as hex because an ACL is binary: the lists can then be compared and
        // printed as text when a check fails.
        out.append(key + '=' + value.left(qMax<ssize_t>(n, 0)).toHex());
    }
    // The order in which names are listed is not promised, so sorting makes two lists equal
    // whenever their contents are.
    std::sort(out.begin(), out.end());
    return out;
}

/** An access ACL as the kernel stores it: the owner rw, user "nobody" rw, the group r, mask rw, others r. */
QByteArray aclGivingNobodyWrite()
{
    QByteArray acl;
    // Numbers are stored low byte first whatever the machine's own order: put32(65534) appends FE
    // FF 00 00. With a 4-byte version and five entries of 8 bytes each, the result is 44 bytes
    // long.
    const auto put16 = [&](quint16 v) { acl.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) { put16(tag); put16(perm); put32(id); };
    put32(2); // the format's version
    // An id of -1 marks an entry that names nobody in particular. The entries must stay in this
    // order, as the kernel rejects an ACL whose tags are out of sequence.
    entry(0x01, 6, quint32(-1)); // owner
    entry(0x02, 6, 65534);       // user nobody
    entry(0x04, 4, quint32(-1)); // owning group
    // An ACL that names a user must have a mask, and the mask caps what that user and the group
    // get. At 6 it leaves the rw of "nobody" in force.
    entry(0x10, 6, quint32(-1)); // mask
    entry(0x20, 4, quint32(-1)); // others
    return acl;
}

} // namespace

// Each test has a _data slot whose rows name a fault and the message expected from it. The test
// sets the fault up for real, triggers the form's own action, then compares the recorded messages,
// the files on disk and the editor's state.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { os::prepareProcess(); }
    // Qt Test calls init() and cleanup() around each data row, not once per test function, so
    // every row gets its own set-up of the fixture.
    void init();
    void cleanup();

    void failedSaveKeepsTheOldFileAndTheText_data();
    void failedSaveKeepsTheOldFileAndTheText();
    void badFilesOpenWithoutCrashOrHang_data();
    void badFilesOpenWithoutCrashOrHang();
    void hostileSaveTargets_data();
    void hostileSaveTargets();
    void runningOutOfMemoryLeavesTheEditorUsable_data();
    void runningOutOfMemoryLeavesTheEditorUsable();
    void politeEndAsksAboutAModifiedText_data();
    void politeEndAsksAboutAModifiedText();
    void failureWhilePaintingIsReportedNotFatal_data();
    void failureWhilePaintingIsReportedNotFatal();

private:
    // Gives the tests the form, a temporary folder and the modal object, which holds the answers
    // and file names prepared for dialogs and records the messages shown.
    FormFixture m_fixture;
    QString path(const QString &name) const { return m_fixture.path(name); }
};

void tst_Faults::init()
{
    m_fixture.setUp();
}

void tst_Faults::cleanup()
{
    m_fixture.tearDown();
}

void tst_Faults::failedSaveKeepsTheOldFileAndTheText_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // %1 stands for the target's name
    QTest::newRow("folder missing") << "missing folder" << "Cannot create file %1.";
    QTest::newRow("target is a folder") << "folder" << "Cannot create file %1.";
    QTest::newRow("read-only file") << "read-only file" << "Cannot create file %1.";
    // Texts without %1 are given here without their full stop; the test adds it, so the message
    // compared is "Stream write error.".
    QTest::newRow("file-size limit") << "size limit" << "Stream write error";
    QTest::newRow("full file system") << "full" << "Stream write error";
    QTest::newRow("read-only file system") << "read-only fs" << "Cannot create file %1.";
}

// Builds a target that cannot take the new text, saves, and checks that nothing moved: the old
// bytes, the folder's listing, the text, its modified flag, the button and the status line.
void tst_Faults::failedSaveKeepsTheOldFileAndTheText()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    TMainForm &f = *m_fixture.form;
    QString dir = m_fixture.tmp->path();
    // Declared outside the branch so that the file system stays mounted until the last check and
    // is unmounted when the test returns, on an early return too.
    std::unique_ptr<SmallFileSystem> fs;
    if (fault == "full" || fault == "read-only fs") {
        fs = std::make_unique<SmallFileSystem>(path("small"));
        if (!fs->mounted())
            QSKIP("mounting a small file system needs root");
        dir = path("small");
    }
    QString target = dir + "/text.txt";
    const QByteArray old("the old bytes\r\n");
    if (fault == "missing folder")
        target = dir + "/gone/text.txt";
    else if (fault == "folder")
        QVERIFY(QDir().mkdir(target));
    else
        QVERIFY(writeFile(target, old));
    if (fault == "read-only file")
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Only now, since the old file had to be written into the folder first.
    if (fault == "read-only fs")
        QVERIFY(fs->makeReadOnly());
    // Hidden names are listed too, so a temporary file left by the failed save shows up as a
    // difference from this list, even one whose name starts with a dot.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // 200 KB: more than the small file system or the size limit take.
    QByteArray text;
    // Lines of 27 bytes are added until the size reaches 204800: 7586 lines, 204822 bytes.
    while (text.size() < 200 * 1024)
        text.append("a line of the user's text\r\n");
    m_fixture.load(text);
    // The flag, the button and the status line are put by hand into the state of an edited text,
    // so the checks at the end notice if a failed save resets one of them.
    f.Memo->setModified(true);
    f.SaveButton->setEnabled(true);
    f.StatusText->setText("Modified");
    f.SaveDialog.fileName = target;

    {
        // The limit holds for the whole process, so it lasts only for the save. Passing it also
        // raises SIGXFSZ, which ends a process by default: the row can pass only while that signal
        // is ignored or handled.
        std::optional<ScopedResourceLimit> limit;
        if (fault == "size limit")
            QVERIFY(limit.emplace(RLIMIT_FSIZE, 4096).isSet());
        f.Save1->trigger();
    }

    QCOMPARE(m_fixture.modal->errors(), QStringList{message.contains("%1") ? message.arg(target) : message + "."});
    // In these two rows no old file was written: the folder is missing, or the target is itself a
    // folder.
    if (fault != "missing folder" && fault != "folder")
        QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(f.Memo->bytes() == text);
    QVERIFY(f.Memo->modified());
    QVERIFY(f.SaveButton->isEnabled());
    QCOMPARE(f.statusText(), QStringLiteral("Modified"));
}

void tst_Faults::badFilesOpenWithoutCrashOrHang_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // "" when the file loads
    QTest::newRow("folder") << "folder" << "Cannot open file %1.";
    QTest::newRow("pipe") << "fifo" << "Cannot open file %1.";
    // Such a device has no end and reports no useful size, so Open can stop only by counting what
    // it has read against the capacity.
    QTest::newRow("endless device") << "/dev/zero" << "Text exceeds memo capacity.";
    QTest::newRow("endless random device") << "/dev/urandom" << "Text exceeds memo capacity.";
    QTest::newRow("link to a terminal nobody types into") << "pty" << "Cannot read file %1.";
    QTest::newRow("vanished after the dialog") << "vanished" << "Cannot open file %1.";
    QTest::newRow("random binary") << "random" << "";
    QTest::newRow("invalid UTF-8") << "invalid utf8" << "";
    QTest::newRow("empty") << "empty" << "";
    QTest::newRow("over the capacity") << "large" << "Text exceeds memo capacity.";
}

void tst_Faults::badFilesOpenWithoutCrashOrHang()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TMainForm &f = *m_fixture.form;
    // A small capacity keeps the rows quick: "large" needs just 1048577 bytes to be one over it,
    // while the 300 KB of random bytes fit even after their line breaks grow to two bytes.
    Memo::setCapacity(1024 * 1024);
    // The kind doubles as the file's name. For "vanished" nothing is created under it, so the
    // dialog hands Open a name that no longer exists.
    QString name = path(kind);
    QByteArray content;
    int master = -1;
    // Takes master by reference because the pty branch sets it later. The master side must stay
    // open during Open: with it closed, reading the terminal would fail at once instead of waiting
    // for input.
    const auto closeMaster = qScopeGuard([&master] {
        if (master >= 0)
            ::close(master);
    });
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "fifo") {
        // Opening a pipe to read normally blocks until somebody opens it to write, and nobody does
        // here. Open has to turn it away without waiting.
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind.startsWith("/dev/")) {
        name = kind;
    } else if (kind == "pty") {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), name));
    } else if (kind == "random") {
        content.resize(300 * 1024);
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(42);
        for (char &c : content)
            c = char(gen.bounded(256));
    } else if (kind == "invalid utf8") {
        content = "valid \xC3\xA9 then \xC3 cut and \xFF\xFE stray\n";
    } else if (kind == "large") {
        content = QByteArray(1024 * 1024 + 1, 'x');
    }
    if (kind == "random" || kind == "invalid utf8" || kind == "empty" || kind == "large")
        QVERIFY(writeFile(name, content));

    m_fixture.modal->chooseFile(name);
    {
        // Covers the Open alone; an endless or blocked read ends the test program after 20
        // seconds.
        const TimeBound bound(20);
        f.Open1->trigger();
    }

    QCOMPARE(m_fixture.modal->errors(), message.isEmpty() ? QStringList() : QStringList{message.arg(name)});
    if (message.isEmpty()) {
        QVERIFY(!f.Memo->modified());
        // Every byte but a line break comes back when saved.
        f.SaveDialog.fileName = path("saved.bin");
        f.Save1->trigger();
        QByteArray expected = content;
        // The order matters. CR LF becomes LF first, then each lone CR, and last each LF becomes
        // CR LF: "a\r\nb\rc\n" turns into "a\nb\nc\n" and then "a\r\nb\r\nc\r\n". Replacing the
        // CRs first would make two breaks of each CR LF.
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        QCOMPARE(readFile(path("saved.bin")), expected);
    } else {
        QVERIFY(f.Memo->isEmpty());
    }
}

namespace {

// One value per row of hostileSaveTargets. A new value needs its row there and its set-up in the
// test, and must join inReadOnlyFolder() or hostileCache() if it shares their set-up.
enum class Target {
    Fifo,
    Pty,
    LongName,
    HardLink,
    Setuid,
    Acl,
    OtherOwner,
    Foreign,
    ReadOnlyFolder,
    ReadOnlyFolderLimit,
    ReadOnlyFolderFull,
    Squatted,
    BindMount,
    AppendOnlyFolder,
    CachePlainFile,
    CacheOtherUsers,
    CacheNoRoom,
    CacheReadOnly,
    CacheLink,
};

// These rows share a target its user may write in a folder where that user cannot create a file,
// so replacing the file with a new one is impossible and it has to be written in place.
bool inReadOnlyFolder(Target t)
{
    return t == Target::ReadOnlyFolder || t == Target::ReadOnlyFolderLimit || t == Target::ReadOnlyFolderFull;
}

/** The copy of the old bytes meets a hostile cache folder: the target has a second name, so it is written in place. */
bool hostileCache(Target t)
{
    return t == Target::CachePlainFile || t == Target::CacheOtherUsers || t == Target::CacheNoRoom
        || t == Target::CacheReadOnly || t == Target::CacheLink;
}

} // namespace

void tst_Faults::hostileSaveTargets_data()
{
    QTest::addColumn<Target>("kind");
    // "" when the save succeeds; %1 stands for the target's name, %2 for the copy of its old bytes
    QTest::addColumn<QString>("message");
    QTest::newRow("pipe nobody reads") << Target::Fifo << "Cannot create file %1.";
    QTest::newRow("terminal nobody reads") << Target::Pty << "Cannot create file %1.";
    QTest::newRow("250-byte name") << Target::LongName << "";
    QTest::newRow("hard link") << Target::HardLink << "";
    QTest::newRow("setuid and setgid") << Target::Setuid << "";
    QTest::newRow("ACL and user attribute") << Target::Acl << "";
    QTest::newRow("another user's file, saved by root") << Target::OtherOwner << "";
    QTest::newRow("another user's file, saved by a user") << Target::Foreign << "";
    QTest::newRow("read-only folder") << Target::ReadOnlyFolder << "";
    QTest::newRow("read-only folder, file-size limit") << Target::ReadOnlyFolderLimit << "Stream write error.";
    QTest::newRow("read-only folder, full disk") << Target::ReadOnlyFolderFull << "Stream write error.";
    QTest::newRow("old temporary name taken") << Target::Squatted << "";
    QTest::newRow("another file mounted on it") << Target::BindMount << "";
    QTest::newRow("append-only folder") << Target::AppendOnlyFolder << "";
    // Written in place (a second name), with nowhere to keep the old bytes meanwhile.
    QTest::newRow("cache folder a plain file") << Target::CachePlainFile << "Cannot create file %2.";
    QTest::newRow("cache folder another user's") << Target::CacheOtherUsers << "Cannot create file %2.";
    QTest::newRow("no room for the copy") << Target::CacheNoRoom << "Cannot create file %2.";
    QTest::newRow("read-only home") << Target::CacheReadOnly << "Cannot create file %2.";
    QTest::newRow("cache folder a link to the user's own") << Target::CacheLink << "";
}

// Each save target a hostile machine offers: the save ends at once, and
// either writes the new text keeping everything the old file had (owner,
// mode, ACL, attributes, other names), or fails keeping the old bytes; no
// temporary file and no copy of the old text is left anywhere.
void tst_Faults::hostileSaveTargets()
{
    QFETCH(Target, kind);
    QFETCH(QString, message);
    const bool root = ::geteuid() == 0;
    if ((kind == Target::OtherOwner || kind == Target::Foreign) && !root)
        QSKIP("giving a file to another user needs root");
    if (kind == Target::ReadOnlyFolderFull && !root)
        QSKIP("mounting a small file system needs root");
    if ((kind == Target::BindMount || kind == Target::CacheNoRoom || kind == Target::CacheReadOnly) && !root)
        QSKIP("mounting needs root");
    if ((kind == Target::AppendOnlyFolder || kind == Target::CacheOtherUsers) && !root)
        QSKIP("an append-only folder, and giving a folder to another user, need root");
    TMainForm &f = *m_fixture.form;
    const QString base = m_fixture.tmp->path();
    const QByteArray cache = QFile::encodeName(path("cache"));
    QVERIFY(QDir().mkdir(path("cache")));
    // Copies of the old bytes go below this folder during the test, not into the cache of whoever
    // runs it, and can be looked for there after the save.
    const ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", cache);

    // Root acts as "nobody" where the case needs a user who may not do everything.
    const bool asNobody = root && (kind == Target::Foreign || inReadOnlyFolder(kind));
    // A temporary folder is open to its owner only. "nobody" must be able to pass through it to
    // reach the target, and must own the cache folder to keep a copy in it.
    std::optional<ScopedFileMode> passableBase;
    if (asNobody) {
        QVERIFY(passableBase.emplace(base, 0755).isSet());
        QCOMPARE(::chown(cache.constData(), 65534, 65534), 0);
    }
    QString dir = base;
    std::unique_ptr<SmallFileSystem> fs;
    if (kind == Target::ReadOnlyFolderFull) {
        dir = path("folder");
        fs = std::make_unique<SmallFileSystem>(dir);
        QVERIFY(fs->mounted());
        // The top folder of a new tmpfs lets everyone add files. At 0755 only root may, which
        // makes it a read-only folder for "nobody".
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    } else if (kind == Target::Foreign || inReadOnlyFolder(kind) || kind == Target::AppendOnlyFolder) {
        dir = path("folder");
        QVERIFY(QDir().mkdir(dir));
    }
    QString target = dir + "/text.txt";
    // 246 letters and ".txt" make 250 bytes. Common file systems stop at 255, so a temporary name
    // built by adding more than five bytes to this one would not fit.
    if (kind == Target::LongName)
        target = dir + "/" + QString(246, u'n') + ".txt";
    // 3000 bytes fit under the 4096-byte limit and in the 64 KB file system, while the new text
    // fits in neither. The save therefore fails midway with room enough to put the old bytes back.
    const QByteArray old(3000, 'o');
    QByteArray text;
    while (text.size() < 200 * 1024)
        text.append("a line of the user's text\r\n");

    int master = -1;
    if (kind == Target::Fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == Target::Pty) {
        // Nobody reads the master side, so a plain write to the linked terminal would block as
        // soon as its buffer is full.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), target));
    } else {
        QVERIFY(writeFile(target, old));
    }
    const auto closeMaster = qScopeGuard([master] {
        if (master >= 0)
            ::close(master);
    });
    const QByteArray name = QFile::encodeName(target);
    // A second name rules out replacing the file, since the other name would keep the old bytes.
    // The cache rows use it to force writing in place, which is when a copy of the old bytes is
    // needed.
    const bool secondName = kind == Target::HardLink || hostileCache(kind);
    if (secondName)
        QCOMPARE(::link(name.constData(), QFile::encodeName(path("second name")).constData()), 0);
    // The kernel drops the setuid and setgid bits when an ordinary user writes to the file or its
    // owner changes, so keeping the mode takes an extra step in the save.
    if (kind == Target::Setuid)
        QCOMPARE(::chmod(name.constData(), 06755), 0);
    if (kind == Target::Acl) {
        const QByteArray acl = aclGivingNobodyWrite();
        QCOMPARE(::setxattr(name.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0), 0);
        QCOMPARE(::setxattr(name.constData(), "user.origin", "kept", 4, 0), 0);
    }
    // A new file made by root would belong to root, so the owner check below fails if the save
    // does not hand the file back to its owner.
    if (kind == Target::OtherOwner)
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    // Changed on the folder for the save only: its files are compared after it.
    std::optional<ScopedFileMode> folderMode;
    if (kind == Target::Foreign) {
        // Root's file that anyone may write, in a folder anyone may write.
        QCOMPARE(::chmod(name.constData(), 0666), 0);
        // Here "nobody" could put a new file in the old one's place, but that file would belong to
        // "nobody". The owner check passes only if the file stays root's.
        QVERIFY(folderMode.emplace(dir, 0777).isSet());
    }
    // Run by root, the folder is root's and the file is given to "nobody", who does the save. Run
    // by a user, the folder loses its own write permission until the save is over.
    if (inReadOnlyFolder(kind)) {
        // The user's own file in a folder the user cannot add to.
        if (asNobody)
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        else
            QVERIFY(folderMode.emplace(dir, 0555).isSet());
    }
    if (kind == Target::Squatted) {
        // Another user's trap under the name the temporary file once had.
        QVERIFY(writeFile(path("victim"), "victim"));
        // A save that opened this name to write would follow the link and overwrite "victim",
        // whose bytes are checked at the end.
        QVERIFY(QFile::link(path("victim"), dir + "/.text.txt." + QString::number(::getpid()) + ".tmp"));
    }
    const QString source = path("mounted source");
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            run("umount", {target});
    });
    if (kind == Target::BindMount) {
        QVERIFY(writeFile(source, old));
        // The result is assigned inside the check so that the guard above knows there is something
        // to unmount. A mount point cannot be renamed over, so the new text has to be written
        // through it into the source file.
        QVERIFY(mounted = run("mount", {"--bind", source, target}));
    }
    bool appendOnly = false;
    const auto plainFolder = qScopeGuard([&] {
        if (appendOnly)
            run("chattr", {"-a", dir});
    });
    // In an append-only folder files can be created but not removed or renamed: a temporary file
    // made there would stay for good. The guard above takes the attribute off again, as otherwise
    // the folder itself could not be deleted.
    if (kind == Target::AppendOnlyFolder && !(appendOnly = run("chattr", {"+a", dir})))
        QSKIP("this file system has no append-only folders (chattr +a)");
    std::unique_ptr<SmallFileSystem> cacheFs;
    if (kind == Target::CachePlainFile) {
        QVERIFY(writeFile(path("cache/onotepad"), "in the way"));
    } else if (kind == Target::CacheOtherUsers) {
        QVERIFY(QDir().mkdir(path("cache/onotepad")));
        QCOMPARE(::chown(QFile::encodeName(path("cache/onotepad")).constData(), 65534, 65534), 0);
    } else if (kind == Target::CacheNoRoom || kind == Target::CacheReadOnly) {
        // Mounted over the empty cache folder, then either filled to the last block or made
        // read-only, so that no copy of the old bytes can be written there.
        cacheFs = std::make_unique<SmallFileSystem>(path("cache"));
        QVERIFY(cacheFs->mounted());
        QVERIFY(kind == Target::CacheNoRoom ? fillUp(path("cache/filler")) : cacheFs->makeReadOnly());
    } else if (kind == Target::CacheLink) {
        QVERIFY(QDir().mkdir(path("own cache")));
        QVERIFY(QFile::link(path("own cache"), path("cache/onotepad")));
    }
    // Taken after all the set-up, so that whatever differs later was done by the save.
    const struct stat before = statOf(target);
    const QByteArrayList attributes = attributesOf(target);
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    m_fixture.load(text);
    f.Memo->setModified(true);
    f.SaveDialog.fileName = target;
    {
        // These are undone in reverse order at the closing brace: the alarm, then the user, then
        // the limit. The checks below thus run as the user who started the test, with no limit.
        std::optional<ScopedResourceLimit> limit;
        if (kind == Target::ReadOnlyFolderLimit)
            QVERIFY(limit.emplace(RLIMIT_FSIZE, 4096).isSet());
        std::optional<ScopedEffectiveUser> nobody;
        if (asNobody)
            QVERIFY(nobody.emplace().isSet());
        const TimeBound bound(20);
        f.Save1->trigger();
    }
    folderMode.reset();

    QString expected = message;
    // %2 becomes the target's own file name inside the cache subfolder, for instance
    // cache/onotepad/text.txt below the temporary folder.
    expected.replace("%1", target).replace("%2", path("cache/onotepad/") + QFileInfo(target).fileName());
    QCOMPARE(m_fixture.modal->errors(), message.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
    // A subfolder that does not exist, or is a plain file, also lists as empty. Through the link
    // of CacheLink the user's own folder is listed.
    QCOMPARE(QDir(path("cache/onotepad")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // A pipe or a terminal has no old bytes to compare, and reading one here could block.
    if (kind == Target::Fifo || kind == Target::Pty)
        return;
    QVERIFY(readFile(target) == (message.isEmpty() ? text : old));
    const struct stat after = statOf(target);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // In octal, so a failed check prints the mode in the form chmod takes, including the setuid
    // and setgid bits.
    QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
    QCOMPARE(attributesOf(target), attributes);
    if (secondName) {
        // The same inode proves that the file was written in place; both names must then show the
        // same bytes, new or restored.
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(readFile(path("second name")) == (message.isEmpty() ? text : old));
    }
    if (kind == Target::BindMount)
        QVERIFY(readFile(source) == text);
    if (kind == Target::Squatted) {
        QCOMPARE(readFile(path("victim")), QByteArray("victim"));
        // A count of one shows that no further name for the new file was left anywhere.
        QCOMPARE(after.st_nlink, nlink_t(1));
    }
}


void tst_Faults::runningOutOfMemoryLeavesTheEditorUsable_data()
{
    QTest::addColumn<QString>("failing"); // what runs out of memory
    QTest::newRow("Open of a file whose breaks double it") << "open";
    QTest::newRow("Paste into a big text") << "paste";
}

// Makes one action run out of memory, checks the message and the editor's state, then goes through
// a complete open, edit and save of a small file in the same form.
void tst_Faults::runningOutOfMemoryLeavesTheEditorUsable()
{
    QFETCH(QString, failing);
    if (addressSanitizer)
        QSKIP("the address sanitizer's shadow memory leaves no room for an address-space limit");
    TMainForm &f = *m_fixture.form;
    const QByteArray other("another file's text\r\nin two lines\r\n");
    QVERIFY(writeFile(path("b.txt"), other));
    constexpr qsizetype mib = 1024 * 1024;

    if (failing == "open") {
        // The first read holds no line break, so the editor is sized for the
        // file; every LF then becomes CR LF: the text and its line index
        // outgrow that room in the middle of the load.
        QByteArray big(256 * 1024, 'x');
        // 48 MiB of LF become 96 MiB of CR LF. With the 256 KB before them the text alone passes
        // the 96 MiB given to the limit, before its line index is counted.
        big.append(QByteArray(48 * mib, '\n'));
        QVERIFY(writeFile(path("big.txt"), big));
        m_fixture.modal->chooseFile(path("big.txt"));
        // The progress box shows at once, so it paints with memory short.
        const auto restoreDelay = qScopeGuard([old = platform::progressDelay()] { platform::setProgressDelay(old); });
        platform::setProgressDelay(0);
        AddressSpaceLimit limit(96 * mib);
        f.Open1->trigger();
        // Lifted before the checks, which need memory of their own.
        limit.lift();
        QCOMPARE(m_fixture.modal->errors(), QStringList{"Out of memory."});
        QVERIFY(f.Memo->isEmpty());
        QVERIFY(!f.Memo->modified());
        // The ending shared by both rows expects an empty list of errors, so the one just checked
        // is removed.
        m_fixture.modal->messages.clear();
    } else {
        // The text's buffer must grow for the paste, with the old one still
        // there: more than the limit leaves, though the pasted bytes fit.
        QByteArray big;
        while (big.size() < 48 * mib)
            big.append("a line of the big text\r\n");
        m_fixture.load(big);
        MemoTesting(f.Memo).moveCaretToEnd();
        // Put on the clipboard before the limit starts, so that only the paste runs short. The
        // joined text needs about 56 MiB in one piece, against a limit of 48.
        QApplication::clipboard()->setText(QString(8 * mib, u'y'));
        {
            AddressSpaceLimit limit(48 * mib);
            f.Paste1->trigger();
        }
        QCOMPARE(m_fixture.modal->errors(), QStringList{"Out of memory."});
        // Whatever happened, the text's lines are in step with its bytes.
        const QByteArrayView now = f.Memo->bytes();
        // One line per LF, plus one for a last line without a break: "a\nb" has 1 + 1 = 2 lines,
        // "a\nb\n" has 2 + 0 = 2.
        QCOMPARE(MemoTesting(f.Memo).lineCount(), int(now.count('\n') + (now.endsWith('\n') ? 0 : 1)));
        QVERIFY(f.Memo->modified());
        // And it still takes edits.
        QTest::keyClicks(f.Memo, "z");
        // Only the size of the view is used from here on; the bytes it points to may have moved
        // with the key press.
        QCOMPARE(f.Memo->byteLength(), now.size() + 1);
        f.Memo->setModified(false);
        m_fixture.modal->messages.clear();
    }

    // Another file opened, edited and saved: its own bytes, nothing left over.
    m_fixture.modal->chooseFile(path("b.txt"));
    f.Open1->trigger();
    QCOMPARE(m_fixture.modal->errors(), QStringList());
    QVERIFY(f.Memo->bytes() == other);
    MemoTesting(f.Memo).moveCaretToEnd();
    QTest::keyClicks(f.Memo, "!");
    // No name is given to the save dialog here, so the file's name has to come from the Open
    // above.
    f.Save1->trigger();
    QCOMPARE(m_fixture.modal->errors(), QStringList());
    QCOMPARE(readFile(path("b.txt")), other + "!");
}

void tst_Faults::politeEndAsksAboutAModifiedText_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer"); // to the close question
    QTest::addColumn<bool>("ends");
    QTest::newRow("SIGTERM, modified, Cancel") << int(SIGTERM) << true << int(platform::Cancel) << false;
    QTest::newRow("SIGHUP, modified, No") << int(SIGHUP) << true << int(platform::No) << true;
    // The answer in this row is never asked for: an unmodified text closes without a question.
    QTest::newRow("SIGTERM, unmodified") << int(SIGTERM) << false << int(platform::Cancel) << true;
}

// Sends the process a real signal and checks that the form asks at most once, closes or stays as
// the answer says, and leaves both the text and the file on disk alone.
void tst_Faults::politeEndAsksAboutAModifiedText()
{
    QFETCH(int, signal);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    TMainForm &f = *m_fixture.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The handler passes on what close() returns, which is false when the user cancels, so a
    // refused close reaches the code that asked for the end.
    platform::onEndRequest(&f, [&f] { return f.close(); });
    const QByteArray text("the user's text\r\n");
    QVERIFY(writeFile(path("kept.txt"), "the old text"));
    f.SaveDialog.fileName = path("kept.txt");
    m_fixture.load(text);
    f.Memo->setModified(modified);
    m_fixture.modal->answers = {answer};

    QCOMPARE(::kill(::getpid(), signal), 0);
    // The request is handled from the event loop, some time after kill() returns, so the test
    // waits for its visible effect: the question, or the hidden window.
    if (modified)
        QTRY_COMPARE(m_fixture.modal->questions(), 1);
    else
        QTRY_VERIFY(!f.isVisible());
    QTest::qWait(50); // nothing more comes
    QCOMPARE(m_fixture.modal->questions(), modified ? 1 : 0);
    QCOMPARE(f.isVisible(), !ends);
    if (modified)
        QCOMPARE(m_fixture.modal->messages.value(0).text, QStringLiteral("File modified. Save changes?"));
    QVERIFY(f.Memo->bytes() == text);
    // No row answers Yes, so the old file must be unchanged in each of them.
    QCOMPARE(readFile(path("kept.txt")), QByteArray("the old text"));
}

namespace {
/** A widget whose painting fails while told to, as painting does when memory runs out. */
template <class Base>
class FailingPaint : public Base
{
public:
    bool failing = false;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (failing)
            throw std::bad_alloc();
        Base::paintEvent(e);
    }
};
} // namespace

void tst_Faults::failureWhilePaintingIsReportedNotFatal_data()
{
    QTest::addColumn<bool>("editor");
    QTest::newRow("the editor") << true;          // caught by the editor itself
    QTest::newRow("any other widget") << false;   // caught by the application object
}

void tst_Faults::failureWhilePaintingIsReportedNotFatal()
{
    QFETCH(bool, editor);
    std::unique_ptr<QWidget> widget;
    // The two widget types share no base that has the flag, so a pointer to it lets the rest of
    // the test treat them alike. The widget itself belongs to the unique_ptr.
    bool *failing = nullptr;
    if (editor) {
        auto *memo = new FailingPaint<Memo>;
        failing = &memo->failing;
        widget.reset(memo);
    } else {
        auto *plain = new FailingPaint<QWidget>;
        failing = &plain->failing;
        widget.reset(plain);
    }
    widget->resize(200, 100);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    *failing = true;
    // Painted twice before the report is shown: one report.
    widget->repaint();
    // repaint() paints before it returns, without the event loop. The failures have thus all
    // happened by the next check, while a report put off to the event loop cannot have been shown
    // yet.
    widget->repaint();
    if (editor)
        MemoTesting(static_cast<Memo *>(widget.get())).viewport()->repaint();
    QCOMPARE(m_fixture.modal->errors(), QStringList()); // never in the middle of painting
    QTRY_COMPARE(m_fixture.modal->errors(), QStringList{"Out of memory."});
    *failing = false;
    // A healthy paint and a short wait show that no second report was still queued from the
    // earlier failures.
    widget->repaint();
    QTest::qWait(20);
    QCOMPARE(m_fixture.modal->errors(), QStringList{"Out of memory."});
    if (editor) {
        // The text's own painting, not only the frame around it, fails into the editor's hands.
        *failing = true;
        MemoTesting(static_cast<Memo *>(widget.get())).viewport()->repaint();
        *failing = false;
        // A failure after the first report was shown must be reported again: joining several
        // failures into one report holds only until that report appears.
        QTRY_COMPARE(m_fixture.modal->errors(), (QStringList{"Out of memory.", "Out of memory."}));
        QTest::keyClicks(widget.get(), "ok");
        QVERIFY(static_cast<Memo *>(widget.get())->bytes() == "ok");
    }
}

// The program's own application object, which reports what no handler caught.
int main(int argc, char *argv[])
{
    // Written out because QTEST_MAIN would create a plain QApplication, and the row for "any other
    // widget" needs this class to catch the exception. It must exist before any widget is made.
    platform::Application app(argc, argv);
    // A fixed 96 dpi keeps font sizes independent of the screen the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Faults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_faults.moc"
