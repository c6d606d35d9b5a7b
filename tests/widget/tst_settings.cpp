#include "edit.h"
#include "platform/systemcolor.h"
#include "platform/memo.h"
#include "platform/application.h"
#include "core/windowsize.h"
#include "formfixture.h"
#include "scopedstate.h"
#include "memotesting.h"
#include "scriptedmodal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray firstRunSettings("Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n");

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

/** The main window started in a fresh current directory that may hold a settings file. */
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAppliesSettingsLineByLine_data();
    void startAppliesSettingsLineByLine();
    void exitWritesSettingsThatReadBackTheSame_data();
    void exitWritesSettingsThatReadBackTheSame();
    void maximisedWindowIsRememberedAsANormalWindowOfThatSize();
    void exitAsksFirstAndWritesOnlyWhenItGoesOn_data();
    void exitAsksFirstAndWritesOnlyWhenItGoesOn();
    void exitWritesIntoStartupDirAfterTheCurrentDirChanged();
    void exitWithReadOnlySettingsReportsAccessDeniedAndKeepsRunning();
    void exitWhoseWriteFailsKeepsOldSettingsAndCanRetry();
    void hostileSettingsSourcesStartWithDefaults_data();
    void hostileSettingsSourcesStartWithDefaults();
    void systemColoursShowTheDesktopPalette_data();
    void systemColoursShowTheDesktopPalette();

private:
    QString settingsPath() const { return m_fixture.path(QStringLiteral("o-ini.ini")); }

    FormFixture m_fixture;
};

void tst_Settings::initTestCase()
{
    os::prepareProcess();
}

void tst_Settings::init()
{
    m_fixture.setUp(FormFixture::Window::None); // each test starts the window on its own settings
}

void tst_Settings::cleanup()
{
    m_fixture.tearDown();
}

void tst_Settings::startAppliesSettingsLineByLine_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("textColor");
    QTest::addColumn<int>("color");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("errors");

    const QString arial = QStringLiteral("Arial");
    const QSize layout(595, 572);
    const QStringList none;
    const QStringList emptyLine{QStringLiteral("'' is not a valid integer value.")};

    QTest::newRow("no file") << false << QByteArray() << arial << 11 << 0 << 16777215 << layout
                             << QStringList{QStringLiteral("File not found.")};
    QTest::newRow("all six") << true << QByteArray("Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n")
                             << QStringLiteral("Courier New") << 14 << 255 << 65280 << QSize(640, 480) << none;
    QTest::newRow("empty file") << true << QByteArray() << arial << 11 << 0 << 16777215 << layout << emptyLine;
    QTest::newRow("three lines") << true << QByteArray("Courier New\r\n14\r\n255\r\n") << QStringLiteral("Courier New")
                                 << 14 << 255 << 16777215 << layout << emptyLine;
    QTest::newRow("size with a leading space")
        << true << QByteArray("Arial\r\n 12\r\n0\r\n16777215\r\n595\r\n572\r\n") << arial << 12 << 0 << 16777215
        << layout << none;
    QTest::newRow("size with a trailing space")
        << true << QByteArray("Courier New\r\n12 \r\n255\r\n0\r\n640\r\n480\r\n") << QStringLiteral("Courier New")
        << 11 << 0 << 16777215 << layout << QStringList{QStringLiteral("'12 ' is not a valid integer value.")};
    QTest::newRow("hex and system colours")
        << true << QByteArray("Arial\r\n11\r\n$FF\r\n-2147483640\r\n595\r\n572\r\n") << arial << 11 << 255
        << -2147483640 << layout << none;
    QTest::newRow("zero size kept") << true << QByteArray("Arial\r\n0\r\n0\r\n0\r\n595\r\n572") << arial << 0 << 0
                                    << 0 << layout << none;
    QTest::newRow("negative size kept") << true << QByteArray("Arial\r\n-8\r\n0\r\n0\r\n595\r\n572") << arial << -8
                                        << 0 << 0 << layout << none;
    QTest::newRow("empty name keeps the font")
        << true << QByteArray("\r\n14\r\n0\r\n16777215\r\n595\r\n572\r\n") << arial << 14 << 0 << 16777215 << layout
        << none;
    QTest::newRow("40-character name cut to 31")
        << true << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")
        << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde") << 11 << 0 << 16777215 << layout << none;
    QTest::newRow("LF-only line ends") << true << QByteArray("Courier New\n14\n255\n0\n640\n480\n")
                                       << QStringLiteral("Courier New\n14\n255\n0\n640\n480\n") << 11 << 0
                                       << 16777215 << layout << emptyLine;
    QTest::newRow("Ctrl+Z after the second line")
        << true << QByteArray("Courier New\r\n14\r\n\x1a" "255\r\n0\r\n640\r\n480\r\n")
        << QStringLiteral("Courier New") << 14 << 0 << 16777215 << layout << emptyLine;
    QTest::newRow("bad width stops before the height")
        << true << QByteArray("Arial\r\n11\r\n0\r\n0\r\nwide\r\n300\r\n") << arial << 11 << 0 << 0 << layout
        << QStringList{QStringLiteral("'wide' is not a valid integer value.")};
    QTest::newRow("huge window kept within the desktop")
        << true << QByteArray("Arial\r\n11\r\n0\r\n0\r\n100000\r\n2147483647\r\n") << arial << 11 << 0 << 0
        << QSize() << none;
    QTest::newRow("width applied, bad height") << true << QByteArray("Arial\r\n11\r\n0\r\n0\r\n640\r\n\r\n") << arial
                                               << 11 << 0 << 0 << QSize(640, 572) << emptyLine;
}

