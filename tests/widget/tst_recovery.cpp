#include "edit.h"
#include "os/recoveryjournal.h"
#include "platform/memo.h"
#include "platform/speedbutton.h"
#include "platform/textjournal.h"
#include "formfixture.h"
#include "scopedstate.h"
#include "memotesting.h"
#include "scriptedmodal.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::Memo;
using platform::MemoTesting;
using os::RecoveredText;
using Encoding = core::TextEncoding;

namespace {

/** Types @p text key by key, also characters that have no key of their own here. */
void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

QByteArray wholeText(const core::ByteSource &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    text.copyTo(0, out.size(), out.data());
    return out;
}

/** What the next start would rebuild from the journal @p fileName (read without its lock). */
RecoveredText rebuilt(const QString &fileName)
{
    os::LeftJournal left;
    left.fd.reset(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    left.fileName = fileName;
    return os::recoverText(left);
}

QString stateFolder()
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/onotepad");
}

QStringList journalFiles()
{
    return QDir(stateFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

enum class Step { Type, Return, Backspace, PasteOverSelection, Undo, Cut, TypeEuro, Open, OpenBig, Save, SaveAs, New, ManyPastes };

} // namespace
Q_DECLARE_METATYPE(QList<Step>)

class tst_Recovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void journalRebuildsTheTextAfterEveryAction_data();
    void journalRebuildsTheTextAfterEveryAction();
    void offeredTextComesBackModifiedWithItsName_data();
    void offeredTextComesBackModifiedWithItsName();
    void textThatCannotBeRebuiltIsReportedAndKept();
    void cutOffSaveIsOfferedBackUnlessNothingIsLost_data();
    void cutOffSaveIsOfferedBackUnlessNothingIsLost();
    void normalEndLeavesNoJournal();
    void journalThatCannotBeWrittenNeverStopsEditing();

private:
    void run(Step step);
    /** A window like the program's, its text kept in a journal. */
    void startWithJournal();

    QTemporaryDir m_state;
    FormFixture m_fixture;
};

void tst_Recovery::initTestCase()
{
    // Never the real home: journals of this run go here.
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_state.filePath(QStringLiteral("cache"))));
}

void tst_Recovery::init()
{
    QDir(stateFolder()).removeRecursively();
    m_fixture.setUp(FormFixture::Window::Shown);
    QApplication::clipboard()->clear();
}

void tst_Recovery::cleanup()
{
    m_fixture.tearDown();
}

void tst_Recovery::startWithJournal()
{
    m_fixture.form->startRecovery();
    QVERIFY(m_fixture.form->textJournal());
    QVERIFY(m_fixture.form->textJournal()->file().isOn());
}

void tst_Recovery::run(Step step)
{
    TMainForm &form = *m_fixture.form;
    Memo *memo = form.Memo;
    switch (step) {
    case Step::Type:
        typeText(memo, QStringLiteral("typed"));
        break;
    case Step::Return:
        QTest::keyClick(memo, Qt::Key_Return);
        break;
    case Step::Backspace:
        QTest::keyClick(memo, Qt::Key_Backspace);
        break;
    case Step::PasteOverSelection:
        QApplication::clipboard()->setText(QStringLiteral("pasted\nover"));
        MemoTesting(memo).setSelection(0, qMin<qsizetype>(3, memo->byteLength()));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        break;
    case Step::Undo:
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        break;
    case Step::Cut:
        MemoTesting(memo).setSelection(0, qMin<qsizetype>(2, memo->byteLength()));
        QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
        break;
    case Step::TypeEuro: // an 8-bit text turned into UTF-8 first
        typeText(memo, QStringLiteral("\u20ac"));
        break;
    case Step::Open:
        QVERIFY(writeFile(m_fixture.path(QStringLiteral("small.txt")), "caf\xe9\nopened\n"));
        if (memo->modified())
            m_fixture.modal->answers.append(platform::No); // the text is given up
        m_fixture.modal->chooseFile(m_fixture.path(QStringLiteral("small.txt")));
        form.Open1->trigger();
        MemoTesting(memo).moveCaretToEnd();
        break;
    case Step::OpenBig: { // named by its file, not held in the journal
        QByteArray big;
        while (big.size() <= platform::TextJournal::heldBaseLimit)
            big += "a line of a big text\n";
        QVERIFY(writeFile(m_fixture.path(QStringLiteral("big.txt")), big));
        if (memo->modified())
            m_fixture.modal->answers.append(platform::No); // the text is given up
        m_fixture.modal->chooseFile(m_fixture.path(QStringLiteral("big.txt")));
        form.Open1->trigger();
        MemoTesting(memo).moveCaret(100);
        break;
    }
    case Step::Save:
        form.Save1->trigger();
        break;
    case Step::SaveAs:
        m_fixture.modal->chooseFile(m_fixture.path(QStringLiteral("saved as.txt")));
        form.SaveAs1->trigger();
        break;
    case Step::ManyPastes: // more than the journal keeps before it is written anew, the text no longer
        QApplication::clipboard()->setText(QString(1000, u'p'));
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        }
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        break;
    case Step::New:
        if (memo->modified())
            m_fixture.modal->answers.append(platform::No); // the text is given up
        form.New1->trigger();
        break;
    }
    QCoreApplication::processEvents();
}

