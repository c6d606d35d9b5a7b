// Faults a desktop notepad meets, caused for real: every failed save keeps the
// old file whole and the text modified; no bad file crashes or hangs Open.

#include "edit.h"
#include "platform/memo.h"
#include "platform/process.h"
#include "platform/speedbutton.h"
#include "scriptedmodal.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Memo;

namespace {

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True when the program started, ended by itself within 10 seconds and returned exit code 0.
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
        // The user check comes first, so without root no mount is tried and mounted() stays false,
        // which lets the test skip.
        m_mounted = ::geteuid() == 0 && run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir});
    }
    ~SmallFileSystem()
    {
        // The lazy unmount detaches the folder even while something still holds it open, so that
        // the temporary folder around it can be removed.
        if (m_mounted)
            run("umount", {"-l", m_dir});
    }
    bool mounted() const { return m_mounted; }
    bool makeReadOnly() { return run("mount", {"-o", "remount,ro", m_dir}); }

private:
    QString m_dir;
    bool m_mounted = false;
};

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::prepareProcess(); }
    void init();
    void cleanup();

    void failedSaveKeepsTheOldFileAndTheText_data();
    void failedSaveKeepsTheOldFileAndTheText();
    void badFilesOpenWithoutCrashOrHang_data();
    void badFilesOpenWithoutCrashOrHang();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<ScriptedModal> m_modal;
    // Declared after the modal and the folder, so it is destroyed before both of them.
    std::unique_ptr<TMainForm> m_form;
    QString m_oldCwd;
    QString path(const QString &name) const { return m_tmp->filePath(name); }
};

void tst_Faults::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_tmp->path());
    m_modal = std::make_unique<ScriptedModal>();
    m_form = std::make_unique<TMainForm>();
    // Drops whatever the form showed while it was built, so that errors() holds just what the test
    // causes.
    m_modal->messages.clear();
}

void tst_Faults::cleanup()
{
    // The form goes while its modal is still installed, and the working directory moves back
    // before its folder is deleted.
    m_form.reset();
    m_modal.reset();
    QDir::setCurrent(m_oldCwd);
    m_tmp.reset();
    // The capacity is static and outlives the form, so a test that lowered it would otherwise
    // change the next one.
    Memo::setCapacity(qsizetype(256) * 1024 * 1024);
}

void tst_Faults::failedSaveKeepsTheOldFileAndTheText_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // %1 stands for the target's name
    QTest::newRow("folder missing") << "missing folder" << "Cannot create file %1.";
    QTest::newRow("target is a folder") << "folder" << "Cannot create file %1.";
    QTest::newRow("read-only file") << "read-only file" << "Cannot create file %1.";
    // A message without %1 has no final full stop here, because the test adds it when it compares.
    QTest::newRow("file-size limit") << "size limit" << "Stream write error";
    QTest::newRow("full file system") << "full" << "Stream write error";
    QTest::newRow("read-only file system") << "read-only fs" << "Cannot create file %1.";
}

void tst_Faults::failedSaveKeepsTheOldFileAndTheText()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    TMainForm &f = *m_form;
    QString dir = m_tmp->path();
    std::unique_ptr<SmallFileSystem> fs;
    // These two faults need a file system of their own. The pointer is local, so it is unmounted
    // when the test returns, also after a failed check, and before cleanup() deletes the folder.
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
        writeFile(target, old);
    if (fault == "read-only file")
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Remounted after the old file has been written, since nothing could be put there later.
    if (fault == "read-only fs")
        QVERIFY(fs->makeReadOnly());
    // Taken once the fault is in place. The same listing after the save shows that no temporary
    // file was left and no missing folder was made.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // 200 KB: more than the small file system or the size limit take.
    QByteArray text;
    // A line has 27 bytes, so the loop stops after 7586 lines at 204822 bytes, well over the 65536
    // of the small file system and the 4096 of the size limit.
    while (text.size() < 200 * 1024)
        text.append("a line of the user's text\r\n");
    f.Memo->beginLoad(text.size());
    f.Memo->appendLoad(text);
    f.Memo->endLoad(Memo::Encoding::Utf8);
    f.Memo->setModified(true);
    // The button and the status text are set by hand to the state of an edited document, so a save
    // that wrongly reported success would show by changing them.
    f.SaveButton->setEnabled(true);
    f.StatusText->setText("Modified");
    // No file answer is queued, so the name has to be here already: an unscripted dialog would be
    // cancelled.
    f.SaveDialog.fileName = target;

    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (fault == "size limit") {
        struct rlimit limited = saved;
        // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without root.
        limited.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    f.Save1->trigger();
    ::setrlimit(RLIMIT_FSIZE, &saved);

    // Errors are shown with a final full stop: the messages with %1 bring their own, the others
    // get it here.
    QCOMPARE(m_modal->errors(), QStringList{message.contains("%1") ? message.arg(target) : message + "."});
    // In the two excluded cases there was no old file to keep.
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
    QTest::newRow("endless device") << "/dev/zero" << "Text exceeds memo capacity.";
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
    TMainForm &f = *m_form;
    // One MiB keeps the cases small. The random file has 300 KiB and can at most double through
    // its line breaks, so it still fits.
    Memo::setCapacity(1024 * 1024);
    QString name = path(kind);
    QByteArray content;
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == "/dev/zero") {
        name = kind;
    } else if (kind == "random") {
        content.resize(300 * 1024);
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator gen(42);
        for (char &c : content)
            c = char(gen.bounded(256));
    } else if (kind == "invalid utf8") {
        content = "valid \xC3\xA9 then \xC3 cut and \xFF\xFE stray\n";
    } else if (kind == "large") {
        // One byte over the capacity set above.
        content = QByteArray(1024 * 1024 + 1, 'x');
    }
    // The remaining kinds exist already, except "vanished", which is never created, so the chosen
    // name leads nowhere.
    if (kind == "random" || kind == "invalid utf8" || kind == "empty" || kind == "large")
        writeFile(name, content);

    m_modal->chooseFile(name);
    f.Open1->trigger();

    QCOMPARE(m_modal->errors(), message.isEmpty() ? QStringList() : QStringList{message.arg(name)});
    if (message.isEmpty()) {
        QVERIFY(!f.Memo->modified());
        // Every byte but a line break comes back when saved.
        f.SaveDialog.fileName = path("saved.bin");
        f.Save1->trigger();
        QByteArray expected = content;
        // Pairs are reduced to LF first, so that CR LF does not count as two breaks. For example
        // "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        QCOMPARE(readFile(path("saved.bin")), expected);
    } else {
        QVERIFY(f.Memo->isEmpty());
    }
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
