/*
 * Drives the main form through its actions, keys and clicks, then checks the text, flags, buttons,
 * status and files that result. FormFixture supplies the form and a scripted modal service, set up
 * in init() and torn down in cleanup(). Answers and file choices are queued before an action is
 * triggered, because the action consumes them while it runs; the modal's records of messages and
 * file requests are read afterwards. The file commands are covered by a table of FileCommandCase
 * rows, each giving a start state, the scripted replies and the expected end state.
 */
#include "edit.h"
#include "platform/errorreport.h"
#include "platform/memo.h"
#include "platform/speedbutton.h"
#include "formfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <optional>

using platform::Memo;

// Qt Test calls init() and cleanup() around every data row, not just around every function, so
// each row starts with a newly set up fixture.
class tst_MainForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowHasItsDesignedLayout();
    void menuItemsHaveTheirCaptionsAndShortcuts_data();
    void menuItemsHaveTheirCaptionsAndShortcuts();
    void toolBarHoldsTheButtonsInOrderWithTheirHints();

    void fileCommandsChangeTheStateAsTheTableSays_data();
    void fileCommandsChangeTheStateAsTheTableSays();
    void onlyTheSecondKeyDownShowsTheModifiedIndicator();
    void aKeyReachesTheEditorOnce_data();
    void aKeyReachesTheEditorOnce();
    void shortcutsRunTheirCommandOnceAndNeverReachTheEditor_data();
    void shortcutsRunTheirCommandOnceAndNeverReachTheEditor();
    void tabTypesNothingAndKeepsTheFocus();
    void altWithALetterOpensItsMenuAndTypesNothing();
    void pasteSpecialDoesNothing();

    void openOfAMissingFileReportsItAndLeavesTheEditorEmpty();
    void failedSaveKeepsTheTextModified();
    void reportAddsAFullStopByTheLastCharacter_data();
    void reportAddsAFullStopByTheLastCharacter();

    void closingAModifiedTextAsksFirst_data();
    void closingAModifiedTextAsksFirst();

    void groupButtonsLatchWithAllUpAllowed_data();
    void groupButtonsLatchWithAllUpAllowed();

private:
    // The _data functions run before init(), so they must describe their rows without touching the
    // form. That is why the rows hold enum values and plain names, which the tests turn into paths
    // and actions.
    FormFixture m_fixture;
    QString path(const QString &name) const { return m_fixture.path(name); }
};

void tst_MainForm::init()
{
    m_fixture.setUp();
}

void tst_MainForm::cleanup()
{
    m_fixture.tearDown();
}

void tst_MainForm::windowHasItsDesignedLayout()
{
    TMainForm &f = *m_fixture.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Ombri's notepad v1.1"));
    // Gives 587 by 545: 8 off the width for two 4-pixel borders, and 4 + 4 + 19 = 27 off the
    // height for the borders and the caption.
    QCOMPARE(f.size(), QSize(595 - 8, 572 - 4 - 4 - 19)); // the outer size less the design frame
    QCOMPARE(f.Memo->fontName(), QStringLiteral("Arial"));
    QCOMPARE(f.Memo->fontSize(), 11);
    QCOMPARE(f.Memo->textColor(), core::clBlack);
    QCOMPARE(f.Memo->color(), core::clWhite);
    // The editor's wrapping and the menu item's check mark are separate states that have to agree
    // from the start.
    QVERIFY(f.Memo->wordWrap());
    QVERIFY(f.WordWrap->isChecked());
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(!f.speedNew->isLatched());
    QVERIFY(!f.SpeedOpen->isLatched());
    QCOMPARE(f.statusText(), QString());
    QVERIFY(f.StatusBar->isSizeGripEnabled());
    QVERIFY(f.Memo->isEmpty());
    QVERIFY(!f.Memo->modified());
    // The editor must also be reachable by its object name, not just through the member.
    QCOMPARE(f.findChild<Memo *>("Memo"), f.Memo);
}

