#pragma once

// The widget under Memo. Private to the platform layer: memo.cpp,
// memoaccessible.cpp and the one test seam of the widget's key bindings
// include it; everything else knows Memo only, and never the widget's headers.

#include "memo.h"

#include <Qsci/qsciscintilla.h>

namespace platform {

/**
 * The editor widget a Memo holds and fills itself with. It has the keyboard
 * focus for the Memo and is what assistive technologies read
 * (MemoAccessible). Each of its event handlers hands the event to the Memo,
 * which applies the edit control's rules around the widget's own handling.
 */
class MemoEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit MemoEditor(Memo &memo);

    Memo *memo() const { return &m_memo; }

    /**
     * Handles an event sent to the Memo itself as if it had been sent here.
     * Returns what event() returns; the event goes no further from here.
     */
    bool deliver(QEvent *e);
    /**
     * A key event this widget did not take, which the toolkit passes on to
     * the Memo next: the Memo lets it go by instead of handing it back.
     */
    bool passesOn(const QEvent *e);

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // The Memo calls the widget's own handlers, past the overrides above.
    friend class Memo;

    Memo &m_memo;
    const QEvent *m_passedOn = nullptr;
    const QPaintEvent *m_painting = nullptr;
};

template <class... Args>
long Memo::SendScintilla(unsigned int message, Args... args) const
{
    return m_editor->SendScintilla(message, args...);
}

inline void *Memo::SendScintillaPtrResult(unsigned int message) const
{
    return m_editor->SendScintillaPtrResult(message);
}

inline QsciCommandSet *Memo::standardCommands() const
{
    return m_editor->standardCommands();
}

inline void Memo::setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
    m_editor->setVerticalScrollBarPolicy(policy);
}

inline void Memo::setHorizontalScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
    m_editor->setHorizontalScrollBarPolicy(policy);
}

} // namespace platform
