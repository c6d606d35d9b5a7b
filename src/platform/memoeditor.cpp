#include "memoeditor.h"

#include "core/error.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWheelEvent>

#include <algorithm>

namespace platform {

namespace {

// The keys the widget binds: those of the platform's plain edit control, and
// no others. Every other command of the widget (block selection, zoom,
// overtype, line and case commands, scrolling without the caret, paragraph
// and word-part moves, the menus' keys) is left without a key.
struct KeyBinding
{
    QsciCommand::Command command;
    int key;
    int alternateKey;
};
constexpr int Shift = Qt::SHIFT, Ctrl = Qt::CTRL;
constexpr KeyBinding editControlKeys[] = {
    {QsciCommand::CharLeft, Qt::Key_Left, 0},
    {QsciCommand::CharLeftExtend, Shift | Qt::Key_Left, 0},
    {QsciCommand::CharRight, Qt::Key_Right, 0},
    {QsciCommand::CharRightExtend, Shift | Qt::Key_Right, 0},
    {QsciCommand::LineUp, Qt::Key_Up, 0},
    {QsciCommand::LineUpExtend, Shift | Qt::Key_Up, 0},
    {QsciCommand::LineDown, Qt::Key_Down, 0},
    {QsciCommand::LineDownExtend, Shift | Qt::Key_Down, 0},
    {QsciCommand::WordLeft, Ctrl | Qt::Key_Left, 0},
    {QsciCommand::WordLeftExtend, Ctrl | Shift | Qt::Key_Left, 0},
    {QsciCommand::WordRight, Ctrl | Qt::Key_Right, 0},
    {QsciCommand::WordRightExtend, Ctrl | Shift | Qt::Key_Right, 0},
    // Home and End act on the row shown, and Home goes to its first column.
    {QsciCommand::HomeDisplay, Qt::Key_Home, 0},
    {QsciCommand::HomeDisplayExtend, Shift | Qt::Key_Home, 0},
    {QsciCommand::LineEndDisplay, Qt::Key_End, 0},
    {QsciCommand::LineEndDisplayExtend, Shift | Qt::Key_End, 0},
    {QsciCommand::DocumentStart, Ctrl | Qt::Key_Home, 0},
    {QsciCommand::DocumentStartExtend, Ctrl | Shift | Qt::Key_Home, 0},
    {QsciCommand::DocumentEnd, Ctrl | Qt::Key_End, 0},
    {QsciCommand::DocumentEndExtend, Ctrl | Shift | Qt::Key_End, 0},
    {QsciCommand::PageUp, Qt::Key_PageUp, 0},
    {QsciCommand::PageUpExtend, Shift | Qt::Key_PageUp, 0},
    {QsciCommand::PageDown, Qt::Key_PageDown, 0},
    {QsciCommand::PageDownExtend, Shift | Qt::Key_PageDown, 0},
    {QsciCommand::Delete, Qt::Key_Delete, 0},
    {QsciCommand::DeleteBack, Qt::Key_Backspace, Shift | Qt::Key_Backspace},
    {QsciCommand::DeleteWordLeft, Ctrl | Qt::Key_Backspace, 0},
    {QsciCommand::DeleteWordRight, Ctrl | Qt::Key_Delete, 0},
    {QsciCommand::Newline, Qt::Key_Return, Shift | Qt::Key_Return},
};

/** A navigation key: unbound, the scroll area underneath would scroll on it. */
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

/** Alt with a letter or digit: the key of a menu bar item, never text. */
bool isAccessKey(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    return (m & Qt::AltModifier) && !(m & Qt::ControlModifier)
        && ((e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) || (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9));
}

/**
 * A printable character with Ctrl, Alt or the Windows key held: a command
 * key, never text. Ctrl and Alt together stand for AltGr and type.
 */
bool isCommandCharacter(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool ctrl = m & Qt::ControlModifier, alt = m & Qt::AltModifier, meta = m & Qt::MetaModifier;
    if (!(ctrl || alt || meta) || (ctrl && alt && !meta))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

/** The toolkit hands a key event that a widget did not take to its parent. */
bool passedToParent(const QEvent *e)
{
    const QEvent::Type t = e->type();
    return t == QEvent::ShortcutOverride || t == QEvent::KeyPress || t == QEvent::KeyRelease;
}

/** The event without Ctrl and Alt, which would make a block or extra selection. */
QMouseEvent plainMouseEvent(const QMouseEvent *e)
{
    return QMouseEvent(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                       e->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
                       e->pointingDevice());
}

} // namespace

MemoEditor::MemoEditor(Memo &memo)
    : QsciScintilla(&memo)
    , m_memo(memo)
{
    setObjectName(QStringLiteral("MemoEditor"));

    // All keys off first: taking a key from one command would otherwise
    // also unbind it from the command given it since.
    QsciCommandSet *commands = standardCommands();
    for (QsciCommand *command : commands->commands()) {
        command->setKey(0);
        command->setAlternateKey(0);
    }
    for (const KeyBinding &binding : editControlKeys) {
        QsciCommand *command = commands->find(binding.command);
        command->setKey(binding.key);
        command->setAlternateKey(binding.alternateKey);
    }
    // One selection, never a block: the mouse's block modifier is taken off
    // the events below, and neither the key nor the mouse adds selections.
    SendScintilla(SCI_SETMULTIPLESELECTION, 0);
    SendScintilla(SCI_SETADDITIONALSELECTIONTYPING, 0);
    SendScintilla(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0);
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_NONE);
    // The text is always shown at the font's size.
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] {
        if (SendScintilla(SCI_GETZOOM) != 0)
            SendScintilla(SCI_SETZOOM, 0L);
    });
}