void tst_MainForm::menuItemsHaveTheirCaptionsAndShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    // A lone "-" stands for a separator. Mnemonic ampersands are part of the caption, so a lost or
    // moved one fails the row.
    QTest::addColumn<QStringList>("items"); // caption, then a tab and the shortcut text
    QTest::newRow("File") << "&File"
                          << QStringList{"&New\tCtrl+N", "&Open\tCtrl+O", "&Save\tCtrl+S", "Save &As\tCtrl+Alt+S", "-",
                                         "&Print\tCtrl+P", "Printer Set&up\tCtrl+Alt+P", "-", "E&xit"};
    QTest::newRow("Edit") << "&Edit"
                          << QStringList{"Undo\tCtrl+Z", "Select &All\tCtrl+A", "-", "Cut\tCtrl+X", "Copy\tCtrl+C",
                                         "Paste\tCtrl+V", "Paste &Special...", "-", "Font", "&Word Wrap"};
    QTest::newRow("Colour") << "&Colour" << QStringList{"Background", "Text"};
    QTest::newRow("Info") << "&Info" << QStringList{"&Info about program"};
    QTest::newRow("context menu") << "MemoPopup" << QStringList{"Cut\tCtrl+X", "Copy\tCtrl+C", "Paste\tCtrl+V"};
}

void tst_MainForm::menuItemsHaveTheirCaptionsAndShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QList<QAction *> actions;
    // The context menu does not hang from the menu bar, so it is fetched directly. The others are
    // found by caption, ampersand included; if none matches, actions stays empty and the
    // comparison fails.
    if (menu == "MemoPopup") {
        actions = m_fixture.form->MemoPopup->actions();
    } else {
        for (QAction *top : m_fixture.form->MainMenu1->actions()) {
            if (top->text() == menu)
                actions = top->menu()->actions();
        }
    }
    // Rebuilds the notation of the table: an action "&New" with Ctrl+N becomes "&New", a tab and
    // "Ctrl+N", while one without a shortcut gets no tab. toString() uses its portable format by
    // default, so the result does not depend on the user's language.
    QStringList shown;
    for (QAction *a : actions) {
        if (a->isSeparator())
            shown << "-";
        else
            shown << a->text() + (a->shortcut().isEmpty() ? QString() : "\t" + a->shortcut().toString());
    }
    QCOMPARE(shown, items);
}

