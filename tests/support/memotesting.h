#pragma once

// The one door from the tests (and the benchmarks) to the widget under Memo:
// the caret, the selection and the view as a test sets and reads them, the
// widget's own key bindings, what its messages may do and its line index.
// Nothing else in a test talks to the widget. A test that includes this also
// links the widget (QScintilla::QScintilla).
//
//     platform::MemoTesting(form->Memo).moveCaretToEnd();

#include "platform/memo.h"
#include "platform/memoeditor.h"
#include "platform/memowidget.h"

#include <Qsci/qscicommandset.h>

#include <QPoint>
#include <QScrollBar>

namespace platform {

class MemoTesting
{
public:
    explicit MemoTesting(Memo *memo)
        : m_memo(*memo)
    {
    }
    explicit MemoTesting(Memo &memo)
        : m_memo(memo)
    {
    }

    // The caret and the selection, in byte positions of Memo::bytes().
    qsizetype caretPosition() const { return qsizetype(send(Sci::SCI_GETCURRENTPOS)); }
    qsizetype anchorPosition() const { return qsizetype(send(Sci::SCI_GETANCHOR)); }
    qsizetype selectionStart() const { return qsizetype(send(Sci::SCI_GETSELECTIONSTART)); }
    qsizetype selectionEnd() const { return qsizetype(send(Sci::SCI_GETSELECTIONEND)); }
    /** The number of selection ranges (1: one stream) and whether it is a rectangle. */
    int selectionRanges() const { return int(send(Sci::SCI_GETSELECTIONS)); }
    bool rectangularSelection() const { return send(Sci::SCI_SELECTIONISRECTANGLE) != 0; }
    /** Selects from @p anchor to @p caret, the caret scrolled into view. */
    void setSelection(qsizetype anchor, qsizetype caret) const
    {
        send(Sci::SCI_SETSEL, (unsigned long)anchor, long(caret));
    }
    /** Moves the caret (no selection) to @p position, to the start of @p line, or to the text's start or end. */
    void moveCaret(qsizetype position) const { send(Sci::SCI_GOTOPOS, (unsigned long)position); }
    void moveCaretToLine(int line) const { send(Sci::SCI_GOTOLINE, (unsigned long)line); }
    void moveCaretToStart() const { send(Sci::SCI_DOCUMENTSTART); }
    void moveCaretToEnd() const { send(Sci::SCI_DOCUMENTEND); }
    /** The position one character after @p position. */
    qsizetype positionAfter(qsizetype position) const
    {
        return qsizetype(send(Sci::SCI_POSITIONAFTER, (unsigned long)position));
    }

    /** The text's own lines (between line breaks, whatever the word wrap), less a final empty one. */
    int lineCount() const { return m_memo.lineCount(); }

    /** The first row shown (a display row, as wrapped) and the text line it belongs to. */
    int firstVisibleRow() const { return int(send(Sci::SCI_GETFIRSTVISIBLELINE)); }
    void setFirstVisibleRow(int row) const { send(Sci::SCI_SETFIRSTVISIBLELINE, (unsigned long)row); }
    int topLine() const { return int(m_memo.topLine()); }
    /** How far the view is scrolled sideways, in pixels. */
    int horizontalOffset() const { return int(send(Sci::SCI_GETXOFFSET)); }
    void setHorizontalOffset(int pixels) const { send(Sci::SCI_SETXOFFSET, (unsigned long)pixels); }
    /** The height of a row and the number of whole rows the view shows. */
    int rowHeight() const { return int(send(Sci::SCI_TEXTHEIGHT, 0UL)); }
    int rowsOnScreen() const { return int(send(Sci::SCI_LINESONSCREEN)); }
    /** The top left of the character at @p position, and the position nearest @p point, in the viewport. */
    QPoint pointOf(qsizetype position) const
    {
        return {int(send(Sci::SCI_POINTXFROMPOSITION, 0UL, long(position))),
                int(send(Sci::SCI_POINTYFROMPOSITION, 0UL, long(position)))};
    }
    qsizetype positionAt(const QPoint &point) const
    {
        return qsizetype(send(Sci::SCI_POSITIONFROMPOINT, (unsigned long)point.x(), long(point.y())));
    }
    /** Zoom steps away from the font size (always 0) and overtype (always off). */
    int zoom() const { return int(send(Sci::SCI_GETZOOM)); }
    bool overtype() const { return send(Sci::SCI_GETOVERTYPE) != 0; }
    /** The colours the text is drawn in, as the view has them. */
    core::ColorValue shownTextColor() const
    {
        return core::ColorValue(send(Sci::SCI_STYLEGETFORE, (unsigned long)Sci::STYLE_DEFAULT));
    }
    core::ColorValue shownBackgroundColor() const
    {
        return core::ColorValue(send(Sci::SCI_STYLEGETBACK, (unsigned long)Sci::STYLE_DEFAULT));
    }
    /** The character at @p position is drawn struck out. */
    bool struckOutAt(qsizetype position) const
    {
        return send(Sci::SCI_INDICATORVALUEAT, (unsigned long)Sci::INDIC_CONTAINER, long(position)) != 0;
    }
    /**
     * The widget the text is drawn in: the mouse, the wheel and drops act
     * there, and pointOf() and positionAt() are in its coordinates.
     */
    QWidget *viewport() const { return editor().viewport(); }
    /** The scroll bars are shown (the vertical one always, the horizontal one without word wrap). */
    bool verticalScrollBarShown() const { return editor().verticalScrollBar()->isVisible(); }
    bool horizontalScrollBarShown() const { return editor().horizontalScrollBar()->isVisible(); }

    /** The widget's key map, as the Memo left it. */
    QsciCommandSet *keyMap() const { return editor().standardCommands(); }
    /** Zooms in as a message to the widget would, past the keys and the wheel. */
    void zoomInByMessage() const { send(Sci::SCI_ZOOMIN); }
    /** Inserts @p bytes at @p position as they are, with no line breaks made CR LF. */
    void insertRaw(qsizetype position, const QByteArray &bytes) const
    {
        send(Sci::SCI_INSERTTEXT, (unsigned long)position, bytes.constData());
    }
    /** Where each line of the widget's line index starts. */
    QList<qsizetype> lineStarts() const
    {
        QList<qsizetype> starts;
        const long lines = send(Sci::SCI_GETLINECOUNT);
        for (long l = 0; l < lines; ++l)
            starts << qsizetype(send(Sci::SCI_POSITIONFROMLINE, (unsigned long)l));
        return starts;
    }

private:
    MemoEditor &editor() const { return *m_memo.m_editor; }
    template <class... Args>
    long send(unsigned int message, Args... args) const
    {
        return editor().SendScintilla(message, args...);
    }

    Memo &m_memo;
};

} // namespace platform
