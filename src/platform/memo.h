#pragma once

#include "core/bytesource.h"
#include "core/color.h"
#include "core/error.h"
#include "core/loadsink.h"
#include "core/textrows.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QList>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace platform {

class MemoEditor;

/**
 * The editor control: one plain text held as raw bytes, lines broken by CR LF.
 *
 * What it promises beyond the widget it is built on:
 * - every byte passes unchanged in and out (NUL, lone CR, invalid UTF-8);
 * - its own modified flag, set by every change the user makes (undo included)
 *   and cleared only by setModified(false), clear() and a whole-text load;
 * - a one-step undo record: undo() reverses the last change, the next undo()
 *   restores it;
 * - no key of its own for the menus' shortcuts: those run the menus' items
 *   (setMenuItems()), after key listeners have heard them;
 * - keyDown() before the editor acts on a key; Tab types nothing and keeps
 *   the focus here;
 * - text typed, pasted (Paste, the edit control's Shift+Insert, the middle
 *   button) or dropped into an 8-bit text that the 8-bit encoding cannot
 *   hold turns the whole text into UTF-8 first, so nothing becomes "?";
 * - no edit grows the text past capacity(): a paste, drop or undo that would
 *   fails with "Text exceeds memo capacity" and changes nothing, a key that
 *   would is ignored;
 * - a failure inside the widget (running out of memory above all) leaves it
 *   editable, with its text and lines in step; a failure while loading
 *   leaves it empty. It is shown by the error report, also when it happens
 *   in an event (painting, a key) rather than in a command;
 * - switching word wrap keeps the text, the flag, the caret, the undo record
 *   and the line at the top; the vertical scroll bar is always shown, the
 *   horizontal one while word wrap is off;
 * - every font style is drawn, strike-out included;
 * - the keys and mouse gestures of the platform's plain edit control and no
 *   others: one stream selection only (no block or extra selections), no
 *   zoom, no overtype; Home and End act on the row shown;
 * - the selection stays shown while a menu is open over the editor and is
 *   hidden while the focus is elsewhere;
 * - a font name keeps at most 31 characters.
 *
 * The widget it is built on is its own (memoeditor.h, seen only by the
 * platform layer): it fills the Memo, has the keyboard focus for it (key and
 * input method events sent to the Memo itself go to it), holds the edit
 * control's input rules and is what assistive technologies read. Nobody else
 * talks to it; the Memo is the text it shows.
 */
class Memo : public QWidget, public core::LoadSink
{
    Q_OBJECT

public:
    using Encoding = core::TextEncoding;

    explicit Memo(QWidget *parent = nullptr);
    ~Memo() override;

    /** The largest text in bytes a load may put in; above it the load fails. */
    static qsizetype capacity();
    static void setCapacity(qsizetype bytes);

    /**
     * With word wrap on, a text of up to this many bytes is wrapped in the
     * background at once; a bigger one as it is shown. For editors made
     * after the call.
     */
    static qsizetype backgroundWrapLimit();
    static void setBackgroundWrapLimit(qsizetype bytes);

    /** The whole text; valid until the next change. */
    QByteArrayView bytes() const;
    qsizetype byteLength() const;
    bool isEmpty() const { return byteLength() == 0; }
    Encoding encoding() const { return m_encoding; }

    /**
     * Replaces the whole text in one step, without redrawing in between:
     * beginLoad() empties the editor, appendLoad() adds pieces, endLoad()
     * clears the modified flag and the undo record. abortLoad() leaves it empty.
     * The expected length (and line count, when known) size the buffers once.
     */
    void beginLoad(qsizetype expectedLength, qsizetype expectedLines = -1) override;
    void appendLoad(QByteArrayView piece) override;
    void endLoad(Encoding encoding) override;
    void abortLoad() override;
    qsizetype loadCapacity() const override { return capacity(); }

    /** Empties the text, the modified flag and the undo record; a new text is UTF-8. */
    void clear();

    bool modified() const { return m_modified; }
    void setModified(bool on);

