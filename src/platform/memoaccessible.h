#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>

namespace platform {

class Memo;
class MemoEditor;

/**
 * What an assistive technology reads and edits in the editor, in place of the
 * widget's own accessible object: the text and editable-text interfaces of a
 * multi-line editor, in UTF-16 units (accessibletext.h).
 *
 * Every query and event costs O(log n) in the size of the text, plus the
 * part of one line between its start (or the offset asked last) and the
 * offset: offsets go through the widget's UTF-16 line character index, which
 * is held only while this object exists and is built on first use after each
 * whole-text load. A line is the row shown (word wrap
 * on), a paragraph the line between breaks; neither includes the break.
 * Events: text inserted and removed with their text up to eventTextLimit
 * bytes, a bigger change or a whole-text load as one update without the text;
 * caret moved; selection changed. Nothing is computed or sent while
 * QAccessible::isActive() is false.
 *
 * It is the accessible object of the widget under the Memo (MemoEditor),
 * which has the keyboard focus and so is what a screen reader follows. It
 * has no name (its role says what it is); the Memo itself reads as an
 * unnamed frame around it. A word is the word with the spaces after it.
 */
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    /** Changes of more bytes than this are reported without their text. */
    static constexpr qsizetype eventTextLimit = 64 * 1024;
    /** text(start, end) gives at most this many units from start on: a longer range is cut short. */
    static constexpr int textLimit = 64 * 1024;

    explicit MemoAccessible(MemoEditor *editor);
    ~MemoAccessible() override;

    /** Makes the toolkit create this object for every Memo's widget (once; idempotent). */
    static void install();
    /**
     * For tests on a platform without an accessibility bridge (offscreen),
     * where the toolkit drops every event: with a sink set, events are made
     * as if an assistive technology listened, and given to it.
     */
    using EventSink = void (*)(QAccessibleEvent *event);
    static void setEventSinkForTests(EventSink sink);

    /** The widget holds its UTF-16 character index (built on first use while someone listens). */
    bool indexed() const;

    void *interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    struct Span
    {
        int start = -1;
        int end = -1;
    };

    MemoEditor *editor() const;
    Memo *memo() const;
    bool utf8() const;
    void ensureIndex() const;
    void dropIndex();
    int offsetOf(qsizetype position) const;
    qsizetype positionOf(int offset) const;
    QByteArray bytes(qsizetype start, qsizetype end) const;
    int lineOf(int offset) const;
    Span paragraph(int line) const;
    int lineCount() const;
    Span unitAt(int offset, QAccessible::TextBoundaryType type) const;
    Span rowAt(int offset, Span paragraph) const;
    Span itemAt(int offset, Span paragraph, QAccessible::TextBoundaryType type) const;
    int normalised(int offset) const;

    static bool listening();
    static void notify(QAccessibleEvent *event);
    void onModified(int position, int type, const char *text, int length);
    void onUpdated(int updated);
    void onReplaced();
    void forgetAnchorFrom(qsizetype position);

    QList<QMetaObject::Connection> m_connections;
    mutable bool m_indexHeld = false;
    // A known position between characters and its offset: walks within a
    // long line start here instead of at the line's start.
    mutable qsizetype m_anchorPosition = -1;
    mutable int m_anchorOffset = -1;
    int m_caretOffset = -1;
    Span m_selection;
};

} // namespace platform
