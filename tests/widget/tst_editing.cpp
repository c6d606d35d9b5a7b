/*
 * Drives a shown editor form through its menu items, tool buttons, keys, clipboard, drops and
 * dialogs, then compares the bytes, encoding, selection, modified flag and fonts that result. The
 * test bodies reach the editor through the form in the shared fixture, and use MemoTesting for
 * what the editor's own interface is not asked for here, such as caret, selection and scroll
 * positions. Dialogs are answered from lists in the fixture's scripted modal, so an answer has to
 * be queued before the command that opens the dialog. Tables in the _data functions hold the start
 * state and the expected result, and the body sets up the state, runs the command and compares.
 * The clipboard belongs to the application and not to the form, so it is emptied before a test
 * runs.
 */
#include "edit.h"
#include "core/color.h"
#include "platform/memo.h"
#include "platform/application.h"
#include "platform/speedbutton.h"
#include "formfixture.h"
#include "memotesting.h"
#include "scriptedmodal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using platform::Memo;
using platform::MemoTesting;
using Encoding = platform::Memo::Encoding;

namespace {
QString clipboardText()
{
    return QApplication::clipboard()->text();
}

void setClipboardText(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

/** Types @p text key by key, also characters that have no key of their own here. */
void typeText(QWidget *widget, const QString &text)
{
    // The key code is the upper-case code point: "a" becomes 0x41, which is Qt::Key_A. For a
    // character such as the euro sign the cast gives just its code point, so it is the text passed
    // along that tells the editor what to insert.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Reads up to the terminating NUL, so a text with a NUL inside would be cut short. The tables
// below therefore append such a NUL as a separate QByteArray.
QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

/**
 * A key listener as the toolkit's accessibility bridge is one: an application
 * event filter that hears the key presses and releases typed into a widget.
 * Holding, it keeps each back and posts it on, as the bridge does while it
 * asks the listeners of assistive technologies.
 */
class KeyListener : public QObject
{
public:
    // Installs itself on the application, so it sees a key before the target widget does. The
    // target and the log are not owned, and both have to outlive the listener.
    KeyListener(QWidget *target, QStringList &log, bool holding)
        : m_target(target)
        , m_log(log)
        , m_holding(holding)
    {
        qApp->installEventFilter(this);
    }
    ~KeyListener() override { qApp->removeEventFilter(this); }

protected:
    // Returning false lets the event go on to the widget, returning true keeps it back. Events for
    // other widgets, events that are not key presses or releases, and events that were not typed
    // pass through unlogged.
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        const bool press = e->type() == QEvent::KeyPress;
        if ((!press && e->type() != QEvent::KeyRelease) || receiver != m_target || !e->spontaneous())
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        // A click with Ctrl held also sends a press and a release of Ctrl itself. Leaving those
        // out keeps the log to the letters the tables list.
        if (key->key() == Qt::Key_Control)
            return false;
        // The text has the form "press Ctrl+A", the same that the expected rows build from
        // QKeySequence. A change here has to be made there too.
        m_log << QString::fromLatin1(press ? "press " : "release ") + QKeySequence(key->keyCombination()).toString();
        if (!m_holding)
            return false;
        // postEvent takes ownership of what it is given, and this event still belongs to its
        // sender, so a copy is posted.
        QCoreApplication::postEvent(m_target, key->clone()); // not spontaneous: not heard again
        return true;
    }

private:
    QWidget *m_target;
    QStringList &m_log;
    bool m_holding;
};
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name, and init() and cleanup() run around each row, so rows do not share a form.
class tst_Editing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void undoTogglesTheLastChange_data();
    void undoTogglesTheLastChange();
    void undoRightAfterStartChangesNothing();
    void undoAfterNewOrOpenChangesNothing_data();
    void undoAfterNewOrOpenChangesNothing();

    void shortcutRunsItsCommandOnceAndNeverReachesTheEditor_data();
    void shortcutRunsItsCommandOnceAndNeverReachesTheEditor();
    void shortcutIsHeardAsAKeyBeforeItsCommandRuns_data();
    void shortcutIsHeardAsAKeyBeforeItsCommandRuns();
    void everyComponentOfACommandRunsIt_data();
    void everyComponentOfACommandRunsIt();
    void editControlKeysUseTheSameRoutes_data();
    void editControlKeysUseTheSameRoutes();
    void cutOrCopyWithoutSelectionLeavesTheClipboard_data();
    void cutOrCopyWithoutSelectionLeavesTheClipboard();
    void pasteWithoutTextInsertsNothing_data();
    void pasteWithoutTextInsertsNothing();
    void clipboardKeepsEveryCharacter_data();
    void clipboardKeepsEveryCharacter();
    void copyPastesIntoTheOtherEncodingAsText_data();
    void copyPastesIntoTheOtherEncodingAsText();
    void typedCharactersAreNeverReplaced_data();
    void typedCharactersAreNeverReplaced();
    void noEditGrowsTheTextPastTheCapacity_data();
    void noEditGrowsTheTextPastTheCapacity();

    void wordWrapTwiceReturnsToTheStartState();

    void fontDialogFirstUseSetsMsSansSerif8Regular();
    void fontDialogAppliesNameSizeAndStyleButNotColour();
    void fontDialogCancelChangesNothingAndReopensOnLastConfirmed();
    void strikeOutCoversTheWholeTextAsItGrows();
    void realFontDialogKeepsAMissingFamilyConfirmedUnchanged();
    void longFamilyCutToItsKeptLengthIsStillShown_data();
    void longFamilyCutToItsKeptLengthIsStillShown();
    void colourDialogIsSharedAndOpensOnTheLastConfirmedColour();

private:
    // Gives the raw bytes and not a decoded string, so that embedded NULs, line endings and
    // invalid UTF-8 take part in the comparison.
    QByteArray text() const { return m_fixture.form->Memo->bytes().toByteArray(); }
    void select(long anchor, long caret);
    long selectionStart() const { return long(MemoTesting(m_fixture.form->Memo).selectionStart()); }
    long selectionEnd() const { return long(MemoTesting(m_fixture.form->Memo).selectionEnd()); }
    long topLine() const;
    /** Runs a component as the user would: a click on a button, a menu item chosen. */
    void run(const QString &component);

    // Set up in init() and torn down in cleanup(). The tests fetch the form's Memo pointer anew
    // instead of keeping it in a member.
    FormFixture m_fixture;
};

void tst_Editing::initTestCase()
{
    platform::substituteFonts(); // the real font dialog shows what stands in for a missing family
}

void tst_Editing::init()
{
    // The window is really shown because the shortcut tests need the editor to have the focus.
    m_fixture.setUp(FormFixture::Window::Shown);
    // Clears what an earlier row left behind. The Ctrl+Z and Ctrl+A rows expect an empty
    // clipboard, and the paste row called "nothing" puts nothing there itself.
    QApplication::clipboard()->clear();
}

void tst_Editing::cleanup()
{
    m_fixture.tearDown();
}

void tst_Editing::select(long anchor, long caret)
{
    MemoTesting(m_fixture.form->Memo).setSelection(anchor, caret);
}

long tst_Editing::topLine() const
{
    return MemoTesting(m_fixture.form->Memo).topLine();
}

// Looks for a tool button of that object name first and then for an action. If neither exists,
// QVERIFY2 records the failure and returns from this helper, so the null item is not used.
void tst_Editing::run(const QString &component)
{
    if (auto *button = m_fixture.form->findChild<platform::SpeedButton *>(component)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    auto *item = m_fixture.form->findChild<QAction *>(component);
    QVERIFY2(item, qPrintable(component));
    item->trigger();
}

// ---------------------------------------------------------------- undo

enum class Change { Type, Backspace, Cut, Paste };

void tst_Editing::undoTogglesTheLastChange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("after");

    // Three keys make one undo step: "x" with the caret at 1 becomes "xabc", and one undo has to
    // give "x" again, not "xab".
    QTest::newRow("a run of typing") << QByteArray("x") << 1 << 1 << Change::Type << QByteArray("xabc");
    // Two Backspaces at the end of "hello" leave "hel". They too are undone together, back to
    // "hello".
    QTest::newRow("a deletion") << QByteArray("hello") << 5 << 5 << Change::Backspace << QByteArray("hel");
    QTest::newRow("a cut") << QByteArray("hello") << 0 << 2 << Change::Cut << QByteArray("llo");
    // Positions 1 to 3 hold "el", so pasting "XY" over them gives "hXYlo". Undo has to take out
    // the pasted text and bring back the replaced text in one step.
    QTest::newRow("a paste over a selection") << QByteArray("hello") << 1 << 3 << Change::Paste << QByteArray("hXYlo");
}

void tst_Editing::undoTogglesTheLastChange()
{
    QFETCH(QByteArray, before);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(Change, change);
    QFETCH(QByteArray, after);

    Memo *memo = m_fixture.form->Memo;
    // Loading comes before selecting, since the selection refers to positions in the loaded text.
    m_fixture.load(before);
    select(anchor, caret);
    // Only the Paste row reads this. It is set for the others as well, and a cut then replaces it
    // with what was cut out.
    setClipboardText(QStringLiteral("XY"));
    switch (change) {
    case Change::Type:
        QTest::keyClicks(memo, QStringLiteral("abc"));
        break;
    case Change::Backspace:
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Backspace);
        break;
    case Change::Cut:
        m_fixture.form->Cut1Click(m_fixture.form->Cut1);
        break;
    case Change::Paste:
        m_fixture.form->Paste1Click(m_fixture.form->Paste1);
        break;
    }
    QCOMPARE(text(), after);
    QVERIFY(memo->modified());