void tst_MainForm::toolBarHoldsTheButtonsInOrderWithTheirHints()
{
    // Speed buttons are listed as name:hint and other widgets, such as ToolButton1, by name alone.
    // One comparison thus covers the order, the names and the hints.
    QStringList order;
    for (QAction *a : m_fixture.form->ToolBar1->actions()) {
        QWidget *w = m_fixture.form->ToolBar1->widgetForAction(a);
        auto *b = qobject_cast<platform::SpeedButton *>(w);
        order << (b ? w->objectName() + ":" + b->toolTip() : w->objectName());
        // A button that took the focus on a click would pull it out of the editor.
        if (b)
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(order, (QStringList{"SaveButton:Quick Save", "ToolButton1", "SpeedOpen:Open", "speedNew:New text",
                                 "SpeedButton2:Print", "ToolButton2", "SpeedButton4:Copy", "SpeedButton3:Cut",
                                 "SpeedButton5:Paste", "SpeedButton1:Change Font"}));
    QCOMPARE(m_fixture.form->SpeedButton1->text(), QStringLiteral("F"));
}

namespace {

enum class Command { New, Open, Save, SaveAs };
enum class Dialog { None, Chosen, Cancelled }; // the file dialog, and how it is answered
// Names a file symbolically; the test maps Old, Chosen and Opened to real paths, and None to an
// empty name.
enum class Name { None, Old, Chosen, Opened };

/** A file command from one state, and the state it leaves. */
struct FileCommandCase {
    // The fields down to dialog are the start state and the replies; those after it are the
    // expected result. The rows use designated initializers, which must follow the declaration
    // order, so moving a field breaks them.
    Command command;
    bool modified = false;
    bool named = false; // the text has a file name ("old.txt")
    // Set it exactly when the question is expected: the test demands one question if there is a
    // value and none otherwise.
    std::optional<platform::Answer> answer = std::nullopt; // to the save-changes question, when it is asked
    // None means that no file dialog may appear at all, which is different from one that is
    // cancelled.
    Dialog dialog = Dialog::None;

    QByteArray text;
    bool modifiedAfter = false;
    // The name expected in SaveDialog.fileName afterwards, which is where a later Save would
    // write.
    Name saveName = Name::None;
    bool quickSave = false;
    QString status;
    // Whether speedNew is still latched afterwards. It starts down, so false means that the
    // command lifted it.
    bool newDown = false;
    Name written = Name::None; // the file that holds the text afterwards
};

} // namespace

void tst_MainForm::fileCommandsChangeTheStateAsTheTableSays_data()
{
    QTest::addColumn<FileCommandCase>("c");

    const QByteArray abc("abc");
    // The file on disk ends its line with a bare line feed, and the editor's bytes are expected to
    // hold CR LF, so the Open rows also cover the conversion.
    const QByteArray opened("OPENED\r\n");
    const QString modifiedIndicator = QStringLiteral("Modified");
    // Every case starts with the indicator on, speedNew down and the opened name "prev".
    QTest::newRow("New, not modified")
        << FileCommandCase{.command = Command::New, .modified = false, .named = true,
                           .text = {}, .modifiedAfter = false, .saveName = Name::None,
                           .quickSave = true, .status = modifiedIndicator, .newDown = false};
    // Cancel at the question stops New before it changes anything, so even speedNew stays down.
    QTest::newRow("New, Cancel")
        << FileCommandCase{.command = Command::New, .modified = true, .named = true,
                           .answer = platform::Cancel,
                           .text = abc, .modifiedAfter = true, .saveName = Name::Old,
                           .quickSave = true, .status = modifiedIndicator, .newDown = true};
    QTest::newRow("New, No")
        << FileCommandCase{.command = Command::New, .modified = true, .named = true,
                           .answer = platform::No,
                           .text = {}, .modifiedAfter = false, .saveName = Name::None,
                           .quickSave = true, .status = modifiedIndicator, .newDown = false};
    // The text has a name, so the save goes straight to old.txt without a dialog. New then carries
    // on and clears both the text and the name.
    QTest::newRow("New, Yes, named")
        << FileCommandCase{.command = Command::New, .modified = true, .named = true,
                           .answer = platform::Yes,
                           .text = {}, .modifiedAfter = false, .saveName = Name::None,
                           .quickSave = false, .status = {}, .newDown = false, .written = Name::Old};
    // A cancelled Save As also ends the New that asked for it, so the text stays and stays
    // modified. Getting as far as the dialog is still enough to lift speedNew and disable the Save
    // button.
    QTest::newRow("New, Yes, Save As cancelled keeps the text")
        << FileCommandCase{.command = Command::New, .modified = true, .named = false,
                           .answer = platform::Yes, .dialog = Dialog::Cancelled,
                           .text = abc, .modifiedAfter = true, .saveName = Name::None,
                           .quickSave = false, .status = modifiedIndicator, .newDown = false};
    QTest::newRow("New, Yes, Save As chosen")
        << FileCommandCase{.command = Command::New, .modified = true, .named = false,
                           .answer = platform::Yes, .dialog = Dialog::Chosen,
                           .text = {}, .modifiedAfter = false, .saveName = Name::None,
                           .quickSave = false, .status = {}, .newDown = false, .written = Name::Chosen};
    // Opening moves the save name to the opened file, so a later Save writes there and no longer
    // to old.txt. The button and the indicator are not reset.
    QTest::newRow("Open, not modified")
        << FileCommandCase{.command = Command::Open, .modified = false, .named = true,
                           .dialog = Dialog::Chosen,
                           .text = opened, .modifiedAfter = false, .saveName = Name::Opened,
                           .quickSave = true, .status = modifiedIndicator, .newDown = true};
    // Cancelling the dialog keeps the text and its save name. The open dialog's own name is
    // emptied all the same, which the test works out separately.
    QTest::newRow("Open, dialog cancelled")
        << FileCommandCase{.command = Command::Open, .modified = false, .named = true,
                           .dialog = Dialog::Cancelled,
                           .text = abc, .modifiedAfter = false, .saveName = Name::Old,
                           .quickSave = true, .status = modifiedIndicator, .newDown = true};
    QTest::newRow("Open, Cancel")
        << FileCommandCase{.command = Command::Open, .modified = true, .named = true,
                           .answer = platform::Cancel,
                           .text = abc, .modifiedAfter = true, .saveName = Name::Old,
                           .quickSave = true, .status = modifiedIndicator, .newDown = true};
    QTest::newRow("Open, No")
        << FileCommandCase{.command = Command::Open, .modified = true, .named = false,
                           .answer = platform::No, .dialog = Dialog::Chosen,
                           .text = opened, .modifiedAfter = false, .saveName = Name::Opened,
                           .quickSave = true, .status = modifiedIndicator, .newDown = true};
    // A named Save shows no dialog, and speedNew stays down; it is the Save As path that lifts it.
    QTest::newRow("Save, named")
        << FileCommandCase{.command = Command::Save, .modified = true, .named = true,
                           .text = abc, .modifiedAfter = false, .saveName = Name::Old,
                           .quickSave = false, .status = {}, .newDown = true, .written = Name::Old};
    // The Save button goes off although nothing was written and the text is still modified; the
    // indicator stays on.
    QTest::newRow("Save, unnamed, cancelled")
        << FileCommandCase{.command = Command::Save, .modified = true, .named = false,
                           .dialog = Dialog::Cancelled,
                           .text = abc, .modifiedAfter = true, .saveName = Name::None,
                           .quickSave = false, .status = modifiedIndicator, .newDown = false};
    QTest::newRow("Save, unnamed, chosen")
        << FileCommandCase{.command = Command::Save, .modified = true, .named = false,
                           .dialog = Dialog::Chosen,
                           .text = abc, .modifiedAfter = false, .saveName = Name::Chosen,
                           .quickSave = false, .status = {}, .newDown = false, .written = Name::Chosen};
    // Save As called directly clears the indicator but leaves the Save button enabled, unlike an
    // unnamed Save that ends in the same dialog.
    QTest::newRow("Save As, chosen")
        << FileCommandCase{.command = Command::SaveAs, .modified = true, .named = true,
                           .dialog = Dialog::Chosen,
                           .text = abc, .modifiedAfter = false, .saveName = Name::Chosen,
                           .quickSave = true, .status = {}, .newDown = false, .written = Name::Chosen};
    QTest::newRow("Save As, cancelled")
        << FileCommandCase{.command = Command::SaveAs, .modified = true, .named = true,
                           .dialog = Dialog::Cancelled,
                           .text = abc, .modifiedAfter = true, .saveName = Name::Old,
                           .quickSave = true, .status = modifiedIndicator, .newDown = false};
}

void tst_MainForm::fileCommandsChangeTheStateAsTheTableSays()
{
    QFETCH(FileCommandCase, c);
    TMainForm &f = *m_fixture.form;

    const QString old = path("old.txt"), chosen = path("chosen.txt"), opened = path("opened.txt");
    // old.txt gets contents other than the editor's, so an unwanted write to it can be told from
    // no write. chosen.txt is not created, so its mere existence afterwards shows a save.
    QVERIFY(writeFile(old, "OLD"));
    QVERIFY(writeFile(opened, "OPENED\n"));
    const QMap<Name, QString> names{{Name::None, ""}, {Name::Old, old}, {Name::Chosen, chosen}, {Name::Opened, opened}};

    // Loading comes first, and the flags, names and buttons are then set by hand, so the start
    // state does not depend on what loading does to them.
    m_fixture.load("abc");
    f.Memo->setModified(c.modified);
    f.SaveDialog.fileName = c.named ? old : QString();
    f.OpenDialog.fileName = path("prev.txt");
    f.SaveButton->setEnabled(true);
    f.StatusText->setText("Modified");
    f.speedNew->setLatched(true);
    // Replies must be queued before the trigger below, since the command asks for them while
    // trigger() is still running.
    if (c.answer)
        m_fixture.modal->answers << *c.answer;
    if (c.dialog == Dialog::Chosen)
        m_fixture.modal->chooseFile(c.command == Command::Open ? opened : chosen);
    else if (c.dialog == Dialog::Cancelled)
        m_fixture.modal->cancelFile();

    // The menu actions are triggered, not the tool buttons, so a click cannot change the latch of
    // speedNew by itself.
    QAction *action = c.command == Command::New  ? f.New1
                    : c.command == Command::Open ? f.Open1
                    : c.command == Command::Save ? f.Save1
                                                 : f.SaveAs1;
    action->trigger();

    QCOMPARE(m_fixture.modal->questions(), c.answer ? 1 : 0);
    QCOMPARE(m_fixture.modal->fileRequests.size(), c.dialog == Dialog::None ? 0 : 1);
    // A leftover answer would mean that a question expected by the row was never asked.
    QVERIFY(m_fixture.modal->answers.isEmpty());
    QCOMPARE(m_fixture.modal->errors(), QStringList());
    if (c.answer)
        QCOMPARE(m_fixture.modal->messages.first().text, QStringLiteral("File modified. Save changes??"));
    // Save As must come up with the text's current name filled in, or with an empty one for an
    // unnamed text.
    if (c.dialog != Dialog::None && c.command != Command::Open) {
        QCOMPARE(m_fixture.modal->fileRequests.first().title, QStringLiteral("Save As"));
        QCOMPARE(m_fixture.modal->fileRequests.first().fileName, c.named ? old : QString());
    }

    QCOMPARE(f.Memo->bytes().toByteArray(), c.text);
    QCOMPARE(f.Memo->modified(), c.modifiedAfter);
    QCOMPARE(f.SaveDialog.fileName, names.value(c.saveName));
    // An empty optional compares unequal to Cancel, so an Open that asked nothing counts as having
    // run.
    const bool openRan = c.command == Command::Open && c.answer != platform::Cancel;
    // There are three outcomes: prev.txt if the open dialog was never reached, the opened file if
    // one was chosen, and an empty name if the dialog was cancelled.
    QCOMPARE(f.OpenDialog.fileName, !openRan ? path("prev.txt") : c.dialog == Dialog::Chosen ? opened : QString());
    QCOMPARE(f.SaveButton->isEnabled(), c.quickSave);
    QCOMPARE(f.statusText(), c.status);
    QCOMPARE(f.speedNew->isLatched(), c.newDown);
    // Together these checks show that the text went to the expected file and nowhere else. For
    // "New, Yes, named", old.txt holds "abc" and chosen.txt does not exist; for "Save As, chosen",
    // old.txt still holds "OLD".
    if (c.written != Name::None)
        QCOMPARE(readFile(names.value(c.written)), QByteArray("abc"));
    if (c.written != Name::Old)
        QCOMPARE(readFile(old), QByteArray("OLD"));
    if (c.written != Name::Chosen)
        QVERIFY(!QFile::exists(chosen));
}

void tst_MainForm::onlyTheSecondKeyDownShowsTheModifiedIndicator()
{
    TMainForm &f = *m_fixture.form;
    // This key makes the change, but at its key down the text was still unmodified, so the
    // indicator and the Save button lag one key behind.
    QTest::keyClick(f.Memo, Qt::Key_A);
    QVERIFY(f.Memo->modified());
    QCOMPARE(f.statusText(), QString());
    QVERIFY(!f.SaveButton->isEnabled());
    // Left changes no text, which shows that the indicator follows the modified flag found at key
    // down and not an edit by this key.
    QTest::keyClick(f.Memo, Qt::Key_Left); // any key that reaches the editor
    QCOMPARE(f.statusText(), QStringLiteral("Modified"));
    QVERIFY(f.SaveButton->isEnabled());
    QCOMPARE(f.Memo->bytes().toByteArray(), QByteArray("a"));
}

/** Shows the window, active, with the keyboard focus in the editor: for real key events. */
static bool showWithTheEditorFocused(TMainForm &f)
{
    // The order matters: a widget gets the keyboard focus only in an active window. A false result
    // means that activation timed out, and callers wrap the call in QVERIFY to stop there.
    f.show();
    QApplication::setActiveWindow(&f);
    if (!QTest::qWaitForWindowActive(&f))
        return false;
    f.Memo->setFocus();
    return true;
}

void tst_MainForm::aKeyReachesTheEditorOnce_data()
{
    // False sends the key straight to the editor widget. True sends it to the native window
    // handle, and Qt finds the focus widget itself, as with real typing.
    QTest::addColumn<bool>("throughTheWindow");
    QTest::addColumn<int>("key");
    // The editor takes a typed key; it leaves F5 and a modifier alone, and
    // those go on to the window.
    QTest::newRow("typed, sent to the editor") << false << int(Qt::Key_A);
    QTest::newRow("F5, sent to the editor") << false << int(Qt::Key_F5);
    QTest::newRow("Shift, sent to the editor") << false << int(Qt::Key_Shift);
    QTest::newRow("typed, where the focus is") << true << int(Qt::Key_A);
    QTest::newRow("F5, where the focus is") << true << int(Qt::Key_F5);
    QTest::newRow("Shift, where the focus is") << true << int(Qt::Key_Shift);
}

void tst_MainForm::aKeyReachesTheEditorOnce()
{
    QFETCH(bool, throughTheWindow);
    QFETCH(int, key);
    TMainForm &f = *m_fixture.form;
    QVERIFY(showWithTheEditorFocused(f));
    QSignalSpy keyDowns(f.Memo, &Memo::keyDown);
    if (throughTheWindow)
        QTest::keyClick(f.windowHandle(), Qt::Key(key));
    else
        QTest::keyClick(f.Memo, Qt::Key(key));
    // Exactly one signal: a key the editor leaves alone travels on to the window, and it must not
    // be reported a second time from there.
    QCOMPARE(keyDowns.size(), 1);
    QCOMPARE(keyDowns.at(0).at(0).toInt(), key);
    QCOMPARE(f.Memo->bytes().toByteArray(), key == Qt::Key_A ? QByteArray("a") : QByteArray());
}

void tst_MainForm::shortcutsRunTheirCommandOnceAndNeverReachTheEditor_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("fileDialogs");
    // QTest sends a press for each modifier before the key itself, so Ctrl+S gives one and
    // Ctrl+Alt+S gives two.
    QTest::addColumn<int>("modifierPresses");
    QTest::newRow("Ctrl+N asks once") << QKeySequence(Qt::CTRL | Qt::Key_N) << 1 << 0 << 1;
    QTest::newRow("Ctrl+O asks once") << QKeySequence(Qt::CTRL | Qt::Key_O) << 1 << 0 << 1;
    // The text has no file name here, so Save has to ask for one and ends in the same dialog as
    // Save As.
    QTest::newRow("Ctrl+S opens Save As once") << QKeySequence(Qt::CTRL | Qt::Key_S) << 0 << 1 << 1;
    QTest::newRow("Ctrl+Alt+S opens Save As once") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S) << 0 << 1 << 2;
}

