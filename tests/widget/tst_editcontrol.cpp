/*
 * Drives the editor of a live main form with real key, mouse, wheel and menu events and checks
 * what they do to its text, selection, scrolling, zoom, clipboard and font name. The form lives in
 * one fixture, which is set up before and torn down after each data row; the tests send events to
 * the form's memo and read its inner state back through a probe. Most tests load a short text
 * whose byte positions can be counted by hand and compare against those. The key tests share one
 * table of permitted bindings, which is checked against the widget's command set in both
 * directions and then used to pick the keys that must do nothing.
 */
#include "edit.h"
#include "platform/memo.h"
#include "os/settingsfile.h"
#include "formfixture.h"
#include "memotesting.h"
#include "scriptedmodal.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using platform::Memo;
using platform::MemoTesting;

namespace {

/**
 * Every key the editor widget may still bind, with the plain edit control's
 * behaviour it stands for. A command of the widget bound to any other key,
 * or any other key that changes the editor, fails the tests below.
 */
struct Allowed
{
    int key; // Qt key with its modifiers, as the widget's command set holds it
    int command; // a QsciCommand::Command, or the editor's own route, or the keypad's Enter
    const char *standsFor;
};
// Plain ints, so that combining them with a key gives the same kind of int that the table stores
// and the command set reports.
constexpr int Shift = Qt::SHIFT, Ctrl = Qt::CTRL, Alt = Qt::ALT;
// Negative, so that neither marker can equal a QsciCommand::Command value. An entry with a marker
// therefore also fails the allow-list test if the widget's command set binds its key.
constexpr int ownRoute = -1;
constexpr int keypadEnter = -2;
// An entry here is checked in one test and left out of the other: everyCommandKeyIsInTheAllowList
// compares its command, while everyOtherKeyLeavesTheEditorAsItWas skips its key altogether. Each
// key with its modifiers should stand here once, because the lookup stops at the first match.
const Allowed allowList[] = {
    {Qt::Key_Left, QsciCommand::CharLeft, "caret one character left"},
    {Shift | Qt::Key_Left, QsciCommand::CharLeftExtend, "selection one character left"},
    {Qt::Key_Right, QsciCommand::CharRight, "caret one character right"},
    {Shift | Qt::Key_Right, QsciCommand::CharRightExtend, "selection one character right"},
    {Qt::Key_Up, QsciCommand::LineUp, "caret one row up"},
    {Shift | Qt::Key_Up, QsciCommand::LineUpExtend, "selection one row up"},
    {Qt::Key_Down, QsciCommand::LineDown, "caret one row down"},
    {Shift | Qt::Key_Down, QsciCommand::LineDownExtend, "selection one row down"},
    {Ctrl | Qt::Key_Left, QsciCommand::WordLeft, "caret to the previous word's start"},
    {Ctrl | Shift | Qt::Key_Left, QsciCommand::WordLeftExtend, "selection to the previous word's start"},
    {Ctrl | Qt::Key_Right, QsciCommand::WordRight, "caret to the next word's start"},
    {Ctrl | Shift | Qt::Key_Right, QsciCommand::WordRightExtend, "selection to the next word's start"},
    {Qt::Key_Home, QsciCommand::HomeDisplay, "caret to the first column of the row shown"},
    {Shift | Qt::Key_Home, QsciCommand::HomeDisplayExtend, "selection to the first column of the row shown"},
    {Qt::Key_End, QsciCommand::LineEndDisplay, "caret to the end of the row shown"},
    {Shift | Qt::Key_End, QsciCommand::LineEndDisplayExtend, "selection to the end of the row shown"},
    {Ctrl | Qt::Key_Home, QsciCommand::DocumentStart, "caret to the text's start"},
    {Ctrl | Shift | Qt::Key_Home, QsciCommand::DocumentStartExtend, "selection to the text's start"},
    {Ctrl | Qt::Key_End, QsciCommand::DocumentEnd, "caret to the text's end"},
    {Ctrl | Shift | Qt::Key_End, QsciCommand::DocumentEndExtend, "selection to the text's end"},
    {Qt::Key_PageUp, QsciCommand::PageUp, "caret one page up"},
    {Shift | Qt::Key_PageUp, QsciCommand::PageUpExtend, "selection one page up"},
    {Qt::Key_PageDown, QsciCommand::PageDown, "caret one page down"},
    {Shift | Qt::Key_PageDown, QsciCommand::PageDownExtend, "selection one page down"},
    {Qt::Key_Delete, QsciCommand::Delete, "delete the selection or the next character"},
    {Qt::Key_Backspace, QsciCommand::DeleteBack, "delete the selection or the previous character"},
    {Shift | Qt::Key_Backspace, QsciCommand::DeleteBack, "Backspace with Shift held"},
    {Ctrl | Qt::Key_Backspace, QsciCommand::DeleteWordLeft, "delete to the previous word's start"},
    {Ctrl | Qt::Key_Delete, QsciCommand::DeleteWordRight, "delete to the next word's start"},
    {Qt::Key_Return, QsciCommand::Newline, "Enter starts a new line"},
    {Shift | Qt::Key_Return, QsciCommand::Newline, "Enter with Shift held"},
    // The widget's key map gives the keypad's Enter the binding of Enter.
    {Qt::Key_Enter, keypadEnter, "the keypad's Enter starts a new line"},
    {Shift | Qt::Key_Enter, keypadEnter, "the keypad's Enter with Shift held"},
    {Shift | Qt::Key_Delete, ownRoute, "cut (the edit control's own key)"},
    {Ctrl | Qt::Key_Insert, ownRoute, "copy (the edit control's own key)"},
    {Shift | Qt::Key_Insert, ownRoute, "paste (the edit control's own key)"},
    {Alt | Qt::Key_Backspace, ownRoute, "undo (the edit control's own key)"},
};

// The match is exact, modifiers included: Ctrl+Left is found, Ctrl+Alt+Left gives null. The
// pointer refers to the static table and stays valid.
const Allowed *allowed(int key)
{
    for (const Allowed &a : allowList) {
        if (a.key == key)
            return &a;
    }
    return nullptr;
}

QString keyName(int key)
{
    return QKeySequence(key).toString();
}

/** The text X11 gives a key press: Ctrl makes a letter a control character. */
QString x11Text(int key, Qt::KeyboardModifiers m)
{
    // Named keys such as Return have Qt codes far above 0x7e, so they are dealt with here. Those
    // without a text of their own, such as the arrows, give an empty string.
    if (key < 0x20 || key > 0x7e)
        return key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
            : key == Qt::Key_Backspace                      ? QStringLiteral("\b")
            : key == Qt::Key_Escape                         ? QStringLiteral("\x1b")
            : key == Qt::Key_Tab                            ? QStringLiteral("\t")
                                                            : QString();
    QChar c(key);
    if (c.isLetter()) {
        // Ctrl is tested before Shift, so Ctrl+Shift+A gives the same text as Ctrl+A: 0x41 - 0x40
        // = 0x01. The subtraction relies on letters arriving as capitals, as Qt's key codes have
        // them.
        if (m & Qt::ControlModifier)
            return QString(QChar(key - 0x40));
        return (m & Qt::ShiftModifier) ? QString(c) : QString(c.toLower());
    }
    return QString(c);
}

// Each line is 40 * 5 = 200 bytes of words, 3 digits and CR LF, 205 bytes in all, so line n starts
// at position n * 205. The key test computes its selection from this, so a change of the line's
// length must be made there too.
QByteArray longText()
{
    QByteArray text;
    for (int line = 0; line < 200; ++line)
        text += QByteArray("word ").repeated(40) + QByteArray::number(line).rightJustified(3, '0') + "\r\n";
    return text;
}

} // namespace