    // Undo is a change the user makes: it sets the flag again after a save.
    for (int round = 0; round < 2; ++round) {
        // The flag is cleared before each undo, so that the check after it can only pass if the
        // undo itself set it. The first undo goes back to the text before the change and the
        // second returns to the text after it. The second round shows that this swapping can go
        // on, which an undo that steps further back in history would not do.
        memo->setModified(false);
        m_fixture.form->EditUndoClick(m_fixture.form->EditUndo);
        QCOMPARE(text(), before);
        QVERIFY(memo->modified());
        memo->setModified(false);
        m_fixture.form->EditUndoClick(m_fixture.form->EditUndo);
        QCOMPARE(text(), after);
        QVERIFY(memo->modified());
    }
}

void tst_Editing::undoRightAfterStartChangesNothing()
{
    m_fixture.form->EditUndoClick(m_fixture.form->EditUndo);
    QCOMPARE(text(), QByteArray());
    QVERIFY(!m_fixture.form->Memo->modified());
}

void tst_Editing::undoAfterNewOrOpenChangesNothing_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("New") << false;
    QTest::newRow("Open") << true;
}

void tst_Editing::undoAfterNewOrOpenChangesNothing()
{
    QFETCH(bool, open);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loaded.txt"));
    {
        // The inner scope closes the file, and so flushes it, before the editor opens it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("loaded");
    }

    // Typing leaves a modified text and an undo record. The modified text is why the command asks
    // a question, answered with No below, and the record is what must be gone afterwards.
    QTest::keyClicks(m_fixture.form->Memo, QStringLiteral("typed"));
    m_fixture.modal->answers.append(platform::No);
    if (open) {
        // The file is chosen before the command runs, because Open1Click asks for it while it is
        // running.
        m_fixture.modal->chooseFile(file);
        m_fixture.form->Open1Click(m_fixture.form->Open1);
    } else {
        m_fixture.form->New1Click(m_fixture.form->New1);
    }
    const QByteArray afterCommand = open ? QByteArray("loaded") : QByteArray();
    QCOMPARE(text(), afterCommand);

    // An undo record that outlived the command would bring "typed" back here, or set the modified
    // flag on a text that has just been loaded or started.
    m_fixture.form->EditUndoClick(m_fixture.form->EditUndo);
    QCOMPARE(text(), afterCommand);
    QVERIFY(!m_fixture.form->Memo->modified());
}

// ---------------------------------------------------------------- clipboard

void tst_Editing::shortcutRunsItsCommandOnceAndNeverReachesTheEditor_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QStringList>("items"); // every component bound to the command
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("clipboard");

    // Run twice, Undo would restore the typing and Paste would paste twice.
    QTest::newRow("Ctrl+Z") << Qt::Key_Z << QStringList{"EditUndo"} << QByteArray() << QString();
    QTest::newRow("Ctrl+A") << Qt::Key_A << QStringList{"EditSelectAll"} << QByteArray("abc") << QString();
    // Two actions are bound to this key, one in the Edit menu and one in the context menu, and one
    // press must run just one of them. The selection from 2 to 3 holds "c", so a cut leaves "ab"
    // with "c" on the clipboard.
    QTest::newRow("Ctrl+X") << Qt::Key_X << QStringList{"Cut1", "Iseciumemoriju1"} << QByteArray("ab") << "c";
    QTest::newRow("Ctrl+C") << Qt::Key_C << QStringList{"Copy1", "Kopirajumemoriju1"} << QByteArray("abc") << "c";
    // "XY" replaces the selected "c", which gives "abXY". A second run would give "abXYXY".
    QTest::newRow("Ctrl+V") << Qt::Key_V << QStringList{"Paste1", "Vratiizmemorije1"} << QByteArray("abXY") << "XY";
}