void tst_Settings::startAppliesSettingsLineByLine()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, fontName);
    QFETCH(int, fontSize);
    QFETCH(int, textColor);
    QFETCH(int, color);
    QFETCH(QSize, size);
    QFETCH(QStringList, errors);
    if (hasFile)
        writeBytes(settingsPath(), content);

    ScriptedModal modal;
    TMainForm form;
    QCOMPARE(modal.errors(), errors);
    QCOMPARE(StartupDir, m_fixture.tmp->path());
    QCOMPARE(form.Memo->fontName(), fontName);
    QCOMPARE(form.Memo->fontSize(), fontSize);
    QCOMPARE(form.Memo->textColor(), textColor);
    QCOMPARE(form.Memo->color(), color);
    // The settings hold outer sizes: the window's own size and the design frame.
    const QSize outer(core::outerWidth(form.size()), core::outerHeight(form.size()));
    if (size.isValid())
        QCOMPARE(outer, size);
    else
        QCOMPARE(form.size(), form.screen()->virtualSize());
}

void tst_Settings::exitWritesSettingsThatReadBackTheSame_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("written"); // empty: only the round trip is checked

    QTest::newRow("first run") << false << QByteArray() << firstRunSettings;
    QTest::newRow("as written") << true << QByteArray("Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n")
                                << QByteArray("Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n");
    QTest::newRow("system colours") << true << QByteArray("Arial\r\n11\r\n-2147483640\r\n-2147483643\r\n595\r\n572\r\n")
                                    << QByteArray("Arial\r\n11\r\n-2147483640\r\n-2147483643\r\n595\r\n572\r\n");
    QTest::newRow("numbers in their plain form")
        << true << QByteArray("Arial\r\n +012\r\n$FF\r\n0x80000005\r\n595\r\n572")
        << QByteArray("Arial\r\n12\r\n255\r\n-2147483643\r\n595\r\n572\r\n");
    QTest::newRow("zero and negative sizes") << true << QByteArray("Arial\r\n-8\r\n0\r\n0\r\n595\r\n572\r\n")
                                             << QByteArray("Arial\r\n-8\r\n0\r\n0\r\n595\r\n572\r\n");
    QTest::newRow("smallest size") << true << QByteArray("Arial\r\n$80000000\r\n0\r\n0\r\n595\r\n572\r\n")
                                   << QByteArray("Arial\r\n-2147483648\r\n0\r\n0\r\n595\r\n572\r\n");
    QTest::newRow("largest size") << true << QByteArray("Arial\r\n2147483647\r\n0\r\n0\r\n595\r\n572\r\n")
                                  << QByteArray("Arial\r\n2147483647\r\n0\r\n0\r\n595\r\n572\r\n");
    QTest::newRow("40-character name")
        << true << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n");
    QTest::newRow("LF-only line ends") << true << QByteArray("Courier New\n14\n0\n16777215\n595\n572\n")
                                       << QByteArray("Courier New\n14\n0\n16777215\n595\n5\r\n11\r\n0\r\n16777215\r\n"
                                                     "595\r\n572\r\n");
    QTest::newRow("8-bit font name") << true << QByteArray("Caf\xe9\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")
                                     << QByteArray();
    QTest::newRow("tiny window") << true << QByteArray("Arial\r\n11\r\n0\r\n16777215\r\n1\r\n-5\r\n") << QByteArray();
}

