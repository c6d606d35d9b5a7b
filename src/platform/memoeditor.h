#pragma once

// The widget under Memo. Private to the platform layer: memo.cpp,
// memoaccessible.cpp and the tests' one seam (memotesting.h) include it;
// everything else knows Memo only, and never the widget's headers.

#include "memo.h"
#include "memowidget.h"

#include <Qsci/qsciscintilla.h>

#include <QList>

#include <deque>

class QAction;
class QMenu;

namespace platform {

/**
 * The editor widget a Memo holds and fills itself with. It has the keyboard
 * focus for the Memo and is what assistive technologies read
 * (MemoAccessible). Its event handlers are the edit control's input rules:
 * the keys, the mouse, the wheel, drops, the input method, the focus and the
 * context menu, each applied around the widget's own handling. What an
 * insertion may do is the Memo's to decide (Memo::admit()).
 */
class MemoEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit MemoEditor(Memo &memo);

    Memo *memo() const { return &m_memo; }

    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    void setMenuItems(const QList<QAction *> &items) { m_menuItems = items; }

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
    /** Draws the text for the paint this widget is handling (see paintEvent()); any other draws nothing. */
    void drawText(QPaintEvent *e)
    {
        if (e == m_painting)
            QsciScintilla::paintEvent(e);
    }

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
    /** The rules of events that come to event() itself, then the widget's own handling. */
    bool handleEvent(QEvent *e);
    /** Reports the failure in flight, caught in an event handler; the text mended first unless painting failed. */
    void failed(const QEvent *e);
    /** The first of the menus' items whose shortcut is the key of @p e, if any. */
    QAction *menuItemFor(const QKeyEvent *e) const;
    /** A block or extra selections, however made, become the stream between the main selection's ends. */
    void keepOneStreamSelection();

    Memo &m_memo;
    QMenu *m_popup = nullptr;
    QList<QAction *> m_menuItems;
    // Menu keys whose shortcut override this widget took, whose presses are
    // still to come: each runs its item once it comes. An application event
    // filter (the accessibility bridge) may hold presses back a while.
    std::deque<QKeyCombination> m_menuKeysComing;
    const QEvent *m_passedOn = nullptr;
    const QPaintEvent *m_painting = nullptr;
};

} // namespace platform