// Qt Test calls init and cleanup around every data row and not just around every function, so no
// row sees the text, selection or form that an earlier row left.
class tst_EditControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blockSelectionKeysSelectNoBlock_data();
    void blockSelectionKeysSelectNoBlock();
    void blockAndExtraSelectionGesturesSelectAStream_data();
    void blockAndExtraSelectionGesturesSelectAStream();
    void noGestureZooms_data();
    void noGestureZooms();
    void homeAndEndActOnTheRowShown_data();
    void homeAndEndActOnTheRowShown();
    void selectionStaysShownWhileAMenuIsOpen();
    void dragInTheSelectionSelectsAndMovesNoText();
    void contextMenuComesWhenTheRightButtonIsLetGo();

    void everyCommandKeyIsInTheAllowList();
    void everyOtherKeyLeavesTheEditorAsItWas();

    void fontNameIsCutTo31CharactersWhereverItIsSet_data();
    void fontNameIsCutTo31CharactersWhereverItIsSet();

private:
    QByteArray text() const { return memo()->bytes().toByteArray(); }
    // Looked up on each call and not kept, because the font name test replaces the form and the
    // old memo goes with it.
    Memo *memo() const { return m_fixture.form->Memo; }
    MemoTesting probe() const { return MemoTesting(memo()); }
    QPoint pointOf(long position) const;
    /** The selection is drawn: a blank selected cell is not the background colour. */
    bool selectionShown(long blankPosition);

    FormFixture m_fixture;
};