void tst_MainForm::shortcutsRunTheirCommandOnceAndNeverReachTheEditor()
{
    QFETCH(QKeySequence, key);
    TMainForm &f = *m_fixture.form;
    QVERIFY(showWithTheEditorFocused(f));
    m_fixture.load("text");
    f.Memo->setModified(true);
    QSignalSpy keyDowns(f.Memo, &Memo::keyDown);

    // Each sequence in the table has a single combination, so element 0 is the whole shortcut.
    const QKeyCombination k = key[0];
    QTest::keyClick(f.Memo, k.key(), k.keyboardModifiers());

    QTEST(m_fixture.modal->questions(), "questions");
    QTEST(int(m_fixture.modal->fileRequests.size()), "fileDialogs");
    QTEST(int(keyDowns.size()), "modifierPresses"); // the modifiers alone reach the editor
    for (const QList<QVariant> &args : keyDowns)
        QVERIFY(args.at(0).toInt() == Qt::Key_Control || args.at(0).toInt() == Qt::Key_Alt);
    // The letter must not be typed, and the text must survive, as no reply allowed it to be
    // discarded.
    QCOMPARE(f.Memo->bytes().toByteArray(), QByteArray("text"));
}

void tst_MainForm::tabTypesNothingAndKeepsTheFocus()
{
    TMainForm &f = *m_fixture.form;
    QVERIFY(showWithTheEditorFocused(f));
    QSignalSpy keyDowns(f.Memo, &Memo::keyDown);
    QTest::keyClick(f.Memo, Qt::Key_Tab);
    // Qt reports Shift+Tab as Key_Backtab. The press of Shift itself does reach the editor, which
    // is why the loop below accepts that key and no other.
    QTest::keyClick(f.Memo, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(f.Memo->isEmpty());
    QVERIFY(f.Memo->hasFocus());
    for (const QList<QVariant> &args : keyDowns)
        QCOMPARE(args.at(0).toInt(), int(Qt::Key_Shift));
}

void tst_MainForm::altWithALetterOpensItsMenuAndTypesNothing()
{
    TMainForm &f = *m_fixture.form;
    QVERIFY(showWithTheEditorFocused(f));
    // An Alt combination without a matching menu must be swallowed too, and not typed as a plain
    // letter.
    QTest::keyClick(f.Memo, Qt::Key_Q, Qt::AltModifier); // no menu has Q
    QVERIFY(f.Memo->isEmpty());
    QTest::keyClick(f.Memo, Qt::Key_F, Qt::AltModifier);
    // The menu opens through the event loop, so the check has to wait. It is closed again so that
    // no popup is left open when the fixture is torn down.
    QTRY_VERIFY(f.FileMenu->isVisible());
    f.FileMenu->close();
    QVERIFY(f.Memo->isEmpty());
}

void tst_MainForm::pasteSpecialDoesNothing()
{
    TMainForm &f = *m_fixture.form;
    m_fixture.load("same");
    // Clears the flag first, so that a change made by the command would show below.
    f.Memo->setModified(false);
    f.PasteSpecial1->trigger();
    QCOMPARE(f.Memo->bytes().toByteArray(), QByteArray("same"));
    QVERIFY(!f.Memo->modified());
    QVERIFY(m_fixture.modal->messages.isEmpty());
}

void tst_MainForm::openOfAMissingFileReportsItAndLeavesTheEditorEmpty()
{
    TMainForm &f = *m_fixture.form;
    m_fixture.load("before");
    // An unmodified text raises no question, so the single message counted below is the error
    // itself.
    f.Memo->setModified(false);
    // A name set beforehand makes the final check mean something: the failed open has to clear it.
    f.SaveDialog.fileName = path("target.txt");
    const QString missing = path("missing.txt");
    m_fixture.modal->chooseFile(missing);
    f.Open1->trigger();
    QCOMPARE(m_fixture.modal->messages.size(), 1);
    QCOMPARE(m_fixture.modal->messages.first().text, "Cannot open file " + missing + ".");
    QCOMPARE(m_fixture.modal->messages.first().caption, QStringLiteral("Ombri's Notepad v1.0"));
    QVERIFY(f.Memo->isEmpty());
    QCOMPARE(f.OpenDialog.fileName, missing);
    QCOMPARE(f.SaveDialog.fileName, QString()); // a later Save must not write anywhere unasked
}

void tst_MainForm::failedSaveKeepsTheTextModified()
{
    TMainForm &f = *m_fixture.form;
    m_fixture.load("keep me");
    f.Memo->setModified(true);
    f.SaveButton->setEnabled(true);
    f.StatusText->setText("Modified");
    // The parent folders do not exist, so the file cannot be created. As the name is already set,
    // no dialog comes up on the way.
    const QString bad = path("no/such/folder.txt");
    f.SaveDialog.fileName = bad;
    m_fixture.modal->answers << platform::Yes;
    f.New1->trigger(); // Yes, then the save fails: New ends there
    QCOMPARE(m_fixture.modal->errors(), QStringList{"Cannot create file " + bad + "."});
    QCOMPARE(f.Memo->bytes().toByteArray(), QByteArray("keep me"));
    QVERIFY(f.Memo->modified());
    // After a failed write the button and the indicator must still offer the save, so a named Save
    // may reset them only once the file is written.
    QVERIFY(f.SaveButton->isEnabled());
    QCOMPARE(f.statusText(), QStringLiteral("Modified"));
}

void tst_MainForm::reportAddsAFullStopByTheLastCharacter_data()
{
    // The rows fit one rule: a full stop is added when the last character's code is above that of
    // "." (46). A slash (47), digits, "?" (63) and letters get one; a space (32), an apostrophe
    // (39), a hyphen (45) and the full stop itself do not. An empty message stays empty.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found" << "File not found.";
    QTest::newRow("digit") << "I/O error 32" << "I/O error 32.";
    QTest::newRow("question mark") << "Really?" << "Really?.";
    QTest::newRow("slash") << "a/" << "a/.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("space") << "trailing " << "trailing ";
    QTest::newRow("apostrophe") << "'x' is not a valid integer value'" << "'x' is not a valid integer value'";
    QTest::newRow("hyphen") << "a-" << "a-";
    // The two UTF-8 bytes form one character, code 233, so the rule has to look at the character
    // as a non-negative value.
    QTest::newRow("above 127") << QString::fromUtf8("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9.");
    QTest::newRow("empty") << "" << "";
}

void tst_MainForm::reportAddsAFullStopByTheLastCharacter()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // guarded() must catch the error and turn it into a message; if it escaped, the checks below
    // would not be reached.
    platform::guarded([&] { throw core::Error(message); });
    QCOMPARE(m_fixture.modal->messages.size(), 1);
    QCOMPARE(m_fixture.modal->messages.first().text, shown);
    QCOMPARE(m_fixture.modal->messages.first().caption, QStringLiteral("Ombri's Notepad v1.0"));
    QCOMPARE(m_fixture.modal->messages.first().kind, platform::MessageKind::Error);
}