void tst_Settings::exitWritesSettingsThatReadBackTheSame()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, written);
    if (hasFile)
        writeBytes(settingsPath(), content);

    QByteArray first;
    for (int run = 1; run <= 2; ++run) {
        ScriptedModal modal;
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Exit1->trigger();
        QCOMPARE(modal.questions(), 0);
        QVERIFY(!form.isVisible());
        if (run == 1) {
            first = contents(settingsPath());
            if (!written.isEmpty())
                QCOMPARE(first, written);
        } else {
            QCOMPARE(modal.errors(), QStringList());
            QCOMPARE(contents(settingsPath()), first);
        }
    }
}

void tst_Settings::maximisedWindowIsRememberedAsANormalWindowOfThatSize()
{
    QSize maximised;
    {
        ScriptedModal modal;
        TMainForm form;
        form.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.isMaximized());
        QTRY_VERIFY(form.size() != core::ownSize(595, 572));
        maximised = form.size();
        form.Exit1->trigger();
        QVERIFY(!form.isVisible());
    }
    QCOMPARE(contents(settingsPath()), QByteArray("Arial\r\n11\r\n0\r\n16777215\r\n")
                                           + QByteArray::number(core::outerWidth(maximised)) + "\r\n"
                                           + QByteArray::number(core::outerHeight(maximised)) + "\r\n");

    ScriptedModal modal;
    TMainForm form;
    QCOMPARE(modal.errors(), QStringList());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.isMaximized());
    QCOMPARE(form.size(), maximised);
}

void tst_Settings::exitAsksFirstAndWritesOnlyWhenItGoesOn_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs"); // "cancel", a file name, or empty for no dialog
    QTest::addColumn<bool>("goesOn");

    QTest::newRow("not modified: no question") << false << 0 << QString() << true;
    QTest::newRow("No") << true << int(platform::No) << QString() << true;
    QTest::newRow("Cancel") << true << int(platform::Cancel) << QString() << false;
    QTest::newRow("Yes, saved") << true << int(platform::Yes) << QStringLiteral("doc.txt") << true;
    QTest::newRow("Yes, Save As cancelled") << true << int(platform::Yes) << QStringLiteral("cancel") << false;
    QTest::newRow("Yes, save fails") << true << int(platform::Yes) << QStringLiteral("folder") << false;
}

void tst_Settings::exitAsksFirstAndWritesOnlyWhenItGoesOn()
{
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, goesOn);
    writeBytes(settingsPath(), "Courier New\r\n14\r\n0\r\n16777215\r\n640\r\n480\r\n");
    QVERIFY(QDir(m_fixture.tmp->path()).mkdir(QStringLiteral("folder")));

    ScriptedModal modal;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Memo->setFontSize(9);
    if (typed) {
        QTest::keyClicks(form.Memo, QStringLiteral("abc"));
        QVERIFY(form.Memo->modified());
        modal.answers.append(answer);
    }
    if (saveAs == QLatin1String("cancel"))
        modal.cancelFile();
    else if (!saveAs.isEmpty())
        modal.chooseFile(m_fixture.path(saveAs));

    form.Exit1->trigger();

    const bool saveFails = saveAs == QLatin1String("folder");
    QCOMPARE(modal.errors(), saveFails ? QStringList{QStringLiteral("Cannot create file %1.").arg(m_fixture.path(saveAs))}
                                       : QStringList());
    QCOMPARE(modal.questions(), typed ? 1 : 0);
    if (typed) {
        QCOMPARE(modal.messages.first().text, QStringLiteral("File modified. Save changes?"));
        QCOMPARE(modal.messages.first().caption, QStringLiteral("Ombri\"s Notepad Message"));
    }
    QCOMPARE(modal.fileRequests.size(), saveAs.isEmpty() ? 0 : 1);
    QCOMPARE(form.isVisible(), !goesOn);
    QCOMPARE(contents(settingsPath()),
             goesOn ? QByteArray("Courier New\r\n9\r\n0\r\n16777215\r\n640\r\n480\r\n")
                    : QByteArray("Courier New\r\n14\r\n0\r\n16777215\r\n640\r\n480\r\n"));
    if (!goesOn) {
        QCOMPARE(form.Memo->bytes().toByteArray(), QByteArray("abc"));
        QVERIFY(form.Memo->modified());
    }
    if (goesOn && !saveAs.isEmpty())
        QCOMPARE(contents(m_fixture.path(saveAs)), QByteArray("abc"));
}