// The window has to be shown because the tests click at points, compare row positions and look at
// drawn pixels. The clipboard outlives a form, so it is emptied here lest text copied in one row
// satisfy a check in a later one.
void tst_EditControl::init()
{
    m_fixture.setUp(FormFixture::Window::Shown);
    memo()->setFocus();
    QApplication::clipboard()->clear();
}

void tst_EditControl::cleanup()
{
    m_fixture.tearDown();
}

// Gives a point just inside the left edge of the character's cell and halfway down its row, so
// that a click there lands on this position and not on the next one or on a neighbouring row.
QPoint tst_EditControl::pointOf(long position) const
{
    const QPoint at = probe().pointOf(position);
    return {at.x() + 1, at.y() + probe().rowHeight() / 2};
}

// Looks at one pixel, three to the right of the cell's left edge, and takes any colour but white
// as selection. The position must hold a blank, since a glyph's own pixels could be taken for the
// highlight.
bool tst_EditControl::selectionShown(long blankPosition)
{
    probe().viewport()->repaint();
    const QImage shot = probe().viewport()->grab().toImage();
    const QPoint at = pointOf(blankPosition) + QPoint(2, 0);
    return shot.pixelColor(at) != QColor(Qt::white);
}

// ------------------------------------------------------------- block selection

void tst_EditControl::blockSelectionKeysSelectNoBlock_data()
{
    // keys are pressed in order; anchor and caret are the positions expected afterwards. Equal
    // values mean that nothing may be selected.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");

    // abcdef / abijkl / abopqr, the caret after "ab" (position 2); a row is 8 bytes with CR LF.
    // Each row starts with "ab", so that the caret keeps its column in a proportional font.
    QTest::newRow("Alt+Shift+Down twice, Alt+Shift+Right twice")
        << QList<int>{Alt | Shift | Qt::Key_Down, Alt | Shift | Qt::Key_Down, Alt | Shift | Qt::Key_Right,
                      Alt | Shift | Qt::Key_Right}
        << 2 << 2;
    // The caret stays at 2 through all six keys, so each of them must do nothing when pressed with
    // Alt and Shift.
    QTest::newRow("Alt+Shift+Up, Left, Home, End, PageUp, PageDown")
        << QList<int>{Alt | Shift | Qt::Key_Up,   Alt | Shift | Qt::Key_Left,   Alt | Shift | Qt::Key_Home,
                      Alt | Shift | Qt::Key_End,  Alt | Shift | Qt::Key_PageUp, Alt | Shift | Qt::Key_PageDown}
        << 2 << 2;
    // Two rows down is 2 + 8 + 8 = 18, and two characters right makes 20.
    QTest::newRow("Shift+Down twice, Shift+Right twice: a stream")
        << QList<int>{Shift | Qt::Key_Down, Shift | Qt::Key_Down, Shift | Qt::Key_Right, Shift | Qt::Key_Right}
        << 2 << 20;
    // Shift+Down reaches 2 + 8 = 10. The Alt+Shift key after it must neither move the caret nor
    // turn the selection into a block.
    QTest::newRow("Shift+Down, then Alt+Shift+Right: the stream stays")
        << QList<int>{Shift | Qt::Key_Down, Alt | Shift | Qt::Key_Right} << 2 << 10;
}