bool MemoEditor::deliver(QEvent *e)
{
    const bool handled = event(e);
    // Called directly, not through the toolkit: nothing is passed on from here.
    m_passedOn = nullptr;
    return handled;
}

bool MemoEditor::passesOn(const QEvent *e)
{
    if (!e || e != m_passedOn)
        return false;
    m_passedOn = nullptr;
    return true;
}

void MemoEditor::failed(const QEvent *e)
{
    if (e->type() != QEvent::Paint) // painting changes no text
        m_memo.recover(true);
    m_memo.reportEventFailure(e);
}

bool MemoEditor::event(QEvent *e)
{
    bool handled = true;
    try {
        handled = handleEvent(e);
    } catch (const core::Error &) {
        m_memo.reportEventFailure(e);
    } catch (...) {
        failed(e);
    }
    if (passedToParent(e))
        m_passedOn = handled && e->isAccepted() ? nullptr : e;
    return handled;
}

bool MemoEditor::handleEvent(QEvent *e)
{
    // The focus may rest on the menu bar (see focusOutEvent) when another
    // window is activated: the selection is hidden then too.
    if (e->type() == QEvent::WindowDeactivate)
        SendScintilla(SCI_HIDESELECTION, 1);
    else if (e->type() == QEvent::WindowActivate && hasFocus())
        SendScintilla(SCI_HIDESELECTION, 0L);
    if (e->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // NOTE: a menu's key is taken from the toolkit's shortcuts, which would
        // run the item before any key press is sent, and so before the
        // accessibility bridge (an application event filter) hears the key:
        // the press comes here, and runs the item.
        if (menuItemFor(ke)) {
            if (m_menuKeysComing.size() >= 64) // presses that never came
                m_menuKeysComing.pop_front();
            m_menuKeysComing.push_back(ke->keyCombination());
            ke->accept();
            return true;
        }
        if (isAccessKey(ke)) {
            ke->ignore(); // the menu bar opens that item
            return true;
        }
    } else if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Tab moves the focus, and this is the only control that takes it: the
        // focus stays here and nothing is typed.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab)
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            ke->accept();
            return true;
        }
        // A menu's key runs the item, once, and the editor does not act on it.
        if (QAction *item = menuItemFor(ke)) {
            ke->accept();
            const auto coming = std::find(m_menuKeysComing.begin(), m_menuKeysComing.end(), ke->keyCombination());
            if (coming != m_menuKeysComing.end()) {
                m_menuKeysComing.erase(coming);
                item->trigger();
            }
            return true;
        }
    }
    return QsciScintilla::event(e);
}