void tst_Settings::exitWritesIntoStartupDirAfterTheCurrentDirChanged()
{
    QTemporaryDir elsewhere;
    ScriptedModal modal;
    TMainForm form;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    form.Exit1->trigger();
    QCOMPARE(contents(settingsPath()), firstRunSettings);
    QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("o-ini.ini"))));
}

void tst_Settings::exitWithReadOnlySettingsReportsAccessDeniedAndKeepsRunning()
{
    const QByteArray old("Courier New\r\n14\r\n0\r\n16777215\r\n640\r\n480\r\n");
    writeBytes(settingsPath(), old);
    QVERIFY(::chmod(QFile::encodeName(settingsPath()).constData(), 0444) == 0);

    ScriptedModal modal;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Memo->setFontSize(20);
    form.Exit1->trigger();
    QCOMPARE(modal.errors(), QStringList{QStringLiteral("File access denied.")});
    QCOMPARE(contents(settingsPath()), old);
    QVERIFY(form.isVisible());
}

void tst_Settings::exitWhoseWriteFailsKeepsOldSettingsAndCanRetry()
{
    const QByteArray old("Courier New\r\n14\r\n0\r\n16777215\r\n640\r\n480\r\n");
    writeBytes(settingsPath(), old);

    ScriptedModal modal;
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Memo->setFontSize(20);
    {
        // A write past 10 bytes fails, as on a full disk.
        const ScopedResourceLimit limit(RLIMIT_FSIZE, 10);
        QVERIFY(limit.isSet());
        form.Exit1->trigger();
    }
    QCOMPARE(modal.errors(), QStringList{QStringLiteral("I/O error 27.")});
    QCOMPARE(contents(settingsPath()), old);
    QCOMPARE(QDir(m_fixture.tmp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("o-ini.ini")});
    QVERIFY(form.isVisible());

    form.Exit1->trigger();
    QCOMPARE(modal.errors().size(), 1);
    QCOMPARE(contents(settingsPath()), QByteArray("Courier New\r\n20\r\n0\r\n16777215\r\n640\r\n480\r\n"));
    QVERIFY(!form.isVisible());
}

void tst_Settings::hostileSettingsSourcesStartWithDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("startError");
    QTest::addColumn<QString>("exitError"); // "" when Exit may write
    QTest::newRow("pipe nobody writes to") << "fifo" << "'' is not a valid integer value." << "I/O error 6.";
    QTest::newRow("pipe whose writer says nothing") << "silent fifo" << "I/O error 11." << "";
    QTest::newRow("link to /dev/zero") << "zero" << "I/O error 27." << "";
    QTest::newRow("1 MiB without a line end") << "endless line" << "I/O error 27." << "";
    QTest::newRow("start folder deleted") << "deleted" << "File not found." << "File not found.";
    QTest::newRow("start folder deeper than a path may be") << "deep" << "Invalid filename." << "Invalid filename.";
}

// A settings file or start folder a hostile machine offers: start-up ends at
// once with the failure reported and the defaults in place; nothing is read
// from or written to any other place.
void tst_Settings::hostileSettingsSourcesStartWithDefaults()
{
    QFETCH(QString, kind);
    QFETCH(QString, startError);
    QFETCH(QString, exitError);
    const QByteArray file = QFile::encodeName(settingsPath());
    int writer = -1;
    const auto closeWriter = qScopeGuard([&writer] {
        if (writer >= 0)
            ::close(writer);
    });
    if (kind.endsWith("fifo"))
        QCOMPARE(::mkfifo(file.constData(), 0600), 0);
    if (kind == "silent fifo") {
        writer = ::open(file.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writer >= 0);
    }
    if (kind == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settingsPath()));
    if (kind == "endless line")
        writeBytes(settingsPath(), QByteArray(1024 * 1024 + 1, 'x'));
    QStringList deep;
    if (kind == "deleted") {
        QVERIFY(QDir().mkdir(QStringLiteral("gone")));
        QVERIFY(QDir::setCurrent(QStringLiteral("gone")));
        QCOMPARE(::rmdir(QFile::encodeName(m_fixture.path(QStringLiteral("gone"))).constData()), 0);
    }
    if (kind == "deep") {
        // Each step relative to the last: the whole path is longer than any call takes.
        const QByteArray step(200, 'd');
        for (int i = 0; i * (step.size() + 1) <= PATH_MAX; ++i) {
            QCOMPARE(::mkdir(step.constData(), 0700), 0);
            QCOMPARE(::chdir(step.constData()), 0);
            deep.append(QString::fromLatin1(step));
        }
        writeBytes(QStringLiteral("o-ini.ini"), "Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n");
    }
    const auto leaveDeep = qScopeGuard([&deep] {
        if (deep.isEmpty())
            return;
        ::unlink("o-ini.ini");
        for (const QString &step : std::as_const(deep)) {
            if (::chdir("..") != 0 || ::rmdir(step.toLatin1().constData()) != 0)
                return;
        }
    });
    const bool rootHadSettings = QFile::exists(QStringLiteral("/o-ini.ini"));

    ScriptedModal modal;
    std::unique_ptr<TMainForm> form;
    {
        ::alarm(20); // a start-up that hangs ends the test
        form = std::make_unique<TMainForm>();
        ::alarm(0);
    }
    QCOMPARE(modal.errors(), QStringList{startError});
    QCOMPARE(form->Memo->fontName(), QStringLiteral("Arial"));
    QCOMPARE(form->Memo->fontSize(), 11);
    QCOMPARE(form->size(), core::ownSize(595, 572)); // the designed outer size

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ::alarm(20);
    form->Exit1->trigger();
    ::alarm(0);
    const QStringList errors = exitError.isEmpty() ? QStringList{startError} : QStringList{startError, exitError};
    QCOMPARE(modal.errors(), errors);
    QCOMPARE(form->isVisible(), !exitError.isEmpty());
    QCOMPARE(QFile::exists(QStringLiteral("/o-ini.ini")), rootHadSettings);
    if (kind == "deep")
        QCOMPARE(contents(QStringLiteral("o-ini.ini")), QByteArray("Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n"));
}