void tst_EditControl::blockSelectionKeysSelectNoBlock()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, anchor);
    QFETCH(int, caret);

    const QByteArray before("abcdef\r\nabijkl\r\nabopqr");
    m_fixture.load(before);
    probe().moveCaret(2);
    // Each int holds a key and its modifiers; the mask splits it into the two arguments that
    // keyClick takes.
    for (int key : keys)
        QTest::keyClick(memo(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(probe().rectangularSelection(), false);
    QCOMPARE(probe().selectionRanges(), 1);
    QCOMPARE(long(probe().anchorPosition()), long(anchor));
    QCOMPARE(long(probe().caretPosition()), long(caret));

    // Copy and Cut act on exactly the text shown selected.
    const int start = qMin(anchor, caret), end = qMax(anchor, caret);
    // A known text on the clipboard shows whether Copy left it alone. With an empty selection it
    // must still be there after Ctrl+C; with one it must be replaced.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             start == end ? QStringLiteral("before") : QString::fromUtf8(before.mid(start, end - start)));
    // Removing zero bytes leaves the expected text whole, so this line also covers Cut without a
    // selection. For the stream from 2 to 20, what remains is "abqr".
    QTest::keyClick(memo(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(text(), QByteArray(before).remove(start, end - start));
}

void tst_EditControl::blockAndExtraSelectionGesturesSelectAStream_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("twice"); // a second drag after the first, as to add a selection
    // Where the selection must begin; each row expects it to end at 20.
    QTest::addColumn<int>("start");

    QTest::newRow("Alt+drag") << Qt::KeyboardModifiers(Qt::AltModifier) << false << 2;
    QTest::newRow("Ctrl+drag") << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 2;
    // Shift extends from the caret, at the text's start.
    QTest::newRow("Alt+Shift+drag") << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << false << 0;
    // The first drag leaves a selection behind, which the second must replace and not add to.
    QTest::newRow("Ctrl+drag after a drag") << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 2;
    QTest::newRow("Ctrl+Alt+drag after a drag") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
                                                << true << 2;
}

// Each gesture is one that could make a block or a second selection. The test wants a single
// stream range instead, and then cuts it to see that the clipboard and the remaining text agree
// with that range.
void tst_EditControl::blockAndExtraSelectionGesturesSelectAStream()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, twice);
    QFETCH(int, start);

    const QByteArray before("abcdef\r\nghijkl\r\nmnopqr");
    m_fixture.load(before);
    QWidget *view = probe().viewport();
    // Sends a press, a single move and a release straight to the viewport, with the same modifiers
    // on all three, so the editor sees them held for the whole gesture.
    auto drag = [&](long from, long to, Qt::KeyboardModifiers m) {
        const QPoint a = pointOf(from), b = pointOf(to);
        QMouseEvent press(QEvent::MouseButtonPress, a, view->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, m);
        QApplication::sendEvent(view, &press);
        // A move names no button as its cause but reports the left one as held; without that it
        // would be a plain hover and no drag.
        QMouseEvent move(QEvent::MouseMove, b, view->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, m);
        QApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, b, view->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, m);
        QApplication::sendEvent(view, &release);
    };
    // Selects the "a" without modifiers, so that there is a selection to which the next drag could
    // add.
    if (twice)
        drag(0, 1, Qt::NoModifier);
    drag(2, 20, modifiers); // from after "ab" to after "mnop"

    QCOMPARE(probe().rectangularSelection(), false);
    QCOMPARE(probe().selectionRanges(), 1);
    QCOMPARE(long(probe().selectionStart()), long(start));
    QCOMPARE(long(probe().selectionEnd()), 20L);
    QTest::keyClick(memo(), Qt::Key_X, Qt::ControlModifier);
    // For a start of 2 the cut takes 18 bytes, CR LF pairs included, and leaves "abqr"; for a
    // start of 0 it takes 20 and leaves "qr".
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(before.mid(start, 20 - start)));
    QCOMPARE(text(), QByteArray(before).remove(start, 20 - start));
}