bool MemoEditor::viewportEvent(QEvent *e)
{
    // Painting, the mouse and drops come through here.
    try {
        return QsciScintilla::viewportEvent(e);
    } catch (const core::Error &) {
        m_memo.reportEventFailure(e);
    } catch (...) {
        failed(e);
    }
    return true;
}

QAction *MemoEditor::menuItemFor(const QKeyEvent *e) const
{
    const QKeySequence pressed(e->keyCombination());
    const auto item = std::find_if(m_menuItems.begin(), m_menuItems.end(),
                                   [&pressed](const QAction *a) { return a->shortcut() == pressed; });
    return item == m_menuItems.end() ? nullptr : *item;
}

void MemoEditor::keyPressEvent(QKeyEvent *e)
{
    emit m_memo.keyDown(e->key(), e->modifiers());
    // The edit control's own clipboard and undo keys, through the routes
    // that keep every character.
    const QKeyCombination key = e->keyCombination();
    if (key == QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete))
        m_memo.cut();
    else if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Insert))
        m_memo.copy();
    else if (key == QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert))
        m_memo.paste();
    else if (key == QKeyCombination(Qt::AltModifier, Qt::Key_Backspace))
        m_memo.undo();
    else if (isAccessKey(e))
        ; // no menu item has this letter: nothing is typed
    else if (isNavigationKey(e->key()) && !standardCommands()->boundTo((key.toCombined() & ~Qt::KeypadModifier)))
        ; // a navigation key the edit control does not know does nothing
    else if (isCommandCharacter(e))
        ; // nor does it type a character with Ctrl, Alt or the Windows key
    else {
        // What the key would insert: its text (control characters insert
        // nothing), or a line break.
        const QString text = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ? QStringLiteral("\r\n")
            : !e->text().isEmpty() && e->text().front() >= u' ' && e->text().front() != u'\x7f' ? e->text()
                                                                                                : QString();
        if (!text.isEmpty()) {
            const Memo::Admission admission = m_memo.admit(text);
            if (admission == Memo::Admission::Refused) {
                e->accept(); // a key that would grow the text past the capacity does nothing
                return;
            }
            if (admission == Memo::Admission::ConvertFirst)
                m_memo.change([&] { m_memo.convertToUtf8(); });
        }
        m_memo.change([&] { QsciScintilla::keyPressEvent(e); });
        keepOneStreamSelection();
        return;
    }
    e->accept();
}

void MemoEditor::keepOneStreamSelection()
{
    // What is shown selected is what Copy, Cut and typing act on.
    const bool block = SendScintilla(SCI_SELECTIONISRECTANGLE) != 0;
    if (!block && SendScintilla(SCI_GETSELECTIONS) <= 1 && SendScintilla(SCI_GETSELECTIONMODE) == SC_SEL_STREAM)
        return;
    const long anchor = block ? SendScintilla(SCI_GETRECTANGULARSELECTIONANCHOR) : SendScintilla(SCI_GETANCHOR);
    const long caret = block ? SendScintilla(SCI_GETRECTANGULARSELECTIONCARET) : SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_SETSEL, (unsigned long)anchor, caret);
}

void MemoEditor::mousePressEvent(QMouseEvent *e)
{
    // The X selection pasted by the middle button goes through the same
    // route as Paste, which keeps every character.
    if (e->button() == Qt::MiddleButton) {
        if (QApplication::clipboard()->supportsSelection()) {
            const QPoint at = e->position().toPoint();
            const long pos = SendScintilla(SCI_POSITIONFROMPOINT, (unsigned long)at.x(), long(at.y()));
            m_memo.pasteFrom(QClipboard::Selection, pos);
        }
        e->accept();
        return;
    }
    // A press in the selection starts a new one there, as anywhere else:
    // the plain edit control drags no text about.
    if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier))
        SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_GETCURRENTPOS));
    QMouseEvent plain = plainMouseEvent(e);
    QsciScintilla::mousePressEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void MemoEditor::mouseMoveEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    QsciScintilla::mouseMoveEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void MemoEditor::mouseReleaseEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    QsciScintilla::mouseReleaseEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
    // The context menu comes when the right button is let go, not pressed.
    if (e->button() == Qt::RightButton && m_popup && viewport()->rect().contains(e->position().toPoint())) {
        m_popup->popup(e->globalPosition().toPoint());
        e->accept();
    }
}