void tst_Editing::shortcutRunsItsCommandOnceAndNeverReachesTheEditor()
{
    QFETCH(Qt::Key, key);
    QFETCH(QStringList, items);
    QFETCH(QByteArray, after);
    QFETCH(QString, clipboard);

    Memo *memo = m_fixture.form->Memo;
    // Shortcuts go by the focus. Without it the key would miss the commands, and the failures
    // further down would be harder to read.
    QVERIFY(memo->hasFocus());
    QTest::keyClicks(memo, QStringLiteral("abc"));
    // Ctrl+Z and Ctrl+A work on the text as typed, without a selection: undo empties the editor,
    // and Select All has to cover 0 to 3.
    if (key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V)
        select(2, 3);
    if (key == Qt::Key_V)
        setClipboardText(QStringLiteral("XY"));

    // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers to the
    // spies.
    QList<std::shared_ptr<QSignalSpy>> runs;
    for (const QString &name : items) {
        auto *item = m_fixture.form->findChild<QAction *>(name);
        QVERIFY(item);
        runs.append(std::make_shared<QSignalSpy>(item, &QAction::triggered));
    }
    // Created after "abc" was typed, so that those key-downs are not counted.
    QSignalSpy keyDowns(memo, &Memo::keyDown);

    QTest::keyClick(memo, key, Qt::ControlModifier);

    int total = 0;
    for (const auto &spy : runs)
        total += int(spy->count());
    // The sum is compared and not the single counts: either of the two actions may run, but not
    // both and not neither.
    QCOMPARE(total, 1);
    // Ctrl alone reaches the editor; the letter held with it does not.
    QCOMPARE(keyDowns.count(), 1);
    // QTest presses Ctrl as a key of its own before the letter, which is where the one key-down
    // comes from.
    QCOMPARE(keyDowns.first().at(0).toInt(), int(Qt::Key_Control));
    QCOMPARE(text(), after);
    QCOMPARE(clipboardText(), clipboard);
    if (key == Qt::Key_A) {
        QCOMPARE(selectionStart(), 0);
        QCOMPARE(selectionEnd(), 3);
    }
}

namespace {
enum class Typing {
    Heard,           // into the Memo, heard by a listener
    Held,            // into the Memo, each key held by the listener a while
    IntoFocusWidget, // into the widget with the focus, as keys held during a long open or save are handed on
};
} // namespace

void tst_Editing::shortcutIsHeardAsAKeyBeforeItsCommandRuns_data()
{
    QTest::addColumn<QList<Qt::Key>>("keys"); // each with Ctrl
    QTest::addColumn<Typing>("typing");
    QTest::addColumn<QStringList>("heardAndRun");

    // Builds the expected log of one key that is not held back. For Ctrl+A it is "press Ctrl+A",
    // "ran EditSelectAll", "release Ctrl+A": the listener hears the press first, and the command
    // has run by the time of the release.
    const auto heard = [](Qt::Key key, const char *item) {
        const QString name = QKeySequence(Qt::CTRL | key).toString();
        return QStringList{"press " + name, "ran " + QLatin1String(item), "release " + name};
    };
    QTest::newRow("Ctrl+A") << QList{Qt::Key_A} << Typing::Heard << heard(Qt::Key_A, "EditSelectAll");
    QTest::newRow("Ctrl+Z") << QList{Qt::Key_Z} << Typing::Heard << heard(Qt::Key_Z, "EditUndo");
    // Of the two actions bound to Ctrl+X it is the context menu's that runs. The table pins this
    // down, where the test above accepts either.
    QTest::newRow("Ctrl+X, the context menu's") << QList{Qt::Key_X} << Typing::Heard
                                                << heard(Qt::Key_X, "Iseciumemoriju1");
    QTest::newRow("Ctrl+C, the context menu's") << QList{Qt::Key_C} << Typing::Heard
                                                << heard(Qt::Key_C, "Kopirajumemoriju1");
    QTest::newRow("Ctrl+V, the context menu's") << QList{Qt::Key_V} << Typing::Heard
                                                << heard(Qt::Key_V, "Vratiizmemorije1");
    QTest::newRow("Ctrl+S") << QList{Qt::Key_S} << Typing::Heard << heard(Qt::Key_S, "Save1");
    QTest::newRow("Ctrl+O") << QList{Qt::Key_O} << Typing::Heard << heard(Qt::Key_O, "Open1");
    QTest::newRow("Ctrl+S into the focus widget") << QList{Qt::Key_S} << Typing::IntoFocusWidget
                                                  << heard(Qt::Key_S, "Save1");
    // The listener keeps the press and the release back and posts copies. These arrive once the
    // event loop runs, so the command comes after the release in the log.
    QTest::newRow("Ctrl+A, held") << QList{Qt::Key_A} << Typing::Held
                                  << QStringList{"press Ctrl+A", "release Ctrl+A", "ran EditSelectAll"};
    // Both keys are typed before the posted copies are delivered, so four keys are heard before
    // the first command runs. The commands then have to run in the order of typing: Select All
    // before Copy.
    QTest::newRow("Ctrl+A then Ctrl+C, both held")
        << QList{Qt::Key_A, Qt::Key_C} << Typing::Held
        << QStringList{"press Ctrl+A", "release Ctrl+A", "press Ctrl+C", "release Ctrl+C", "ran EditSelectAll",
                       "ran Kopirajumemoriju1"};
}

void tst_Editing::shortcutIsHeardAsAKeyBeforeItsCommandRuns()
{
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(Typing, typing);
    QFETCH(QStringList, heardAndRun);

    Memo *memo = m_fixture.form->Memo;
    QVERIFY(memo->hasFocus());
    // The keys are sent to this widget and the listener matches on it, so both have to use the
    // same pointer.
    QWidget *target = typing == Typing::IntoFocusWidget ? QApplication::focusWidget() : memo;
    m_fixture.load("abc");
    select(2, 3);
    QStringList log;
    // Ends the connections below when it is destroyed. It is declared after the log and so
    // destroyed before it, which means that an action triggered while the form is torn down cannot
    // write into a log that is gone.
    QObject context;
    // Listens to all actions of the form and not just the expected one, so that a wrong or
    // additional command shows up in the log too.
    for (QAction *item : m_fixture.form->findChildren<QAction *>())
        connect(item, &QAction::triggered, &context, [&log, item] { log << "ran " + item->objectName(); });
    QSignalSpy keyDowns(memo, &Memo::keyDown);
    {
        // The listener has to stay installed while the test waits below. The scope then removes it
        // before the last checks.
        KeyListener listener(target, log, typing == Typing::Held);
        for (Qt::Key key : keys)
            QTest::keyClick(target, key, Qt::ControlModifier);
        // Retries while running the event loop, which the held keys need before they are delivered
        // and their commands run.
        QTRY_COMPARE(log, heardAndRun);
    }
    QTest::qWait(20); // nothing more runs
    QCOMPARE(log, heardAndRun);
    // Ctrl alone reaches the editor; the letters held with it do not.
    for (const QList<QVariant> &down : std::as_const(keyDowns))
        QCOMPARE(down.at(0).toInt(), int(Qt::Key_Control));
}