void tst_Settings::systemColoursShowTheDesktopPalette_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");

    const auto row = [](const char *tag, quint32 value, QPalette::ColorGroup group, QPalette::ColorRole role) {
        QTest::newRow(tag) << int(value) << int(group) << int(role);
    };
    row("window text", 0x80000008u, QPalette::Active, QPalette::Text);
    row("window", 0x80000005u, QPalette::Active, QPalette::Base);
    row("button face", 0x8000000Fu, QPalette::Active, QPalette::Button);
    row("button text", 0x80000012u, QPalette::Active, QPalette::ButtonText);
    row("menu", 0x80000004u, QPalette::Active, QPalette::Window);
    row("menu text", 0x80000007u, QPalette::Active, QPalette::Text);
    row("highlight", 0x8000000Du, QPalette::Active, QPalette::Highlight);
    row("highlight text", 0x8000000Eu, QPalette::Active, QPalette::HighlightedText);
    row("grey text", 0x80000011u, QPalette::Disabled, QPalette::Text);
    row("button shadow", 0x80000010u, QPalette::Active, QPalette::Mid);
    row("button highlight", 0x80000014u, QPalette::Active, QPalette::Light);
    row("tooltip text", 0x80000017u, QPalette::Active, QPalette::ToolTipText);
    row("tooltip background", 0x80000018u, QPalette::Active, QPalette::ToolTipBase);
}

void tst_Settings::systemColoursShowTheDesktopPalette()
{
    QFETCH(int, value);
    QFETCH(int, group);
    QFETCH(int, role);

    // A palette whose every colour is distinct, so a wrong role shows.
    const QPalette old = QApplication::palette();
    QPalette pal;
    int n = 0;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            pal.setColor(g, QPalette::ColorRole(r), QColor::fromRgb(0x10 + n, 0x20 + 2 * n, 0x30 + 3 * n));
            ++n;
        }
    }
    QApplication::setPalette(pal);
    const auto restore = qScopeGuard([&old] { QApplication::setPalette(old); });
    const QColor expected = pal.color(QPalette::ColorGroup(group), QPalette::ColorRole(role));
    const auto bgr = [](const QColor &c) { return long(c.red() | c.green() << 8 | c.blue() << 16); };

    writeBytes(settingsPath(), "Arial\r\n11\r\n" + QByteArray::number(value) + "\r\n" + QByteArray::number(value)
                                   + "\r\n595\r\n572\r\n");
    {
        ScriptedModal modal;
        TMainForm form;
        QCOMPARE(modal.errors(), QStringList());
        QCOMPARE(platform::toQColor(value), expected);
        QCOMPARE(long(platform::MemoTesting(form.Memo).shownTextColor()), bgr(expected));
        QCOMPARE(long(platform::MemoTesting(form.Memo).shownBackgroundColor()), bgr(expected));
        form.Exit1->trigger();
    }
    const QByteArray number = QByteArray::number(value);
    QCOMPARE(contents(settingsPath()),
             "Arial\r\n11\r\n" + number + "\r\n" + number + "\r\n595\r\n572\r\n");
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