void tst_Recovery::journalRebuildsTheTextAfterEveryAction_data()
{
    QTest::addColumn<QList<Step>>("steps");
    using S = Step;
    QTest::newRow("typing, a line break, a backspace") << QList<Step>{S::Type, S::Return, S::Type, S::Backspace};
    QTest::newRow("paste over a selection, undo, redo") << QList<Step>{S::Type, S::PasteOverSelection, S::Undo, S::Undo};
    QTest::newRow("cut") << QList<Step>{S::Type, S::Return, S::Cut};
    QTest::newRow("an 8-bit file, a character it cannot hold") << QList<Step>{S::Open, S::Type, S::TypeEuro, S::Type};
    QTest::newRow("a big file named, edited") << QList<Step>{S::OpenBig, S::Type, S::Cut, S::PasteOverSelection};
    QTest::newRow("saved, then edited") << QList<Step>{S::Type, S::SaveAs, S::Type, S::Return};
    QTest::newRow("a big file saved, then edited") << QList<Step>{S::OpenBig, S::Type, S::Save, S::Backspace, S::Type};
    QTest::newRow("New after edits, then typing") << QList<Step>{S::Type, S::New, S::Type};
    QTest::newRow("Open over an edited text") << QList<Step>{S::Type, S::Open, S::Return};
    QTest::newRow("written anew once it grows") << QList<Step>{S::Open, S::ManyPastes, S::Type, S::ManyPastes};
}

void tst_Recovery::journalRebuildsTheTextAfterEveryAction()
{
    QFETCH(QList<Step>, steps);
    const qint64 floor = platform::TextJournal::rewriteFloor();
    platform::TextJournal::setRewriteFloor(4096);
    const auto restoreFloor = qScopeGuard([floor] { platform::TextJournal::setRewriteFloor(floor); });
    startWithJournal();
    TMainForm &form = *m_fixture.form;
    const QString journal = form.textJournal()->file().fileName();
    for (Step step : steps) {
        run(step);
        const RecoveredText r = rebuilt(journal);
        if (!form.Memo->modified()) {
            QCOMPARE(int(r.outcome), int(RecoveredText::Nothing)); // saved or fresh: nothing to offer
            continue;
        }
        QCOMPARE(int(r.outcome), int(RecoveredText::Whole));
        QVERIFY(!r.damaged);
        QCOMPARE(wholeText(r.text), form.Memo->bytes().toByteArray());
        QCOMPARE(r.text.encoding(), form.Memo->encoding());
        QCOMPARE(r.saveName, form.SaveDialog.fileName);
        // Never much more than the text: written anew from it past the bound.
        QVERIFY(form.textJournal()->file().length() <= qMax<qint64>(2 * form.Memo->byteLength(), 4096) + 2048);
    }
    QVERIFY(m_fixture.modal->errors().isEmpty());
}

void tst_Recovery::offeredTextComesBackModifiedWithItsName_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::newRow("unnamed, Yes") << false << int(platform::Yes);
    QTest::newRow("named, Yes") << true << int(platform::Yes);
    QTest::newRow("named, No") << true << int(platform::No);
}

void tst_Recovery::offeredTextComesBackModifiedWithItsName()
{
    QFETCH(bool, named);
    QFETCH(int, answer);
    startWithJournal();
    if (named)
        run(Step::Open);
    run(Step::Type);
    run(Step::Return);
    const QByteArray text = m_fixture.form->Memo->bytes().toByteArray();
    const QString name = m_fixture.form->SaveDialog.fileName;
    m_fixture.form.reset(); // gone without a word, as a killed notepad
    QCOMPARE(journalFiles().size(), 1);
    m_fixture.form = std::make_unique<TMainForm>();
    m_fixture.modal->messages.clear(); // the start-up's own report of a missing settings file
    m_fixture.modal->answers.append(answer);
    startWithJournal();
    QCOMPARE(m_fixture.modal->messages.size(), 1);
    const ScriptedModal::Message &asked = m_fixture.modal->messages.first();
    QCOMPARE(asked.kind, platform::MessageKind::YesNo);
    QVERIFY2(asked.text.contains(named ? name : QStringLiteral("without a name")), qPrintable(asked.text));
    TMainForm &form = *m_fixture.form;
    if (answer == platform::Yes) {
        QCOMPARE(form.Memo->bytes().toByteArray(), text);
        QVERIFY(form.Memo->modified());
        QCOMPARE(form.SaveDialog.fileName, name);
        QCOMPARE(form.statusText(), QStringLiteral("Modified"));
        if (named) // nothing is written to the file until the user saves
            QCOMPARE(readFile(name), QByteArray("caf\xe9\nopened\n"));
        // The dead one's journal is this one's now, and goes on.
        run(Step::Type);
        QCOMPARE(journalFiles().size(), 1);
        const RecoveredText r = rebuilt(form.textJournal()->file().fileName());
        QCOMPARE(wholeText(r.text), form.Memo->bytes().toByteArray());
    } else {
        QVERIFY(form.Memo->isEmpty());
        QCOMPARE(journalFiles().size(), 1); // only this notepad's own
    }
    // Offered once only.
    m_fixture.form.reset();
    m_fixture.form = std::make_unique<TMainForm>();
    m_fixture.modal->messages.clear();
    m_fixture.modal->answers.append(platform::No);
    startWithJournal();
    QCOMPARE(m_fixture.modal->messages.size(), answer == platform::Yes ? 1 : 0);
}