void tst_Editing::everyComponentOfACommandRunsIt_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");

    // "hello world" with "hello" selected, "XY" on the clipboard.
    const QByteArray cut(" world"), pasted("XY world"), same("hello world");
    // Cutting "hello" leaves " world" with the caret at 0. Copying keeps the selection 0 to 5, and
    // pasting the two characters "XY" over it puts the caret at 2. Select All covers the 11
    // characters from 0 to 11.
    QTest::newRow("Edit > Cut") << "Cut1" << cut << "hello" << 0 << 0;
    QTest::newRow("context menu Cut") << "Iseciumemoriju1" << cut << "hello" << 0 << 0;
    QTest::newRow("tool bar Cut") << "SpeedButton3" << cut << "hello" << 0 << 0;
    QTest::newRow("Edit > Copy") << "Copy1" << same << "hello" << 0 << 5;
    QTest::newRow("context menu Copy") << "Kopirajumemoriju1" << same << "hello" << 0 << 5;
    QTest::newRow("tool bar Copy") << "SpeedButton4" << same << "hello" << 0 << 5;
    QTest::newRow("Edit > Paste") << "Paste1" << pasted << "XY" << 2 << 2;
    QTest::newRow("context menu Paste") << "Vratiizmemorije1" << pasted << "XY" << 2 << 2;
    QTest::newRow("tool bar Paste") << "SpeedButton5" << pasted << "XY" << 2 << 2;
    QTest::newRow("Edit > Select All") << "EditSelectAll" << same << "XY" << 0 << 11;
}

void tst_Editing::everyComponentOfACommandRunsIt()
{
    QFETCH(QString, component);
    QFETCH(QByteArray, after);
    QFETCH(QString, clipboard);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);

    m_fixture.load("hello world");
    select(0, 5);
    setClipboardText(QStringLiteral("XY"));
    run(component);

    QCOMPARE(text(), after);
    QCOMPARE(clipboardText(), clipboard);
    // The fetched local variables hide the member functions of the same names, so this-> is needed
    // to call them.
    QCOMPARE(this->selectionStart(), selectionStart);
    QCOMPARE(this->selectionEnd(), selectionEnd);
    // Of these commands, cut and paste change the text. Copy and Select All must leave the
    // modified flag alone.
    const bool changed = after != "hello world";
    QCOMPARE(m_fixture.form->Memo->modified(), changed);
    // The indicator follows at the next key-down in the editor, not before.
    QCOMPARE(m_fixture.form->statusText(), QString());
    QVERIFY(!m_fixture.form->SaveButton->isEnabled());
    // Shift gives a key-down without changing the text, so the indicator can follow while the text
    // stays as the command left it.
    QTest::keyClick(m_fixture.form->Memo, Qt::Key_Shift);
    QCOMPARE(m_fixture.form->statusText(), changed ? QStringLiteral("Modified") : QString());
    QCOMPARE(m_fixture.form->SaveButton->isEnabled(), changed);
}

void tst_Editing::editControlKeysUseTheSameRoutes_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("clipboard");

    // "abc" with "c" selected, "X\0" on the clipboard.
    QTest::newRow("Shift+Delete cuts") << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                       << QByteArray("ab") << "c";
    QTest::newRow("Ctrl+Insert copies") << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ControlModifier)
                                        << QByteArray("abc") << "c";
    // The lengths are given because the texts hold a NUL, where a plain C string would end. "abc"
    // with "c" replaced by the two characters "X" and NUL makes four bytes.
    QTest::newRow("Shift+Insert pastes") << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                         << QByteArray("abX\0", 4) << QString::fromUtf8("X\0", 2);
    // Undo takes back the whole run of typing, so nothing is left of "abc". The clipboard stays as
    // it was set.
    QTest::newRow("Alt+Backspace undoes") << Qt::Key_Backspace << Qt::KeyboardModifiers(Qt::AltModifier)
                                          << QByteArray() << QString::fromUtf8("X\0", 2);
}

void tst_Editing::editControlKeysUseTheSameRoutes()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QByteArray, after);
    QFETCH(QString, clipboard);

    QTest::keyClicks(m_fixture.form->Memo, QStringLiteral("abc"));
    select(2, 3);
    setClipboardText(QString::fromUtf8("X\0", 2));
    // With a modifier held, QTest first presses the modifier, which gives a key-down of its own.
    // The key under test is therefore looked for in the last key-down and not in the first.
    QSignalSpy keyDowns(m_fixture.form->Memo, &Memo::keyDown);
    QTest::keyClick(m_fixture.form->Memo, key, modifiers);
    QCOMPARE(text(), after);
    QCOMPARE(clipboardText(), clipboard);
    // Not a menu's key: the editor's key-down sees it before the editor acts.
    QCOMPARE(keyDowns.last().at(0).toInt(), int(key));
}

void tst_Editing::cutOrCopyWithoutSelectionLeavesTheClipboard_data()
{
    QTest::addColumn<QString>("component");
    QTest::newRow("Cut") << "Cut1";
    QTest::newRow("Copy") << "Copy1";
}

void tst_Editing::cutOrCopyWithoutSelectionLeavesTheClipboard()
{
    QFETCH(QString, component);
    m_fixture.load("hello");
    select(2, 2);
    setClipboardText(QStringLiteral("kept"));
    // Created after the clipboard was filled, so that filling it does not count. Counting changes
    // also catches a command that writes an empty text and puts the old one back, which comparing
    // the text would miss.
    QSignalSpy clipboardChanges(QApplication::clipboard(), &QClipboard::dataChanged);
    run(component);
    QCOMPARE(clipboardChanges.count(), 0);
    QCOMPARE(clipboardText(), QStringLiteral("kept"));
    QCOMPARE(text(), QByteArray("hello"));
    QVERIFY(!m_fixture.form->Memo->modified());
}

void tst_Editing::pasteWithoutTextInsertsNothing_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("only a picture") << true;
    QTest::newRow("nothing") << false;
}

void tst_Editing::pasteWithoutTextInsertsNothing()
{
    QFETCH(bool, picture);
    if (picture) {
        // The clipboard takes ownership of this object, so it is not deleted here.
        auto *data = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        QApplication::clipboard()->setMimeData(data);
    }
    m_fixture.load("hello");
    // A selection is there to be lost: a paste that removed it before finding no text would leave
    // "hlo".
    select(1, 3);
    m_fixture.form->Paste1Click(m_fixture.form->Paste1);
    QCOMPARE(text(), QByteArray("hello"));
    QVERIFY(!m_fixture.form->Memo->modified());
}

void tst_Editing::clipboardKeepsEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Encoding>("encoding");

    // The first part is given with its length of 4 because of the NUL. With three bytes for the
    // euro sign, two for CR LF and one for "c", the text has 10 bytes.
    QTest::newRow("UTF-8 with NUL") << QByteArray("a\0b ", 4) + utf8(u"\u20ac\r\nc") << Encoding::Utf8;
    QTest::newRow("8-bit, every byte above 0x7F") << QByteArray("\x80\x9f\xa0\xe9\xff\r\n\0z", 9)
                                                  << Encoding::EightBit;
}

void tst_Editing::clipboardKeepsEveryCharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Encoding, encoding);

    m_fixture.load(bytes, encoding);
    m_fixture.form->EditSelectAllClick(m_fixture.form->EditSelectAll);
    m_fixture.form->Copy1Click(m_fixture.form->Copy1);
    // Other programs get the text as plain text, in UTF-8.
    const QString shown = encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    // In the expected text an 8-bit byte stands for the character with the same code, so 0xE9 is
    // U+00E9. That is what fromLatin1 gives, and in UTF-8 it takes two bytes.
    const QMimeData *offered = QApplication::clipboard()->mimeData();
    // Plain text has to be the one format offered, so a paste cannot depend on a private format of
    // the editor beside it.
    QCOMPARE(offered->formats(), QStringList{"text/plain"});
    QCOMPARE(offered->text(), shown);
    QCOMPARE(offered->data("text/plain"), shown.toUtf8());
    // Moving the caret to the end also drops the selection. Otherwise the paste would replace the
    // text with itself, and the result would be the bytes once and not twice.
    MemoTesting(m_fixture.form->Memo).moveCaretToEnd();
    m_fixture.form->Paste1Click(m_fixture.form->Paste1);
    QCOMPARE(text(), bytes + bytes);
    QCOMPARE(m_fixture.form->Memo->encoding(), encoding);

    // Cut and paste back in place gives the same bytes.
    m_fixture.form->EditSelectAllClick(m_fixture.form->EditSelectAll);
    // The text is now the loaded bytes twice over. It is taken out completely and checked to be
    // empty first, so the comparison after the paste does not pass on text that was just left
    // standing.
    m_fixture.form->Cut1Click(m_fixture.form->Cut1);
    QCOMPARE(text(), QByteArray());
    m_fixture.form->Paste1Click(m_fixture.form->Paste1);
    QCOMPARE(text(), bytes + bytes);
}

void tst_Editing::copyPastesIntoTheOtherEncodingAsText_data()
{
    QTest::addColumn<QByteArray>("copied");
    QTest::addColumn<Encoding>("from");
    QTest::addColumn<Encoding>("into");
    QTest::addColumn<QByteArray>("after"); // pasted after "z"
    QTest::addColumn<Encoding>("encodingAfter");

    // 0xE9 becomes C3 A9 and 0xFF becomes C3 BF, while NUL, CR and LF stay one byte each. With the
    // "z" in front that makes 1 + 2 + 1 + 2 + 2 = 8 bytes.
    QTest::newRow("8-bit into UTF-8") << QByteArray("\xe9\0\xff\r\n", 5) << Encoding::EightBit << Encoding::Utf8
                                      << QByteArray("z\xc3\xa9\0\xc3\xbf\r\n", 8) << Encoding::Utf8;
    // U+00E9 fits in one byte, so the target text can stay 8-bit and gets 0xE9.
    QTest::newRow("UTF-8 Latin-1 into 8-bit") << utf8(u"\u00e9\r\n") << Encoding::Utf8 << Encoding::EightBit
                                              << QByteArray("z\xe9\r\n") << Encoding::EightBit;
    // The euro sign does not fit in one byte. The target text changes its encoding to UTF-8 so as
    // not to lose the character.
    QTest::newRow("UTF-8 euro into 8-bit") << utf8(u"\u20ac") << Encoding::Utf8 << Encoding::EightBit
                                           << utf8(u"z\u20ac") << Encoding::Utf8;
    // A lone 0xFF is not valid UTF-8. It goes onto the clipboard as the replacement character
    // U+FFFD, and that is what is pasted, not the original byte.
    QTest::newRow("invalid UTF-8 as the toolkit reads it")
        << QByteArray("a\xff") << Encoding::Utf8 << Encoding::Utf8 << utf8(u"za\ufffd") << Encoding::Utf8;
}

void tst_Editing::copyPastesIntoTheOtherEncodingAsText()
{
    QFETCH(QByteArray, copied);
    QFETCH(Encoding, from);
    QFETCH(Encoding, into);
    QFETCH(QByteArray, after);
    QFETCH(Encoding, encodingAfter);

    m_fixture.load(copied, from);
    m_fixture.form->EditSelectAllClick(m_fixture.form->EditSelectAll);
    m_fixture.form->Copy1Click(m_fixture.form->Copy1);
    // Loading another text leaves the clipboard alone, so one editor can stand in for two
    // documents with different encodings.
    m_fixture.load("z", into);
    MemoTesting(m_fixture.form->Memo).moveCaretToEnd();
    m_fixture.form->Paste1Click(m_fixture.form->Paste1);
    QCOMPARE(text(), after);
    QCOMPARE(m_fixture.form->Memo->encoding(), encodingAfter);
}

// Shared by two tests. The first has rows for Type, Paste and Drop and fails on the other two, the
// capacity test uses all five.
enum class Input { Type, Paste, Drop, Undo, InputMethod };

void tst_Editing::typedCharactersAreNeverReplaced_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<Input>("by");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Encoding>("encodingAfter");

    // "caf\xe9 \0" read as 8-bit; the input goes at the end.
    const QByteArray eightBit("caf\xe9 \0", 6);
    // The same text after conversion: 0xE9 has become C3 A9, so six bytes are seven. The NUL is
    // added by itself because utf8() stops at one.
    const QByteArray converted = utf8(u"caf\u00e9 ") + QByteArray(1, '\0');
    QTest::newRow("typed Latin-1 stays 8-bit") << Encoding::EightBit << Input::Type << QStringLiteral("\u00fc!")
                                               << eightBit + "\xfc!" << Encoding::EightBit;
    // The first character forces the conversion and the second is typed into a text that is
    // already UTF-8. The bytes loaded before have to be converted along with it.
    QTest::newRow("typed euro sign converts to UTF-8")
        << Encoding::EightBit << Input::Type << QStringLiteral("\u20ac\u0436") << converted + utf8(u"\u20ac\u0436")
        << Encoding::Utf8;
    QTest::newRow("pasted euro sign converts to UTF-8")
        << Encoding::EightBit << Input::Paste << QStringLiteral("x\u20ac") << converted + utf8(u"x\u20ac")
        << Encoding::Utf8;
    QTest::newRow("dropped euro sign converts to UTF-8")
        << Encoding::EightBit << Input::Drop << QStringLiteral("x\u20ac") << converted + utf8(u"x\u20ac")
        << Encoding::Utf8;
    // A lone LF, a lone CR and a CR LF pair each become one CR LF. The pair must not be counted as
    // two breaks, so "3" is followed by a single one.
    QTest::newRow("pasted line breaks become CR LF") << Encoding::EightBit << Input::Paste << QStringLiteral("1\n2\r3\r\n")
                                                     << eightBit + "1\r\n2\r\n3\r\n" << Encoding::EightBit;
    QTest::newRow("typed into UTF-8") << Encoding::Utf8 << Input::Type << QStringLiteral("\u20ac")
                                      << converted + utf8(u"\u20ac") << Encoding::Utf8;
}