void MemoEditor::mouseDoubleClickEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    QsciScintilla::mouseDoubleClickEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void MemoEditor::wheelEvent(QWheelEvent *e)
{
    // Ctrl with the wheel zooms in the widget; the edit control ignores it.
    if (e->modifiers() & Qt::ControlModifier) {
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

void MemoEditor::dropEvent(QDropEvent *e)
{
    // A move within the text keeps its length; anything else adds the text.
    const bool moved = e->source() == this && e->dropAction() == Qt::MoveAction;
    if (!moved && e->mimeData()->hasText()) {
        const Memo::Admission admission = m_memo.admit(e->mimeData()->text());
        if (admission == Memo::Admission::Refused) {
            e->ignore();
            throw core::Error(QStringLiteral("Text exceeds memo capacity"));
        }
        // Text dropped from elsewhere may hold characters an 8-bit text cannot.
        // Converted, the text's bytes have moved: the drop point is found again.
        if (admission == Memo::Admission::ConvertFirst) {
            m_memo.change([&] { m_memo.convertToUtf8(); });
            QDragMoveEvent move(e->position().toPoint(), e->possibleActions(), e->mimeData(), e->buttons(),
                                e->modifiers());
            QsciScintilla::dragMoveEvent(&move);
        }
    }
    m_memo.change([&] { QsciScintilla::dropEvent(e); });
}

void MemoEditor::inputMethodEvent(QInputMethodEvent *e)
{
    const QString text = e->commitString();
    if (!text.isEmpty()) {
        const Memo::Admission admission = m_memo.admit(text);
        if (admission == Memo::Admission::Refused) {
            // The composition ends without its text: it would grow the text past the capacity.
            QInputMethodEvent refused(e->preeditString(), e->attributes());
            refused.setCommitString(QString(), e->replacementStart(), e->replacementLength());
            m_memo.change([&] { QsciScintilla::inputMethodEvent(&refused); });
            e->accept();
            return;
        }
        if (admission == Memo::Admission::ConvertFirst)
            m_memo.change([&] { m_memo.convertToUtf8(); });
    }
    m_memo.change([&] { QsciScintilla::inputMethodEvent(e); });
}

void MemoEditor::contextMenuEvent(QContextMenuEvent *e)
{
    // The mouse's comes at the button's release (mouseReleaseEvent); the
    // keyboard's (the Menu key, Shift+F10) at once.
    if (m_popup && e->reason() != QContextMenuEvent::Mouse)
        m_popup->popup(e->globalPos());
    e->accept();
}

void MemoEditor::focusInEvent(QFocusEvent *e)
{
    SendScintilla(SCI_HIDESELECTION, 0);
    QsciScintilla::focusInEvent(e);
}

void MemoEditor::focusOutEvent(QFocusEvent *e)
{
    // A menu opened over the editor (its context menu, the menu bar) leaves
    // the keyboard focus here, as the edit control's does: the selection and
    // the caret stay shown.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::MenuBarFocusReason) {
        e->accept();
        return;
    }
    QsciScintilla::focusOutEvent(e);
    SendScintilla(SCI_HIDESELECTION, 1);
}

void MemoEditor::paintEvent(QPaintEvent *e)
{
    // Through the Memo, so that what draws the Memo draws the text.
    m_painting = e;
    const auto done = qScopeGuard([this] { m_painting = nullptr; });
    m_memo.paintEvent(e);
}

} // namespace platform