// A press inside a selection could begin a drag and drop of the selected text. The press at 8 lies
// within "bravo", so a text drag would show as changed text, while the wanted result is a fresh
// selection from 8 to 17.
void tst_EditControl::dragInTheSelectionSelectsAndMovesNoText()
{
    const QByteArray before("alpha bravo charlie");
    m_fixture.load(before);
    probe().setSelection(6, 11); // "bravo"
    QWidget *view = probe().viewport();
    const QPoint a = pointOf(8), b = pointOf(17);
    QMouseEvent press(QEvent::MouseButtonPress, a, view->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    // Small steps imitate a real hand movement. The last step may end up to three pixels short of
    // the target, so the release is sent at the target point itself.
    for (int x = a.x(); x <= b.x(); x += 4) { // past the toolkit's drag distance
        const QPoint at(x, a.y());
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, b, view->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    // Lets anything the release has queued run before the text is compared.
    QCoreApplication::processEvents();
    QCOMPARE(text(), before);
    QCOMPARE(long(probe().selectionStart()), 8L); // a new selection from the press
    QCOMPARE(long(probe().selectionEnd()), 17L);
}

void tst_EditControl::contextMenuComesWhenTheRightButtonIsLetGo()
{
    m_fixture.load("some text");
    QWidget *view = probe().viewport();
    QMenu *popup = m_fixture.form->MemoPopup;
    const QPoint at = pointOf(2);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    // What the platform sends with the press on X.
    QContextMenuEvent onPress(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &onPress);
    // The queued events are handled first, so a menu that opened with a delay would be caught by
    // the check below.
    QCoreApplication::processEvents();
    QVERIFY(!popup->isVisible());
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
    QTRY_VERIFY(popup->isVisible());
    // The menu has to be closed here, or the later check for the keyboard's menu would find this
    // one still open.
    popup->close();
    // From the keyboard it comes at once.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &key);
    QTRY_VERIFY(popup->isVisible());
    popup->close();
}

// ----------------------------------------------------------------------- zoom

enum class Gesture { WheelUp, WheelDown, Key, Message };

void tst_EditControl::noGestureZooms_data()
{
    QTest::addColumn<Gesture>("gesture");
    // Read only by the rows with Gesture::Key; the others put 0 here.
    QTest::addColumn<int>("key");

    QTest::newRow("Ctrl+wheel up") << Gesture::WheelUp << 0;
    QTest::newRow("Ctrl+wheel down") << Gesture::WheelDown << 0;
    QTest::newRow("Ctrl+keypad plus") << Gesture::Key << int(Ctrl | Qt::KeypadModifier | Qt::Key_Plus);
    QTest::newRow("Ctrl+keypad minus") << Gesture::Key << int(Ctrl | Qt::KeypadModifier | Qt::Key_Minus);
    QTest::newRow("Ctrl+keypad divide") << Gesture::Key << int(Ctrl | Qt::KeypadModifier | Qt::Key_Slash);
    QTest::newRow("Ctrl+plus") << Gesture::Key << int(Ctrl | Qt::Key_Plus);
    QTest::newRow("Ctrl+Shift+equal") << Gesture::Key << int(Ctrl | Shift | Qt::Key_Equal);
    QTest::newRow("Ctrl+minus") << Gesture::Key << int(Ctrl | Qt::Key_Minus);
    QTest::newRow("the widget's zoom message") << Gesture::Message << 0;
}

// Repeats a gesture three times and then compares zoom level, row height, font size and text with
// what they were. Row height is measured too because it shows a change of size on screen whatever
// the zoom level reports.
void tst_EditControl::noGestureZooms()
{
    QFETCH(Gesture, gesture);
    QFETCH(int, key);

    m_fixture.load("one\r\ntwo\r\nthree");
    // Has to be taken before the gestures, since a zoom would change it.
    const long height = probe().rowHeight();
    const QPoint at(10, 10);
    for (int i = 0; i < 3; ++i) {
        switch (gesture) {
        case Gesture::WheelUp:
        case Gesture::WheelDown: {
            // One wheel notch is 120 in Qt's units of an eighth of a degree, which is 15 degrees.
            const int delta = gesture == Gesture::WheelUp ? 120 : -120;
            QWheelEvent wheel(at, probe().viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(probe().viewport(), &wheel);
            break;
        }
        case Gesture::Key:
            // The keypad flag is part of the modifier mask, so it reaches the editor, and keypad
            // plus is told apart from the plus of the main block.
            QTest::keyClick(memo(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
            break;
        case Gesture::Message:
            probe().zoomInByMessage();
            break;
        }
    }
    QCOMPARE(probe().zoom(), 0);
    QCOMPARE(long(probe().rowHeight()), height);
    QCOMPARE(memo()->fontSize(), 11);
    // Also catches a key that did not zoom but typed its character.
    QCOMPARE(text(), QByteArray("one\r\ntwo\r\nthree"));
}

// ------------------------------------------------------------------ Home, End

void tst_EditControl::homeAndEndActOnTheRowShown_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("wrap");
    // Names and not positions, since where a row breaks depends on the font and the width; the
    // test works out the numbers once the text is laid out.
    QTest::addColumn<QString>("expected"); // rowStart, rowEnd, textStart, textEnd

    QTest::newRow("Home, wrapped") << int(Qt::Key_Home) << true << QStringLiteral("rowStart");
    QTest::newRow("End, wrapped") << int(Qt::Key_End) << true << QStringLiteral("rowEnd");
    QTest::newRow("Shift+Home, wrapped") << int(Shift | Qt::Key_Home) << true << QStringLiteral("rowStart");
    QTest::newRow("Shift+End, wrapped") << int(Shift | Qt::Key_End) << true << QStringLiteral("rowEnd");
    QTest::newRow("Ctrl+Home, wrapped") << int(Ctrl | Qt::Key_Home) << true << QStringLiteral("textStart");
    QTest::newRow("Ctrl+End, wrapped") << int(Ctrl | Qt::Key_End) << true << QStringLiteral("textEnd");
    QTest::newRow("Home, not wrapped") << int(Qt::Key_Home) << false << QStringLiteral("rowStart");
    QTest::newRow("End, not wrapped") << int(Qt::Key_End) << false << QStringLiteral("rowEnd");
    QTest::newRow("Ctrl+Shift+End, not wrapped") << int(Ctrl | Shift | Qt::Key_End) << false
                                                 << QStringLiteral("textEnd");
}

void tst_EditControl::homeAndEndActOnTheRowShown()
{
    QFETCH(int, key);
    QFETCH(bool, wrap);
    QFETCH(QString, expected);

    // Blanks before the text: Home goes to the first column, not past them.
    QByteArray line = "    " + QByteArray("blank words to wrap ").repeated(30);
    m_fixture.load("first\r\n" + line + "\r\nlast");
    // The form starts with word wrap on, so one click turns it off.
    if (!wrap)
        m_fixture.form->WordWrapClick(m_fixture.form->WordWrap);
    // A narrow, fixed width makes the long line of 604 bytes fill at least three rows when
    // wrapped, which the check on rowEnd further down makes sure of.
    m_fixture.form->resize(330, 400);
    QCoreApplication::processEvents();
    memo()->rowCount(); // every row laid out at this width
    // "first" and its CR LF take 7 bytes. The line is 4 + 30 * 20 = 604 bytes long, so it ends at
    // 611.
    const long lineStart = 7;
    const long lineEnd = lineStart + line.size();
    // A caret on the second row of the long line (the whole line when not wrapped).
    long rowStart = lineStart, rowEnd = lineEnd;
    // Without wrapping the caret stands at 9, among the four leading blanks. Home must go to 7; a
    // Home that stops at the first word would go to 11.
    long caret = lineStart + 2;
    // Finds the second row by its height on screen: rowStart is the first position drawn there and
    // rowEnd the last one. The position after rowEnd already belongs to the third row, so End must
    // stop before it.
    if (wrap) {
        const long rowY = probe().pointOf(lineStart).y() + probe().rowHeight();
        rowStart = lineStart;
        while (probe().pointOf(rowStart).y() < rowY)
            ++rowStart;
        rowEnd = rowStart;
        while (rowEnd < lineEnd && probe().pointOf(rowEnd + 1).y() == rowY)
            ++rowEnd;
        QVERIFY(rowEnd < lineEnd); // the line has a third row
        // Some way into the row, so that Home and End both have to move the caret.
        caret = rowStart + 5;
    }
    probe().moveCaret(caret);
    QTest::keyClick(memo(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));

    const long want = expected == u"rowStart" ? rowStart
        : expected == u"rowEnd"               ? rowEnd
        : expected == u"textStart"            ? 0
                                              : long(text().size());
    QCOMPARE(long(probe().caretPosition()), want);
    // With Shift the anchor stays where the caret was before the key; without it the anchor moves
    // along and nothing is selected.
    QCOMPARE(long(probe().anchorPosition()), (key & Shift) ? caret : want);
    if (expected.startsWith(u"row")) // still on that row
        QCOMPARE(probe().pointOf(want).y(), probe().pointOf(caret).y());
}

// ------------------------------------------------------------- focus, menus

void tst_EditControl::selectionStaysShownWhileAMenuIsOpen()
{
    // Ten blanks lie between the letters, at positions 1 to 10. Selecting 1 to 11 covers just
    // these, and position 5 is well inside, where no glyph can disturb the colour that is sampled.
    m_fixture.load("a          b");
    probe().setSelection(1, 11); // the blanks
    QVERIFY(selectionShown(5));

    // The context menu.
    m_fixture.form->MemoPopup->popup(memo()->mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(m_fixture.form->MemoPopup->isVisible());
    // The memo passes its focus on to a proxy, so the proxy is the widget to compare with.
    QCOMPARE(QApplication::focusWidget(), memo()->focusProxy());
    QVERIFY(selectionShown(5));
    m_fixture.form->MemoPopup->close();

    // A menu of the menu bar, opened with its key; Esc closes it and leaves
    // the menu bar, a second Esc gives the keys back to the editor.
    QTest::keyClick(memo(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(m_fixture.form->Edit1->isVisible());
    QVERIFY(selectionShown(5));
    QTest::keyClick(m_fixture.form->Edit1, Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture.form->Edit1->isVisible());
    QVERIFY(selectionShown(5));
    // If closing the menu has already given the focus back, a second Esc is left out, as it would
    // go to the editor itself.
    if (QApplication::focusWidget() != memo()->focusProxy())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), memo()->focusProxy());
    QVERIFY(selectionShown(5));

    // Another window takes the focus: hidden; back: shown.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Window activation is asynchronous, so the test waits for it before it looks at the
    // selection; otherwise it could sample the state from before the change.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!selectionShown(5));
    QApplication::setActiveWindow(m_fixture.form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_fixture.form.get()));
    QTRY_VERIFY(selectionShown(5));
}

// ------------------------------------------------------------ key bindings

void tst_EditControl::everyCommandKeyIsInTheAllowList()
{
    // The first pass goes from the widget to the table: each command's main and alternate key must
    // stand there with that same command. Mismatches are gathered, so one run names them all.
    QsciCommandSet *commands = probe().keyMap();
    QStringList outside;
    for (QsciCommand *command : commands->commands()) {
        for (int key : {command->key(), command->alternateKey()}) {
            // Zero means that no key is assigned in this slot.
            if (key == 0)
                continue;
            const Allowed *a = allowed(key);
            if (!a || a->command != command->command())
                outside << QStringLiteral("%1: %2").arg(keyName(key), command->description());
        }
    }
    QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("bound outside the allow-list: ") + outside.join(u"; ")));

    // And the list holds no binding that is not there.
    for (const Allowed &a : allowList) {
        // These keys have no entry in the command set that could be looked up, so there is nothing
        // to compare.
        if (a.command == ownRoute || a.command == keypadEnter)
            continue;
        QsciCommand *bound = commands->boundTo(a.key);
        // A key that is not bound at all fails here just as one bound to another command does. The
        // message gives the key, a space and what it stands for.
        QVERIFY2(bound && bound->command() == a.command, qPrintable(keyName(a.key) + QLatin1Char(32) + QLatin1String(a.standsFor)));
    }
}

void tst_EditControl::everyOtherKeyLeavesTheEditorAsItWas()
{
    // Every key the widget's key map can name, with every set of modifiers,
    // sent straight to the editor (past the menus): a key outside the
    // allow-list and not typing a character must change nothing.
    m_fixture.form->WordWrapClick(m_fixture.form->WordWrap); // sideways scrolling can be seen too
    const QByteArray content = longText();
    m_fixture.load(content);
    QList<int> keys{Qt::Key_Down,   Qt::Key_Up,      Qt::Key_Left,    Qt::Key_Right, Qt::Key_Home,
                    Qt::Key_End,    Qt::Key_PageUp,  Qt::Key_PageDown, Qt::Key_Delete, Qt::Key_Insert,
                    Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Return,
                    Qt::Key_Enter,  Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Menu};
    for (int k = 0x20; k <= 0x7e; ++k) {
        if (k < 0x61 || k > 0x7a) // Qt names letters by their capitals
            keys << k;
    }
    const Qt::KeyboardModifier mods[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                         Qt::MetaModifier};
    const long anchor = 100 * 205 + 50, caret = 100 * 205 + 60; // lines of 205 bytes
    QStringList changed;
    for (int key : keys) {
        // Each of the four bits stands for one modifier in mods, so the 16 values cover every
        // combination: 5, for instance, is bits 0 and 2, Shift with Alt. With 88 keys this makes
        // 1408 combinations before any are skipped.
        for (int set = 0; set < 16; ++set) {
            Qt::KeyboardModifiers m;
            for (int bit = 0; bit < 4; ++bit) {
                if (set & (1 << bit))
                    m |= mods[bit];
            }
            const int combined = key | int(m);
            if (allowed(combined))
                continue;
            const QString typed = x11Text(key, m);
            const bool ctrl = m & Qt::ControlModifier, alt = m & Qt::AltModifier, meta = m & Qt::MetaModifier;
            // Ctrl and Alt together count as typing because AltGr can arrive that way. This
            // matters only for digits, signs and the space: a letter with Ctrl has a control
            // character as its text, which is not printable, so it is still tested.
            if (!typed.isEmpty() && typed.at(0).isPrint() && ((!ctrl && !alt && !meta) || (ctrl && alt && !meta)))
                continue; // typing a character
            if (key == Qt::Key_Backtab && !(m & Qt::ShiftModifier))
                continue; // only ever comes with Shift

            // The state is set anew for every key, so one key's effect is not blamed on the next.
            // Scrolling comes after the selection, so that any scrolling that placing the caret
            // brings cannot undo it.
            probe().setSelection(anchor, caret);
            probe().setFirstVisibleRow(95);
            // Not zero, so that a scroll to the left can be noticed as well as one to the right.
            probe().setHorizontalOffset(200);
            QApplication::clipboard()->setText(QStringLiteral("clip"));
            // Cleared last, so that even an edit which keeps the length the same shows through the
            // flag.
            memo()->setModified(false);

            // Straight to the editor's own handling, as a key the menus did not take.
            QKeyEvent press(QEvent::KeyPress, key, m, typed);
            // event() is public in QObject but protected in QWidget. The cast makes the call
            // possible, and as the function is virtual the memo's own handling still runs.
            static_cast<QObject *>(memo())->event(&press);
            QKeyEvent release(QEvent::KeyRelease, key, m, typed);
            static_cast<QObject *>(memo())->event(&release);

            const bool same = memo()->byteLength() == content.size() && !memo()->modified()
                && probe().anchorPosition() == anchor && probe().caretPosition() == caret
                && probe().selectionRanges() == 1 && !probe().rectangularSelection()
                && probe().firstVisibleRow() == 95 && probe().horizontalOffset() == 200
                && probe().zoom() == 0 && !probe().overtype()
                && QApplication::clipboard()->text() == QStringLiteral("clip");
            // Restores the text, so that the positions used for the next key are right again, and
            // goes on, so that the final message lists every key that acts.
            if (!same) {
                changed << keyName(combined);
                m_fixture.load(content);
            }
        }
    }
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("keys outside the allow-list that act: ") + changed.join(u", ")));
}