void tst_Editing::typedCharactersAreNeverReplaced()
{
    QFETCH(Encoding, encoding);
    QFETCH(Input, by);
    QFETCH(QString, input);
    QFETCH(QByteArray, after);
    QFETCH(Encoding, encodingAfter);

    const QByteArray start = encoding == Encoding::Utf8 ? utf8(u"caf\u00e9 ") + QByteArray(1, '\0')
                                                        : QByteArray("caf\xe9 \0", 6);
    m_fixture.load(start, encoding);
    MemoTesting(m_fixture.form->Memo).moveCaretToEnd();
    switch (by) {
    case Input::Type:
        typeText(m_fixture.form->Memo, input);
        break;
    case Input::Paste:
        setClipboardText(input);
        m_fixture.form->Paste1Click(m_fixture.form->Paste1);
        break;
    case Input::Drop: {
        QMimeData data;
        data.setText(input);
        QWidget *viewport = MemoTesting(m_fixture.form->Memo).viewport();
        const QPoint end(viewport->width() - 5, viewport->height() - 5); // past the last line
        // The enter event goes before the drop, as in a real drag. The events and their data live
        // on the stack, which works because sendEvent delivers at once and does not take
        // ownership.
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        break;
    }
    case Input::Undo:
    case Input::InputMethod:
        QFAIL("not an input of this table");
    }
    QCOMPARE(text(), after);
    QCOMPARE(m_fixture.form->Memo->encoding(), encodingAfter);
    QVERIFY(m_fixture.form->Memo->modified());
}

void tst_Editing::noEditGrowsTheTextPastTheCapacity_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Input>("by");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("refused"); // with the report; a key is ignored without one

    const QByteArray abc("abc");
    // 3 bytes and 2 more make 5, so reaching the capacity exactly is still allowed.
    QTest::newRow("paste that fits exactly") << abc << Encoding::Utf8 << 5 << Input::Paste << "xy" << abc + "xy" << false;
    // 3 + 3 = 6 is over 5. The paste is refused as a whole: the first two characters are not put
    // in.
    QTest::newRow("paste one byte over") << abc << Encoding::Utf8 << 5 << Input::Paste << "xyz" << abc << true;
    // The three characters become four bytes when LF turns into CR LF, and 3 + 4 = 7 is over 6.
    // Counted as it is on the clipboard, the text would seem to fit.
    QTest::newRow("paste whose LF becomes CR LF") << abc << Encoding::Utf8 << 6 << Input::Paste << "x\ny" << abc << true;
    // The replaced bytes count as free: 3 - 3 + 4 = 4. Without taking off the selection the sum
    // would be 7.
    QTest::newRow("paste over a selection it replaces")
        << abc << Encoding::Utf8 << 4 << Input::Paste << "wxyz" << QByteArray("wxyz") << false;
    // Keys are judged one by one, so "x" and "y" go in and "z" is ignored without a report. The
    // same text pasted is refused whole.
    QTest::newRow("typing up to the capacity") << abc << Encoding::Utf8 << 5 << Input::Type << "xyz" << abc + "xy" << false;
    // Enter inserts CR LF, two bytes, so 3 + 2 = 5 is over 4 although one byte is still free.
    QTest::newRow("Enter at the capacity") << abc << Encoding::Utf8 << 4 << Input::Type << "\r" << abc << false;
    QTest::newRow("drop over") << abc << Encoding::Utf8 << 5 << Input::Drop << "xyz" << abc << true;
    QTest::newRow("drop that fits") << abc << Encoding::Utf8 << 6 << Input::Drop << "xyz" << abc + "xyz" << false;
    QTest::newRow("input method over") << abc << Encoding::Utf8 << 3 << Input::InputMethod << "x" << abc << false;
    // The six bytes are deleted while there is still room for them, and the capacity is then set
    // to 3. Undo would bring all six back, so it is refused and the text stays empty.
    QTest::newRow("undo of a deletion") << QByteArray("abcdef") << Encoding::Utf8 << 3 << Input::Undo << ""
                                        << QByteArray() << true;
    // Two 8-bit characters take four bytes once the text is UTF-8.
    const QByteArray eightBit("\xe9\xe9");
    // The two characters grow from 2 to 4 bytes by conversion, and the euro sign adds 3: 7 is over
    // 6. The refused key must leave the text 8-bit too, not converted without the new character.
    QTest::newRow("key that would turn 8-bit into UTF-8")
        << eightBit << Encoding::EightBit << 6 << Input::Type << QStringLiteral("\u20ac") << eightBit << false;
    QTest::newRow("paste that would turn 8-bit into UTF-8")
        << eightBit << Encoding::EightBit << 6 << Input::Paste << QStringLiteral("\u20ac") << eightBit << true;
    // The same sum of 4 + 3 = 7 meets a capacity of 7, so the conversion and the paste both go
    // through.
    QTest::newRow("8-bit into UTF-8 that fits") << eightBit << Encoding::EightBit << 7 << Input::Paste
                                                << QStringLiteral("\u20ac") << utf8(u"\u00e9\u00e9\u20ac") << false;
}