    /**
     * Rows: with word wrap on, the rows as the editor shows them at its
     * current width (a wrapped line counts as several, each without a line
     * break); with it off, the text's own lines. A final empty row (the one
     * after a final line break) is not counted. Out of range, row() is empty.
     * A line is the text between line breaks, whatever the word wrap.
     */
    int rowCount() const;
    QByteArray row(int index) const;
    /**
     * The same rows as they stand now, which later edits leave alone: they
     * read the widget's own bytes, copied only when the text is about to
     * change (or go) while they are still held.
     */
    core::TextRows rows() const;

    /**
     * The text as pieces for a writer, without a copy. While the source
     * lives the text cannot change: the editor is read-only.
     */
    std::unique_ptr<core::ByteSource> heldText();

    /**
     * The text is being loaded, or held by a save: every edit is refused
     * meanwhile, by any route (keys, the clipboard, drops, the input method,
     * assistive technologies), and the encoding stays as it is.
     */
    bool isBusy() const;

    void undo();
    void cut();
    void copy();
    void paste();
    void selectAll(bool select = true);

    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);

    /** The longest font name kept: a longer one is cut to its first 31 characters (code points). */
    static constexpr qsizetype maxFontNameLength = 31;
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &name);
    /** Size in whole points; zero and negative sizes are kept and shown at a usable size. */
    int fontSize() const { return m_fontSize; }
    void setFontSize(int points);
    bool fontBold() const { return m_bold; }
    bool fontItalic() const { return m_italic; }
    bool fontUnderline() const { return m_underline; }
    bool fontStrikeOut() const { return m_strikeOut; }
    void setFontStyle(bool bold, bool italic, bool underline, bool strikeOut);
    /** The font as the toolkit draws it (size made usable). */
    QFont displayFont() const;
    /**
     * The family the text is drawn in: the font's name, or where a name cut
     * to its 31 characters is no installed family, the installed family it
     * is the beginning of (the first, if several).
     */
    QString shownFamily() const;

    core::ColorValue textColor() const { return m_textColor; }
    void setTextColor(core::ColorValue value);
    core::ColorValue color() const { return m_color; }
    void setColor(core::ColorValue value);

    /** The context menu shown instead of the widget's own. */
    void setPopupMenu(QMenu *menu);
    /**
     * The menus' items whose shortcut keys the editor gives them, in the
     * order the keys are matched (the context menu's first). Such a key runs
     * the first item with it once, as a key press that application event
     * filters (assistive technologies' listeners) have seen first; the
     * editor does not act on it and no keyDown() comes for it.
     */
    void setMenuItems(const QList<QAction *> &items);

    /**
     * Replaces the bytes between two positions (between characters) with
     * @p text as a paste would: line breaks made CR LF, an 8-bit text that
     * cannot hold it turned into UTF-8 first, the caret after it. Past the
     * capacity it fails with "Text exceeds memo capacity" and changes nothing.
     * While the text is busy (isBusy()) it does nothing.
     */
    void replaceRange(qsizetype start, qsizetype end, const QString &text);

signals:
    /** A key goes down in the editor, before the editor acts on it. */
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    /** A whole-text load (beginLoad() to endLoad(), clear(), a conversion) starts and ends. */
    void textAboutToBeReplaced();
    void textReplaced();
    /**
     * A failure left the widget in a state it could not be mended from: the
     * text was replaced by an empty one, which must not be saved over a file.
     */
    void textLost();
    /**
     * A failure inside the widget was mended and the text kept, though the
     * change that failed may have happened in part, unannounced.
     */
    void textMended();
    /**
     * The user's edits, as they happen, in bytes of the text: what was put in
     * at a position, what was taken out. Loads and clear() are not edits.
     */
    void inserted(qsizetype position, QByteArrayView bytes);
    void deleted(qsizetype position, qsizetype length);
    /**
     * An 8-bit text is being turned into UTF-8 (to take a character it cannot
     * hold): the replacement between the two is that conversion, not a new
     * text. When it fails (@p done false) the text is as it was before.
     */
    void convertingToUtf8();
    void convertedToUtf8(bool done);

public:
    /** Answered by the widget that has the focus for the Memo. */
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    /** Hands key, input method and focus events sent to the Memo itself to the widget that has the focus for it. */
    bool event(QEvent *e) override;
    /** Draws the text: the view paints through here (a subclass sees the text's painting). */
    void paintEvent(QPaintEvent *e) override;

