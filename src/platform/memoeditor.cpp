#include "memoeditor.h"

#include <QEvent>
#include <QScopeGuard>

namespace platform {

namespace {
/** Events that go where the keyboard focus is: to the widget, also when sent to the Memo itself. */
bool followsFocus(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}

/** The toolkit hands a key event that a widget did not take to its parent. */
bool passedToParent(const QEvent *e)
{
    const QEvent::Type t = e->type();
    return t == QEvent::ShortcutOverride || t == QEvent::KeyPress || t == QEvent::KeyRelease;
}
} // namespace

MemoEditor::MemoEditor(Memo &memo)
    : QsciScintilla(&memo)
    , m_memo(memo)
{
    setObjectName(QStringLiteral("MemoEditor"));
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

bool MemoEditor::event(QEvent *e)
{
    const bool handled = m_memo.editorEvent(e);
    if (passedToParent(e))
        m_passedOn = handled && e->isAccepted() ? nullptr : e;
    return handled;
}

bool MemoEditor::viewportEvent(QEvent *e)
{
    return m_memo.editorViewportEvent(e);
}

void MemoEditor::keyPressEvent(QKeyEvent *e)
{
    m_memo.editorKeyPressEvent(e);
}

void MemoEditor::mousePressEvent(QMouseEvent *e)
{
    m_memo.editorMousePressEvent(e);
}

void MemoEditor::mouseMoveEvent(QMouseEvent *e)
{
    m_memo.editorMouseMoveEvent(e);
}

void MemoEditor::mouseReleaseEvent(QMouseEvent *e)
{
    m_memo.editorMouseReleaseEvent(e);
}

void MemoEditor::mouseDoubleClickEvent(QMouseEvent *e)
{
    m_memo.editorMouseDoubleClickEvent(e);
}

void MemoEditor::wheelEvent(QWheelEvent *e)
{
    m_memo.editorWheelEvent(e);
}

void MemoEditor::dropEvent(QDropEvent *e)
{
    m_memo.editorDropEvent(e);
}

void MemoEditor::inputMethodEvent(QInputMethodEvent *e)
{
    m_memo.editorInputMethodEvent(e);
}

void MemoEditor::contextMenuEvent(QContextMenuEvent *e)
{
    m_memo.editorContextMenuEvent(e);
}

void MemoEditor::focusInEvent(QFocusEvent *e)
{
    m_memo.editorFocusInEvent(e);
}

void MemoEditor::focusOutEvent(QFocusEvent *e)
{
    m_memo.editorFocusOutEvent(e);
}

void MemoEditor::paintEvent(QPaintEvent *e)
{
    m_painting = e;
    const auto done = qScopeGuard([this] { m_painting = nullptr; });
    m_memo.paintEvent(e);
}

bool Memo::event(QEvent *e)
{
    if (followsFocus(e)) {
        // A key the widget did not take goes on past the Memo, as it went
        // past the widget before the Memo held it.
        if (m_editor->passesOn(e))
            return false;
        return m_editor->deliver(e);
    }
    try {
        return QWidget::event(e);
    } catch (...) {
        // The Memo's own events change no text.
        reportEventFailure(e);
    }
    return true;
}

void Memo::paintEvent(QPaintEvent *e)
{
    // Only the widget's own paints draw: the Memo's area behind it shows nothing.
    if (e == m_editor->m_painting)
        m_editor->QsciScintilla::paintEvent(e);
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return m_editor->inputMethodQuery(query);
}

} // namespace platform