void tst_Editing::noEditGrowsTheTextPastTheCapacity()
{
    QFETCH(QByteArray, start);
    QFETCH(Encoding, encoding);
    QFETCH(int, capacity);
    QFETCH(Input, by);
    QFETCH(QString, input);
    QFETCH(QByteArray, after);
    QFETCH(bool, refused);

    Memo *memo = m_fixture.form->Memo;
    m_fixture.modal->messages.clear(); // the start-up's
    m_fixture.load(start, encoding);
    MemoTesting(memo).moveCaretToEnd();
    if (by == Input::Undo) {
        // This has to happen before the capacity is lowered. The flag is cleared afterwards, so
        // that a refused undo can be seen not to set it.
        m_fixture.form->EditSelectAll->trigger();
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(text(), QByteArray());
        memo->setModified(false);
    }
    // The row is recognised by its name, so renaming it in the table means changing it here as
    // well.
    if (QTest::currentDataTag() == QByteArray("paste over a selection it replaces"))
        m_fixture.form->EditSelectAll->trigger();
    // The setting is static and not tied to this one Memo. It comes after the loading and the
    // deletion, because the row for undo starts from a text longer than its capacity.
    Memo::setCapacity(capacity);

    switch (by) {
    case Input::Type:
        // As in typeText(), except that CR is sent as the Return key.
        for (QChar c : input) {
            if (c == u'\r')
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        break;
    case Input::Paste:
        setClipboardText(input);
        m_fixture.form->Paste1->trigger();
        break;
    case Input::Drop: {
        QMimeData data;
        data.setText(input);
        QWidget *viewport = MemoTesting(memo).viewport();
        const QPoint end(viewport->width() - 5, viewport->height() - 5);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        break;
    }
    case Input::Undo:
        m_fixture.form->EditUndo->trigger();
        break;
    case Input::InputMethod: {
        // A committed string reaches the editor without a key event, so this covers a route that a
        // limit on key-downs alone would miss.
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QApplication::sendEvent(memo, &commit);
        break;
    }
    }
    QCOMPARE(text(), after);
    QCOMPARE(m_fixture.modal->errors(), refused ? QStringList{"Text exceeds memo capacity."} : QStringList());
    QVERIFY(memo->byteLength() <= capacity);
    // In the undo row the text differs from the start because of the deletion made during set-up.
    // The flag was cleared after that, so a refused undo must leave it unset.
    const bool changed = after != start && by != Input::Undo;
    QCOMPARE(memo->modified(), changed);
    // In this table an 8-bit text that has grown is one that was converted, as in the last row,
    // which goes from 2 to 7 bytes. Where the input was refused the encoding has to be the old
    // one.
    QCOMPARE(memo->encoding(), after.size() > start.size() && encoding == Encoding::EightBit ? Encoding::Utf8 : encoding);
    // Still editable: a deletion goes through.
    if (!after.isEmpty()) {
        QTest::keyClick(memo, Qt::Key_Backspace);
        QVERIFY(memo->byteLength() < after.size());
    }
}

// ---------------------------------------------------------------- word wrap

void tst_Editing::wordWrapTwiceReturnsToTheStartState()
{
    Memo *memo = m_fixture.form->Memo;
    // Checks the flag, the menu item's check mark and the scroll bars together, since they have to
    // change together. The horizontal bar is there when wrapping is off, and the vertical one in
    // both states.
    auto checkWrapped = [&](bool on) {
        QCOMPARE(memo->wordWrap(), on);
        QCOMPARE(m_fixture.form->WordWrap->isChecked(), on);
        QVERIFY(MemoTesting(memo).verticalScrollBarShown());
        QCOMPARE(MemoTesting(memo).horizontalScrollBarShown(), !on);
    };
    checkWrapped(true);

    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "line " + QByteArray::number(i) + " that is long enough to be wrapped in a window of this size, "
                 "as it runs well past the right edge of the editor\r\n";
    m_fixture.load(bytes);
    MemoTesting(memo).moveCaretToLine(280);
    // Leaves an undo record, which the last step of the test uses to see that it outlived both
    // switches.
    QTest::keyClicks(memo, QStringLiteral("typed"));
    // Cleared so that the loop can show that switching the wrapping does not count as a change.
    memo->setModified(false);
    const QByteArray before = text();
    // Wait for the rows above to be laid out, so that rows and lines differ.
    QTRY_VERIFY(MemoTesting(memo).firstVisibleRow() > 300);
    // The text has 300 lines, so a first visible row above 300 cannot be a line number: lines
    // above it must have been wrapped into several rows. The position to keep is therefore the
    // line, as rows are counted anew on each switch.
    const long top = topLine();
    QVERIFY(top > 250);
    const long caret = long(MemoTesting(memo).caretPosition());

    // The window starts with wrapping on, so the first click turns it off and the second turns it
    // on again.
    for (bool on : {false, true}) {
        m_fixture.form->WordWrapClick(m_fixture.form->WordWrap);
        checkWrapped(on);
        QCOMPARE(text(), before);
        QVERIFY(!memo->modified());
        QCOMPARE(long(MemoTesting(memo).caretPosition()), caret);
        QCOMPARE(topLine(), top);
        MemoTesting(memo).viewport()->repaint(); // lays the rows out again
        QCOMPARE(topLine(), top);
    }
    // The undo record survives both switches.
    m_fixture.form->EditUndoClick(m_fixture.form->EditUndo);
    QCOMPARE(text(), bytes);
}

// ---------------------------------------------------------------- font and colours

void tst_Editing::fontDialogFirstUseSetsMsSansSerif8Regular()
{
    Memo *memo = m_fixture.form->Memo;
    // A colour other than the default, so that a font command which reset the colour would be
    // noticed.
    memo->setTextColor(core::clNavy);
    QFont shown;
    // The answer notes the font the dialog opens with and confirms it as it is. What the editor
    // has afterwards is therefore the dialog's starting font and not a choice made here.
    m_fixture.modal->fontAnswers.append([&](QFont &f) {
        shown = f;
        return true;
    });
    run(QStringLiteral("SpeedButton1"));
    QCOMPARE(m_fixture.modal->fontShown, 1);
    QCOMPARE(shown.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(shown.pointSize(), 8);
    QCOMPARE(memo->fontName(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(memo->fontSize(), 8);
    QVERIFY(!memo->fontBold() && !memo->fontItalic() && !memo->fontUnderline() && !memo->fontStrikeOut());
    QCOMPARE(memo->textColor(), core::clNavy);
    QVERIFY(!memo->modified());
}

void tst_Editing::longFamilyCutToItsKeptLengthIsStillShown_data()
{
    QTest::addColumn<bool>("fromSettings");
    QTest::newRow("chosen in the Font dialog") << false;
    QTest::newRow("read from the settings file at the next start") << true;
}

void tst_Editing::longFamilyCutToItsKeptLengthIsStillShown()
{
    QFETCH(bool, fromSettings);
    const QString family = QStringLiteral("CMU Typewriter Text Variable Width"); // 34 characters
    if (!QFontDatabase::hasFamily(family))
        QSKIP("needs the family \"CMU Typewriter Text Variable Width\" (Debian's fonts-cmu)");
    Memo *memo = m_fixture.form->Memo;
    if (fromSettings) {
        // Sets the shortened name directly, which is what reading the settings comes down to. The
        // other row gets the shortening from the Font command.
        memo->setFontName(family.left(Memo::maxFontNameLength));
    } else {
        m_fixture.modal->fontAnswers.append([&](QFont &f) {
            f = QFont(family, 12);
            return true;
        });
        m_fixture.form->Font1->trigger();
    }
    QCOMPARE(memo->fontName(), family.left(Memo::maxFontNameLength)); // what the settings file keeps
    // The shortened name is no installed family by itself. The editor keeps it as the name but has
    // to find the full family from it for display.
    QCOMPARE(memo->shownFamily(), family);
    QCOMPARE(QFontInfo(memo->displayFont()).family(), family);
}

void tst_Editing::fontDialogAppliesNameSizeAndStyleButNotColour()
{
    Memo *memo = m_fixture.form->Memo;
    const core::ColorValue color = memo->textColor();
    m_fixture.modal->fontAnswers.append([](QFont &f) {
        f = QFont(QStringLiteral("Liberation Serif"), 14);
        f.setBold(true);
        f.setItalic(true);
        f.setUnderline(true);
        f.setStrikeOut(true);
        return true;
    });
    run(QStringLiteral("Font1"));
    QCOMPARE(memo->fontName(), QStringLiteral("Liberation Serif"));
    QCOMPARE(memo->fontSize(), 14);
    QVERIFY(memo->fontBold() && memo->fontItalic() && memo->fontUnderline() && memo->fontStrikeOut());
    QCOMPARE(memo->textColor(), color);
    // QFontInfo tells which family is really used and not which was asked for, so this needs the
    // family to be installed.
    QCOMPARE(QFontInfo(memo->displayFont()).family(), QStringLiteral("Liberation Serif"));
}

void tst_Editing::fontDialogCancelChangesNothingAndReopensOnLastConfirmed()
{
    Memo *memo = m_fixture.form->Memo;
    // The first answer confirms a font, and the two queued after it cancel. They are used up in
    // that order by the three commands below.
    m_fixture.modal->fontAnswers.append([](QFont &f) {
        f = QFont(QStringLiteral("Liberation Mono"), 12);
        f.setBold(true);
        return true;
    });
    QList<QFont> shown;
    for (int i = 0; i < 2; ++i) {
        // Writes another font into the argument and then cancels. That value must be thrown away,
        // both for the editor and for the next opening of the dialog.
        m_fixture.modal->fontAnswers.append([&shown](QFont &f) {
            shown.append(f);
            f = QFont(QStringLiteral("Liberation Serif"), 20);
            return false;
        });
    }
    run(QStringLiteral("Font1"));
    run(QStringLiteral("Font1"));
    run(QStringLiteral("SpeedButton1"));
    // The first opening is not recorded, so two fonts are expected from three commands. The menu
    // item and the tool button have to open on the same one.
    QCOMPARE(shown.size(), 2);
    for (const QFont &f : shown) {
        QCOMPARE(f.family(), QStringLiteral("Liberation Mono"));
        QCOMPARE(f.pointSize(), 12);
        QVERIFY(f.bold());
    }
    QCOMPARE(memo->fontName(), QStringLiteral("Liberation Mono"));
    QCOMPARE(memo->fontSize(), 12);
    QVERIFY(memo->fontBold());
}

void tst_Editing::strikeOutCoversTheWholeTextAsItGrows()
{
    Memo *memo = m_fixture.form->Memo;
    m_fixture.load("middle");
    auto struckOut = [memo](long pos) { return MemoTesting(memo).struckOutAt(pos); };
    memo->setFontStyle(false, false, false, true);
    // Text is typed at both ends, because new characters there could be left without the format of
    // the old ones.
    MemoTesting(memo).moveCaretToStart();
    QTest::keyClicks(memo, QStringLiteral("<<"));
    MemoTesting(memo).moveCaretToEnd();
    QTest::keyClicks(memo, QStringLiteral(">>"));
    QCOMPARE(text(), QByteArray("<<middle>>"));
    // "<<middle>>" has ten characters, so the positions run from 0 to 9.
    for (long pos = 0; pos < 10; ++pos)
        QVERIFY2(struckOut(pos), qPrintable(QString::number(pos)));
    // A newly loaded text has to take the style on as well, since the style belongs to the editor
    // and not to the characters.
    m_fixture.load("fresh");
    QVERIFY(struckOut(0) && struckOut(4));
    memo->setFontStyle(false, false, false, false);
    QVERIFY(!struckOut(0) && !struckOut(4));
}

void tst_Editing::realFontDialogKeepsAMissingFamilyConfirmedUnchanged()
{
    m_fixture.modal.reset(); // the toolkit's own dialog
    QString shownFamily;
    // Queued beforehand because fontDialog() does not return until the dialog is closed. The timer
    // fires in the dialog's own event loop, notes the family it shows and accepts it.
    QTimer::singleShot(0, this, [&shownFamily] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shownFamily = dialog->currentFont().family();
        dialog->accept();
    });
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    QVERIFY(platform::modal().fontDialog(font));
    QCOMPARE(shownFamily, QStringLiteral("Liberation Sans"));
    QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(font.pointSize(), 8);
    QVERIFY(!font.bold() && !font.italic());
}

void tst_Editing::colourDialogIsSharedAndOpensOnTheLastConfirmedColour()
{
    Memo *memo = m_fixture.form->Memo;
    const core::ColorValue text = memo->textColor();
    const core::ColorValue background = memo->color();
    QList<QColor> shown;
    // Queues one answer to the colour dialog. An invalid pick leaves the offered colour as it is.
    // The two arguments are captured by value because the answer runs after this helper has
    // returned, while the list of shown colours outlives it and is captured by reference.
    auto answer = [&](bool confirm, QColor pick) {
        m_fixture.modal->colorAnswers.append([&shown, confirm, pick](QColor &c) {
            shown.append(c);
            if (pick.isValid())
                c = pick;
            return confirm;
        });
    };

    // The answer does write green before it cancels, so this also checks that the picked value is
    // dropped.
    answer(false, Qt::green); // cancelled: nothing changes
    run(QStringLiteral("Pozadine"));
    QCOMPARE(memo->color(), background);
    QCOMPARE(memo->textColor(), text);

    answer(true, QColor::fromHsv(0, 255, 255)); // red, as another colour model
    run(QStringLiteral("Pozadine"));
    // The colour value has red in its lowest byte, so pure red is 0x0000FF and not 0xFF0000.
    QCOMPARE(memo->color(), core::ColorValue(0x0000FF));
    QCOMPARE(memo->textColor(), text);

    // The text command now opens on red, the colour just confirmed for the background, although
    // the text itself has another colour. Cancelling on blue must change neither the text nor the
    // remembered colour.
    answer(false, Qt::blue);
    run(QStringLiteral("Slova"));
    QCOMPARE(memo->textColor(), text);

    answer(true, QColor()); // Text confirmed unchanged: the text can no longer be seen
    run(QStringLiteral("Slova"));
    QCOMPARE(memo->textColor(), memo->color());

    QCOMPARE(shown.size(), 4);
    // The first two are both black because the first opening was cancelled. Red was then
    // confirmed, and the cancelled blue did not replace it.
    QCOMPARE(shown.at(0), QColor(Qt::black));
    QCOMPARE(shown.at(1), QColor(Qt::black));
    // Compared by rgb() because QColor's own comparison also looks at the colour model, and the
    // red was given as HSV.
    QCOMPARE(shown.at(2).rgb(), QColor(Qt::red).rgb());
    QCOMPARE(shown.at(3).rgb(), QColor(Qt::red).rgb());
    QVERIFY(!memo->modified());
}

// The Q_OBJECT class is declared in this source file and not in a header, so its moc output has to
// be included at the end, after the class.
QTEST_MAIN(tst_Editing)
#include "tst_editing.moc"