// -------------------------------------------------------------- font name

void tst_EditControl::fontNameIsCutTo31CharactersWhereverItIsSet_data()
{
    QTest::addColumn<bool>("byDialog");

    QTest::newRow("Font dialog") << true;
    QTest::newRow("settings file") << false;
}

void tst_EditControl::fontNameIsCutTo31CharactersWhereverItIsSet()
{
    QFETCH(bool, byDialog);

    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"); // 40 characters
    // The first 31 of the 40 characters: the 26 capitals and "abcde".
    const QString kept = name.left(31);
    if (byDialog) {
        // Stands in for the user's choice in the font dialog, returning true as if it was
        // accepted. It has to be queued before Font1Click, which asks for the answer; name is
        // captured by reference and outlives that call.
        m_fixture.modal->fontAnswers.append([&name](QFont &f) {
            f.setFamily(name);
            return true;
        });
        m_fixture.form->Font1Click(m_fixture.form->Font1);
    } else {
        // The font name is the first line of the file. The file has to be complete and closed
        // before the new form is built, since that form takes its font from it.
        QFile settings(QDir::current().filePath(QStringLiteral("o-ini.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(name.toLatin1() + "\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n");
        settings.close();
        m_fixture.form = std::make_unique<TMainForm>();
    }
    QCOMPARE(memo()->fontName(), kept);

    // Exit writes the name the next start finds again.
    m_fixture.form->Exit1Click(m_fixture.form->Exit1);
    QFile written(QDir::current().filePath(QStringLiteral("o-ini.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the line read still has its CR LF. Checking
    // the raw bytes shows that the name was written already cut and not merely shortened on
    // reading.
    QCOMPARE(written.readLine(), kept.toLatin1() + "\r\n");
    // A second start from the written file must give the same 31 characters, so the cut is stable
    // and loses nothing more.
    m_fixture.form = std::make_unique<TMainForm>();
    QCOMPARE(memo()->fontName(), kept);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_EditControl)
#include "tst_editcontrol.moc"