private:
    class TextPieces;
    class HeldText;
    /** The text as the last rows() handed it out, shared while a holder keeps it. */
    std::shared_ptr<const QByteArray> snapshot() const;
    /** Gives the holders of the snapshot their own copy: the widget's bytes are about to change. */
    void detachSnapshot() const;

    // The widget's input rules (MemoEditor) ask the gate below and make
    // their changes through change(); the tests' one seam
    // (tests/support/memotesting.h) reads the widget itself.
    friend class MemoEditor;
    friend class MemoTesting;

    /** What the gate answers for an insertion over the selection. */
    enum class Admission {
        Refused,      // it would grow the text past capacity()
        AsIs,         // it goes in as it is
        ConvertFirst, // an 8-bit text cannot hold it: the text becomes UTF-8 first
    };
    /**
     * The one gate of every insertion over the selection (typing, pastes,
     * drops, the input method, assistive technologies). @p inserted, when
     * given, receives the bytes @p text goes in as: line breaks CR LF, in
     * the encoding the text has once admitted.
     */
    Admission admit(const QString &text, QByteArray *inserted = nullptr) const;
    /** The same gate for bytes already in the text's encoding, line breaks CR LF: never a conversion. */
    Admission admit(QByteArrayView inserted) const;
    /** Puts @p text (or bytes in the text's encoding) over the selection, through the gate, as a paste does. */
    void insertOverSelection(const QString &text);
    void insertOverSelection(QByteArrayView bytes);

    /** Runs a change through the widget; a failure inside it leaves the widget mended. */
    template <class F>
    void change(F &&body)
    {
        try {
            body();
        } catch (const core::Error &) {
            throw; // our own refusals come before the widget changes anything
        } catch (...) {
            recover(true);
            throw;
        }
    }
    /** After a failure inside the widget: its view of the text rebuilt, or an empty text. */
    void recover(bool changing) noexcept;
    /** Reports a failure caught in an event handler; while painting, once the paint is over. */
    void reportEventFailure(const QEvent *e);

    /** The text as the widget holds it is UTF-8 (any encoding but 8-bit). */
    bool holdsUtf8() const { return m_encoding != Encoding::EightBit; }
    /** The text's own lines, less a final empty one. */
    int lineCount() const;
    void attachFreshDocument();
    /** The text's length once @p insertBytes replace the selection (after a conversion to UTF-8). */
    qsizetype lengthAfter(qsizetype insertBytes, bool converted) const;
    void applyStyle();
    void applyWrap();
    void applyStrikeOut();
    /** Pastes over the selection; with @p at, the caret goes there first, once the text is read. */
    void pasteFrom(QClipboard::Mode mode, qsizetype at = -1);
    void convertToUtf8();
    void replaceSelection(QByteArrayView bytes);
    QByteArrayView range(qsizetype start, qsizetype end) const;
    /** The bytes from @p start towards @p end on @p start's side of the widget's gap: reading them moves nothing. */
    QByteArrayView rangeBesideGap(qsizetype start, qsizetype end) const;
    void onModified(int type, qsizetype position, qsizetype length, const char *text);
    /** The text line of the first row shown; showing a line's first row at the top. */
    long topLine() const;
    void showLineAtTop(long line);
    void wrapAll() const;
    int displayRows(int line) const;
    void appendDisplayRows(int line, int rows, std::vector<core::TextRows::Span> &out) const;

    MemoEditor *m_editor;
    Encoding m_encoding = Encoding::Utf8;
    bool m_modified = false;
    bool m_loading = false;
    bool m_undone = false; // the last change was an undo: the next undo restores it
    bool m_wordWrap = true;
    QString m_fontName = QStringLiteral("Arial");
    int m_fontSize = 11;
    bool m_bold = false, m_italic = false, m_underline = false, m_strikeOut = false;
    core::ColorValue m_textColor = core::clBlack;
    core::ColorValue m_color = core::clWhite;
    mutable std::weak_ptr<QByteArray> m_snapshot;
};

} // namespace platform