void tst_Recovery::textThatCannotBeRebuiltIsReportedAndKept()
{
    startWithJournal();
    run(Step::OpenBig);
    run(Step::Type);
    m_fixture.form.reset();
    // The file it was based on changed under it.
    QVERIFY(writeFile(m_fixture.path(QStringLiteral("big.txt")), "changed"));

    m_fixture.form = std::make_unique<TMainForm>();
    m_fixture.modal->messages.clear();
    startWithJournal();
    const QStringList errors = m_fixture.modal->errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("has changed since")), qPrintable(errors.first()));
    QVERIFY(m_fixture.form->Memo->isEmpty());
    QCOMPARE(journalFiles().filter(QStringLiteral(".kept")).size(), 1);
}

void tst_Recovery::cutOffSaveIsOfferedBackUnlessNothingIsLost_data()
{
    QTest::addColumn<QByteArray>("fileNow");
    QTest::addColumn<int>("answer"); // 0: not asked
    QTest::newRow("part of the new text, Yes") << QByteArray("new text, but not all of it") << int(platform::Yes);
    QTest::newRow("part of the new text, No") << QByteArray("new text, but not all of it") << int(platform::No);
    QTest::newRow("the old text still there") << QByteArray("the old text\r\n") << 0;
}

void tst_Recovery::cutOffSaveIsOfferedBackUnlessNothingIsLost()
{
    QFETCH(QByteArray, fileNow);
    QFETCH(int, answer);
    // What a save over the file leaves when it is cut off: the old bytes in
    // the cache folder, named after the file, telling whose they are.
    const QString target = m_fixture.path(QStringLiteral("target.txt"));
    QVERIFY(writeFile(target, fileNow));
    const QString copies = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/onotepad");
    QVERIFY(QDir().mkpath(copies));
    const QString copy = copies + QStringLiteral("/target.txt.abcdefghijkl");
    QVERIFY(writeFile(copy, "the old text\r\n"));
    const QByteArray name = QFile::encodeName(target);
    if (::setxattr(QFile::encodeName(copy).constData(), "user.onotepad.target", name.constData(), size_t(name.size()), 0) != 0)
        QSKIP("no user attributes on this file system");

    if (answer)
        m_fixture.modal->answers.append(answer);
    startWithJournal();
    TMainForm &form = *m_fixture.form;
    QCOMPARE(m_fixture.modal->messages.size(), answer ? 1 : 0);
    QVERIFY(!QFileInfo::exists(copy)); // never left to pile up
    if (answer)
        QVERIFY2(m_fixture.modal->messages.first().text.contains(target), qPrintable(m_fixture.modal->messages.first().text));
    if (answer == platform::Yes) {
        QCOMPARE(form.Memo->bytes().toByteArray(), QByteArray("the old text\r\n"));
        QVERIFY(form.Memo->modified());
        QCOMPARE(form.SaveDialog.fileName, target);
        QCOMPARE(readFile(target), fileNow); // written only when the user saves
        // Kept by the journal from now on.
        const RecoveredText r = rebuilt(form.textJournal()->file().fileName());
        QCOMPARE(wholeText(r.text), QByteArray("the old text\r\n"));
    } else {
        QVERIFY(form.Memo->isEmpty());
    }
}

void tst_Recovery::normalEndLeavesNoJournal()
{
    startWithJournal();
    run(Step::Type);
    QCOMPARE(journalFiles().size(), 1);
    m_fixture.modal->answers.append(platform::No); // the text is given up
    m_fixture.form->Exit1->trigger();
    QVERIFY(journalFiles().isEmpty());
}

void tst_Recovery::journalThatCannotBeWrittenNeverStopsEditing()
{
    // No folder can be made there: editing goes on, nothing is reported.
    const ScopedEnvironmentVariable state("XDG_STATE_HOME", "/dev/null/state");
    m_fixture.form->startRecovery();
    run(Step::Type);
    run(Step::SaveAs);
    run(Step::Type);
    QCOMPARE(m_fixture.form->Memo->bytes().toByteArray(), QByteArray("typedtyped"));
    QVERIFY(m_fixture.modal->messages.isEmpty());
    QVERIFY(!m_fixture.form->textJournal()->file().isOn());
}

QTEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