void tst_MainForm::closingAModifiedTextAsksFirst_data()
{
    QTest::addColumn<bool>("modified");
    // 0 means that no answer is queued, for the row where no question may come.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("questions");
    QTest::newRow("not modified closes at once") << false << 0 << true << 0;
    QTest::newRow("Cancel keeps running") << true << int(platform::Cancel) << false << 1;
    QTest::newRow("No closes") << true << int(platform::No) << true << 1;
    // The text has no name, so Yes leads to Save As, and cancelling that must also call off the
    // close.
    QTest::newRow("Yes, Save As cancelled keeps running") << true << int(platform::Yes) << false << 1;
}

void tst_MainForm::closingAModifiedTextAsksFirst()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    TMainForm &f = *m_fixture.form;
    // Shown first, because the form counts as closed when it is not visible, which would hold from
    // the start for a hidden one.
    f.show();
    m_fixture.load("text");
    f.Memo->setModified(modified);
    if (answer)
        m_fixture.modal->answers << answer;
    // Queued for every row, though only the Yes row gets as far as the file dialog.
    m_fixture.modal->cancelFile();
    f.close();
    QTEST(!f.isVisible(), "closed");
    QTEST(m_fixture.modal->questions(), "questions");
    if (m_fixture.modal->questions()) {
        // Closing has its own wording and caption: one question mark here, two when New or Open
        // asks.
        QCOMPARE(m_fixture.modal->messages.first().text, QStringLiteral("File modified. Save changes?"));
        QCOMPARE(m_fixture.modal->messages.first().caption, QStringLiteral("Ombri\"s Notepad Message"));
    }
    // No settings file may appear at this path, whether the form closed or stayed open.
    QVERIFY(!QFile::exists(path("o-ini.ini")));
}

void tst_MainForm::groupButtonsLatchWithAllUpAllowed_data()
{
    // The same codes are used for the state before and after the click. Clicking the button that
    // is down gives 0, which is what allowing all buttons up means.
    QTest::addColumn<int>("from"); // 0 both up, 1 open down, 2 new down
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("to");
    QTest::newRow("up, Open") << 0 << "open" << 1;
    QTest::newRow("up, New") << 0 << "new" << 2;
    QTest::newRow("Open down, Open") << 1 << "open" << 0;
    QTest::newRow("Open down, New") << 1 << "new" << 2;
    QTest::newRow("New down, Open") << 2 << "open" << 1;
    QTest::newRow("New down, New") << 2 << "new" << 0;
}

void tst_MainForm::groupButtonsLatchWithAllUpAllowed()
{
    QFETCH(int, from);
    QFETCH(QString, click);
    // The buttons are local objects with bar as their parent. Declared after it, they are
    // destroyed first and leave its child list, so bar does not try to delete them.
    QWidget bar;
    platform::SpeedButton open(&bar), fresh(&bar), other(&bar);
    open.setGroupIndex(1);
    fresh.setGroupIndex(1);
    other.setGroupIndex(2);
    // A latched button in a second group, there to show that a click in group 1 does not reach it.
    other.setLatched(true);
    open.setLatched(from == 1);
    fresh.setLatched(from == 2);
    QSignalSpy openClicks(&open, &platform::SpeedButton::click);
    QSignalSpy freshClicks(&fresh, &platform::SpeedButton::click);

    QTest::mouseClick(click == "open" ? &open : &fresh, Qt::LeftButton);

    QFETCH(int, to);
    QCOMPARE(open.isLatched(), to == 1);
    QCOMPARE(fresh.isLatched(), to == 2);
    QVERIFY(other.isLatched()); // another group is left alone
    // The clicks are summed because the row decides which button is hit; a second signal from the
    // button being lifted would make this 2.
    QCOMPARE(openClicks.size() + freshClicks.size(), 1); // every click runs its handler
    // If fresh is down at this point, this really changes its state, and the count must still not
    // move.
    fresh.setLatched(false); // setting the state runs nothing
    QCOMPARE(openClicks.size() + freshClicks.size(), 1);
}

// The moc include below belongs to the Q_OBJECT class defined in this source file; without it the
// class's meta-object would be missing at link time.
QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
