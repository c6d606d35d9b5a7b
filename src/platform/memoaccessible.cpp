/*
 * Presents the memo's text to assistive technologies and tells them of its changes. Qt counts text
 * in UTF-16 units and the widget in bytes, so offsets come in through positionOf(), text is read
 * with bytes(), and positions go back out through offsetOf(). For UTF-8 both conversions need the
 * widget's per-line UTF-16 index, built on demand by ensureIndex(), and share one anchor, the last
 * position converted and its offset. In the other direction, signals of the widget and the Memo
 * reach onModified(), onUpdated() and onReplaced(), which send events while somebody listens.
 * Edits go through Memo::replaceRange(), not straight to the widget.
 */
#include "memoaccessible.h"

#include "core/accessibletext.h"
#include "errorreport.h"
#include "memo.h"
#include "memoeditor.h"
#include "memowidget.h"
#include "systemcolor.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace platform {

namespace {

// The widget's index of how many UTF-16 units precede each line. Only a UTF-8 text needs it: in an
// 8-bit text a byte is a unit.
constexpr int utf16Index = Sci::SC_LINECHARACTERINDEX_UTF16;
// Words and sentences are looked for this far either side of an offset, so
// that a line of megabytes costs no more than a short one.
constexpr int boundaryWindow = 2048;
// While set, it receives the events in place of QAccessible and makes listening() true without any
// assistive technology running.
MemoAccessible::EventSink eventSinkForTests = nullptr;

/** The Memo around the widget: a frame whose name is read on the text inside it, where the focus is. */
class MemoFrameAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Description)
            return QString();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks with the class names of an object from the most derived upwards. A null answer passes
// the question on, so a subclass of Memo still gets the frame's interface when its base class name
// comes up. The casts hold because a matching name means the object is of that class.
QAccessibleInterface *memoFactory(const QString &className, QObject *object)
{
    // The most derived class is asked first, so this wins over the widget's
    // own factory, which answers for its base class only.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1StringView(MemoEditor::staticMetaObject.className()))
        return new MemoAccessible(static_cast<MemoEditor *>(object));
    if (className == QLatin1StringView(Memo::staticMetaObject.className()))
        return new MemoFrameAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// The colour as decimal components, the form the text attributes use: pure red becomes
// rgb(255,0,0).
QString rgb(core::ColorValue value)
{
    const QColor c = toQColor(value);
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// May be called any number of times; the factory is registered by the first call only.
void MemoAccessible::install()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(memoFactory);
        installed = true;
    }
}

void MemoAccessible::setEventSinkForTests(EventSink sink)
{
    eventSinkForTests = sink;
}

bool MemoAccessible::listening()
{
    return QAccessible::isActive() || eventSinkForTests;
}

// The event lives on the caller's stack, so a sink must take what it needs from it before
// returning.
void MemoAccessible::notify(QAccessibleEvent *event)
{
    if (eventSinkForTests)
        eventSinkForTests(event);
    else
        QAccessible::updateAccessibility(event);
}

// The interface is no QObject, so the editor and the Memo serve as the connections' contexts while
// the lambdas hold a bare pointer to this object. The handles are therefore kept, and the
// destructor must disconnect them.
MemoAccessible::MemoAccessible(MemoEditor *editor)
    : QAccessibleWidget(editor, QAccessible::EditableText)
{
    Memo *memo = editor->memo();
    m_connections << QObject::connect(editor, &Sci::SCN_MODIFIED, editor,
                                      [this](int position, int type, const char *text, int length) {
                                          onModified(position, type, text, length);
                                      });
    m_connections << QObject::connect(editor, &Sci::SCN_UPDATEUI, editor,
                                      [this](int updated) { onUpdated(updated); });
    m_connections << QObject::connect(memo, &Memo::textAboutToBeReplaced, memo, [this] { dropIndex(); });
    m_connections << QObject::connect(memo, &Memo::textReplaced, memo, [this] { onReplaced(); });
    // A lost text is handled as a replaced one: whatever was remembered about the old text no
    // longer applies.
    m_connections << QObject::connect(memo, &Memo::textLost, memo, [this] { onReplaced(); });
}

MemoAccessible::~MemoAccessible()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        QObject::disconnect(c);
    // The interface can outlive its widget, and the index can be released only while there is a
    // widget to send the message to.
    if (isValid())
        dropIndex();
}

MemoEditor *MemoAccessible::editor() const
{
    // The cast holds because memoFactory() makes this interface for a MemoEditor only. Once the
    // widget is gone there is nothing to return, so callers need a valid interface.
    return static_cast<MemoEditor *>(widget());
}

Memo *MemoAccessible::memo() const
{
    return editor()->memo();
}

// Each cast comes before the conversion to void pointer because the base classes lie at different
// addresses inside the object. Returning this unconverted would hand the caller the wrong table of
// functions.
void *MemoAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.multiLine = true;
    s.selectableText = true;
    // Follows the widget's own read-only mode, so a text held by a save is announced as not
    // editable for as long as that lasts.
    if (editor()->SendScintilla(Sci::SCI_GETREADONLY))
        s.readOnly = true;
    else
        s.editable = true;
    return s;
}

QString MemoAccessible::text(QAccessible::Text t) const
{
    // The text itself is read through the text interface, in pieces; as a
    // value it could be hundreds of megabytes.
    if (t == QAccessible::Value)
        return QString();
    // No name of its own, as the plain edit control has none: its role
    // says what it is.
    return QAccessibleWidget::text(t);
}

// Asks for the widget's code page, as that settles how the bytes it holds are read. When false,
// offsets and positions are the same numbers and no index or anchor is used.
bool MemoAccessible::utf8() const
{
    return editor()->SendScintilla(Sci::SCI_GETCODEPAGE) == Sci::SC_CP_UTF8;
}

bool MemoAccessible::indexed() const
{
    return editor()->SendScintilla(Sci::SCI_GETLINECHARACTERINDEX) & utf16Index;
}

// Must run before any message that converts between lines and UTF-16 offsets. It does nothing for
// an 8-bit text or when the document already has the index.
void MemoAccessible::ensureIndex() const
{
    // Asked of the document itself: the editor may have been given a fresh one.
    if (!utf8() || indexed())
        return;
    editor()->SendScintilla(Sci::SCI_ALLOCATELINECHARACTERINDEX, utf16Index);
    // Notes that one allocation is ours to give back; the widget counts allocations and releases.
    m_indexHeld = true;
}

// Releases the index only if it was allocated here and the present document still has one: a fresh
// document has none to give back. The anchor goes too, since its offset describes the text as it
// was.
void MemoAccessible::dropIndex()
{
    // Released before a whole-text load, so that the load does not keep it
    // up to date piece by piece; it is built again, in one pass, when next used.
    if (m_indexHeld && indexed())
        editor()->SendScintilla(Sci::SCI_RELEASELINECHARACTERINDEX, utf16Index);
    m_indexHeld = false;
    m_anchorPosition = -1;
    m_anchorOffset = -1;
}

// The bytes from start up to, not including, end; empty when the range is empty or reversed. The
// widget ends what it writes with a NUL, hence one byte more than the range: 10 to 14 allocates
// five bytes and returns four. NUL bytes within the text are kept, as the length comes from the
// range.
QByteArray MemoAccessible::bytes(qsizetype start, qsizetype end) const
{
    if (end <= start)
        return {};
    // Copied out: a pointer into the text would move the widget's gap there.
    QByteArray out(end - start + 1, Qt::Uninitialized);
    editor()->SendScintilla(Sci::SCI_GETTEXTRANGE, (unsigned long)start, long(end), out.data());
    out.chop(1);
    return out;
}

// The UTF-16 offset of a byte position: the units before its line, from the index, plus the units
// counted from the line's start. In a first line holding one character each of one, two and three
// bytes, position 6 is offset 3. A position outside the text is moved to its nearest end.
int MemoAccessible::offsetOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, memo()->byteLength());
    if (!utf8())
        return int(position);
    ensureIndex();
    const long line = editor()->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position);
    qsizetype from = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    qsizetype offset = editor()->SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE, (unsigned long)line,
                                             long(utf16Index));
    // An anchor on the same line and not past the position saves counting again from the line's
    // start, which matters in very long lines. The unset value -1 fails the first test, as no line
    // starts below 0.
    if (m_anchorPosition >= from && m_anchorPosition <= position) {
        from = m_anchorPosition;
        offset = m_anchorOffset;
    }
    offset += core::accessibletext::units(bytes(from, position), true);
    m_anchorPosition = position;
    m_anchorOffset = int(offset);
    return int(offset);
}

// The reverse of offsetOf(): finds the line through the index, then walks its bytes until enough
// units have gone by. Offsets out of range are clamped, so the result is never negative, which
// callers passing it to the widget rely on.
qsizetype MemoAccessible::positionOf(int offset) const
{
    if (!utf8())
        return std::clamp<qsizetype>(offset, 0, memo()->byteLength());
    // characterCount() also makes sure of the index that the messages below need.
    offset = std::clamp(offset, 0, characterCount());
    const long line = editor()->SendScintilla(Sci::SCI_LINEFROMINDEXPOSITION, (unsigned long)offset,
                                            long(utf16Index));
    qsizetype from = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    const qsizetype next = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(line + 1));
    int at = int(editor()->SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE, (unsigned long)line,
                                       long(utf16Index)));
    // The anchor serves only if it lies on this line and not past the offset wanted, as the walk
    // goes forwards only.
    if (m_anchorPosition >= from && m_anchorPosition <= next && m_anchorOffset >= at && m_anchorOffset <= offset) {
        from = m_anchorPosition;
        at = m_anchorOffset;
    }
    // A unit takes at most three bytes, and a character is looked at with up
    // to four: this much of the line is enough.
    const qsizetype wanted = offset - at;
    // For offset 10 reached from offset 4, six units are wanted and at most 22 bytes are read,
    // however long the line is.
    const QByteArray piece = bytes(from, std::min(next, from + 3 * wanted + 4));
    const qsizetype position = from + core::accessibletext::bytesForUnits(piece, wanted, true);
    m_anchorPosition = position;
    // The units are counted from the bytes taken, not copied from the offset asked for, so that
    // position and offset agree even when the request fell inside a character of two units.
    m_anchorOffset = at + int(core::accessibletext::units(QByteArrayView(piece).first(position - from), true));
    return position;
}

int MemoAccessible::characterCount() const
{
    if (!utf8())
        return int(memo()->byteLength());
    ensureIndex();
    const long lines = editor()->SendScintilla(Sci::SCI_GETLINECOUNT);
    return int(editor()->SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE, (unsigned long)lines,
                                     long(utf16Index)));
}

// Counts the empty line after a final line break too, unlike the Memo's rowCount().
int MemoAccessible::lineCount() const
{
    return int(editor()->SendScintilla(Sci::SCI_GETLINECOUNT));
}

int MemoAccessible::lineOf(int offset) const
{
    if (!utf8())
        return int(editor()->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)offset));
    ensureIndex();
    return int(editor()->SendScintilla(Sci::SCI_LINEFROMINDEXPOSITION, (unsigned long)offset,
                                     long(utf16Index)));
}

// A line's span in offsets, without its line break. The end is worked out from the next line's
// start, so the line's characters need not be counted: with the next line at offset 17 and a break
// of CR LF, the end is 15. For the last line the next start is the end of the text and nothing is
// taken off.
MemoAccessible::Span MemoAccessible::paragraph(int line) const
{
    const qsizetype start = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    const qsizetype end = editor()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)line);
    const qsizetype next = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(line + 1));
    if (!utf8())
        return {int(start), int(end)};
    ensureIndex();
    // The break after the line is CR, LF or both: one unit a byte.
    const int nextOffset = int(editor()->SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE,
                                                     (unsigned long)(line + 1), long(utf16Index)));
    const int startOffset = int(editor()->SendScintilla(Sci::SCI_INDEXPOSITIONFROMLINE,
                                                      (unsigned long)line, long(utf16Index)));
    return {startOffset, nextOffset - int(next - end)};
}

// The row shown that holds the offset, within the paragraph given. Without word wrap, or in an
// empty paragraph, the row is the paragraph itself.
MemoAccessible::Span MemoAccessible::rowAt(int offset, Span para) const
{
    if (!memo()->wordWrap() || para.start == para.end)
        return para;
    const qsizetype position = positionOf(offset);
    const int line = int(editor()->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position));
    const qsizetype lineStart = editor()->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    const qsizetype lineEnd = editor()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)line);
    // The widget tells the y of any position, from the line's layout at the
    // width shown, and y never falls along a line: a row is the positions of
    // one y. Its ends are found by halving.
    auto yOf = [this](qsizetype p) {
        return editor()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(p));
    };
    const long y = yOf(position);
    // The first position whose y is not above the row. In a line from 100 to 180 that wraps at
    // 140, position 150 gives 140.
    qsizetype lo = lineStart, hi = position;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (yOf(mid) >= y)
            hi = mid;
        else
            lo = mid + 1;
    }
    const qsizetype rowStart = lo;
    // The first position lower than the row, or the line's end if there is none. In the same line,
    // position 120 gives 140 and position 150 gives 180.
    lo = position + 1;
    hi = lineEnd;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (yOf(mid) > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    // At the line's end the search starts beyond its upper limit and does not run, so the result
    // is brought back to the line's end.
    const qsizetype rowEnd = std::max(position, std::min(lo, lineEnd));
    const bool u = utf8();
    // Both ends are counted outwards from the known offset, so only the row's own bytes are read.
    return {offset - int(core::accessibletext::units(bytes(rowStart, position), u)),
            offset + int(core::accessibletext::units(bytes(position, rowEnd), u))};
}

// The word or sentence around an offset; any type other than a sentence is treated as a word. An
// item reaching beyond the window is cut at the window's edge.
MemoAccessible::Span MemoAccessible::itemAt(int offset, Span para, QAccessible::TextBoundaryType type) const
{
    if (para.start == para.end)
        return para;
    // At the end of a paragraph: its last item.
    const int at = std::min(offset, para.end - 1);
    // Offset 5000 in a paragraph from 0 to 9000 is looked at through the window 2952 to 7048.
    const int windowStart = std::max(para.start, at - boundaryWindow);
    const int windowEnd = std::min(para.end, at + boundaryWindow);
    const QString window = text(windowStart, windowEnd);
    const int length = int(window.size());
    QTextBoundaryFinder finder(type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                                      : QTextBoundaryFinder::Word,
                               window);
    // A word runs from its start to the next word's start, with the spaces
    // and marks after it, as the GTK text views give words (screen readers
    // read a word so); a sentence is the run between boundaries where one
    // starts or ends, the spaces after it included.
    const QTextBoundaryFinder::BoundaryReasons itemEdge = type == QAccessible::SentenceBoundary
        ? QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem
        : QTextBoundaryFinder::BoundaryReasons(QTextBoundaryFinder::StartOfItem);
    finder.setPosition(at - windowStart);
    int start = int(finder.position());
    // Goes back until an item starts, or to the window's start if none does. In "one, two", offset
    // 1 goes back to 0.
    while (start > 0 && !(finder.isAtBoundary() && (finder.boundaryReasons() & itemEdge))) {
        start = int(finder.toPreviousBoundary());
        if (start < 0)
            start = 0;
    }
    finder.setPosition(start);
    int end = start;
    // Moves at least once, so the item is never empty. From 0 in "one, two" it passes the
    // boundaries after the word and the comma and stops at 5, where the next word starts: the item
    // is "one, " with its space.
    do {
        end = int(finder.toNextBoundary());
    } while (end >= 0 && end < length && !(finder.boundaryReasons() & itemEdge));
    // No further boundary: the item runs to the window's end.
    if (end < 0)
        end = length;
    return {windowStart + start, windowStart + end};
}

// The one place that turns a boundary type into a span; the three text queries below all go
// through it. The offset must already lie between 0 and the character count.
MemoAccessible::Span MemoAccessible::unitAt(int offset, QAccessible::TextBoundaryType type) const
{
    const int count = characterCount();
    switch (type) {
    case QAccessible::CharBoundary: {
        // The end of the text is a valid place to ask about, since the caret can stand there, but
        // it holds no character.
        if (offset >= count)
            return {count, count};
        const QString pair = text(offset, std::min(count, offset + 2));
        // A character outside the basic plane takes two units, which must not be handed out
        // separately.
        const bool surrogates = pair.size() == 2 && pair.at(0).isHighSurrogate() && pair.at(1).isLowSurrogate();
        return {offset, offset + (surrogates ? 2 : 1)};
    }
    case QAccessible::NoBoundary:
        return {0, count};
    default:
        break;
    }
    const Span para = paragraph(lineOf(offset));
    // An offset inside a line break belongs to the line's end: in a line from 10 to 15 followed by
    // CR LF, offset 16 becomes 15.
    offset = std::clamp(offset, para.start, para.end);
    switch (type) {
    case QAccessible::ParagraphBoundary:
        return para;
    case QAccessible::LineBoundary:
        return rowAt(offset, para);
    default:
        return itemAt(offset, para, type);
    }
}

// Resolves the two special offsets: -2 is the caret and -1 the end of the text. Other negative
// values pass through, and the callers refuse them.
int MemoAccessible::normalised(int offset) const
{
    if (offset == -2)
        return cursorPosition();
    if (offset == -1)
        return characterCount();
    return offset;
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                     int *endOffset) const
{
    *startOffset = *endOffset = -1;
    offset = normalised(offset);
    if (offset < 0 || offset > characterCount())
        return QString();
    const Span s = unitAt(offset, boundaryType);
    *startOffset = s.start;
    *endOffset = s.end;
    // The span reported is the whole unit's, even where text() cuts the string at textLimit.
    return text(s.start, s.end);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    *startOffset = *endOffset = -1;
    offset = normalised(offset);
    if (offset < 0 || offset > characterCount() || boundaryType == QAccessible::NoBoundary)
        return QString();
    // The unit before is found from the start of the one at the offset, so the answer is the same
    // from anywhere within a unit.
    const Span at = unitAt(offset, boundaryType);
    Span before;
    if (boundaryType == QAccessible::CharBoundary) {
        if (at.start == 0)
            return QString();
        int start = at.start - 1;
        // Reads the two units before the character: for one starting at 5, those at 3 and 4. If
        // they form a surrogate pair, both are the character before.
        const QString pair = text(std::max(0, start - 1), at.start);
        if (pair.size() == 2 && pair.at(0).isHighSurrogate() && pair.at(1).isLowSurrogate())
            --start;
        before = {start, at.start};
    } else {
        const int line = lineOf(at.start);
        const Span para = paragraph(line);
        // Within the paragraph, the unit holding the offset just before this one. At the
        // paragraph's start, asking at the end of the paragraph above yields its last word,
        // sentence or row, and the line break between them is skipped.
        if (at.start > para.start)
            before = unitAt(at.start - 1, boundaryType);
        else if (line > 0)
            before = unitAt(paragraph(line - 1).end, boundaryType);
        else
            return QString();
    }
    *startOffset = before.start;
    *endOffset = before.end;
    return text(before.start, before.end);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                        int *endOffset) const
{
    *startOffset = *endOffset = -1;
    offset = normalised(offset);
    const int count = characterCount();
    if (offset < 0 || offset > count || boundaryType == QAccessible::NoBoundary)
        return QString();
    const Span at = unitAt(offset, boundaryType);
    Span after;
    if (boundaryType == QAccessible::CharBoundary) {
        if (at.end >= count)
            return QString();
        after = unitAt(at.end, boundaryType);
    } else {
        const int line = lineOf(at.start);
        const Span para = paragraph(line);
        // The mirror of textBeforeOffset(): the next unit in the same paragraph, or the first of
        // the paragraph below. After the last paragraph there is none.
        if (at.end < para.end)
            after = unitAt(at.end, boundaryType);
        else if (line + 1 < lineCount())
            after = unitAt(paragraph(line + 1).start, boundaryType);
        else
            return QString();
    }
    *startOffset = after.start;
    *endOffset = after.end;
    return text(after.start, after.end);
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    // An end of -1 means the end of the text, and has to be resolved before the test for an empty
    // range, which it would otherwise meet.
    if (endOffset == -1)
        endOffset = characterCount();
    if (endOffset <= startOffset)
        return QString();
    // A screen reader asks for the whole text after every typed key and
    // every selection change; tens of megabytes each time would cost more
    // than the key itself.
    endOffset = int(std::min<qint64>(endOffset, qint64(std::max(startOffset, 0)) + textLimit));
    // The start is converted first: it leaves the anchor there, so an end on the same line is
    // counted from the start and not from the line's beginning.
    const qsizetype start = positionOf(startOffset);
    const qsizetype end = positionOf(endOffset);
    return core::accessibletext::read(bytes(start, end), utf8());
}

int MemoAccessible::cursorPosition() const
{
    return offsetOf(editor()->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

void MemoAccessible::setCursorPosition(int position)
{
    // SCI_GOTOPOS also drops the selection and scrolls the caret into view.
    editor()->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)positionOf(position));
}

// The editor has one stream selection at most, and an empty one, a mere caret, does not count.
int MemoAccessible::selectionCount() const
{
    return editor()->SendScintilla(Sci::SCI_GETSELECTIONSTART)
                   != editor()->SendScintilla(Sci::SCI_GETSELECTIONEND)
        ? 1
        : 0;
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = offsetOf(editor()->SendScintilla(Sci::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(editor()->SendScintilla(Sci::SCI_GETSELECTIONEND));
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only: a new one takes the old one's place.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection to the caret; the text stays as it is.
    if (selectionIndex == 0)
        editor()->SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                              editor()->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The start becomes the anchor and the end the caret, so a reversed pair puts the caret in
    // front. The widget gives negative arguments a meaning of their own, which positionOf() rules
    // out by clamping.
    const qsizetype anchor = positionOf(startOffset);
    editor()->SendScintilla(Sci::SCI_SETSEL, (unsigned long)anchor, long(positionOf(endOffset)));
}

QRect MemoAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset > characterCount())
        return QRect();
    const qsizetype position = positionOf(offset);
    const long x = editor()->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, long(position));
    const long y = editor()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(position));
    const long line = editor()->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position);
    const long height = editor()->SendScintilla(Sci::SCI_TEXTHEIGHT, (unsigned long)line);
    const long next = editor()->SendScintilla(Sci::SCI_POSITIONAFTER, (unsigned long)position);
    long width = 0;
    // The width is the distance to the next character, if that stands on the same row: x 40 and
    // then 48 gives 8. At a row's end the next character is lower down, and the difference of the
    // two would mean nothing.
    if (next > position
        && editor()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, next) == y)
        width = editor()->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, next) - x;
    if (width <= 0) // a line's end, or the last character of a row
        width = QFontMetrics(memo()->displayFont()).averageCharWidth();
    // The widget's points are relative to its viewport, while Qt expects screen coordinates here.
    const QPoint topLeft = editor()->viewport()->mapToGlobal(QPoint(int(x), int(y)));
    return QRect(topLeft, QSize(int(width), int(height)));
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint at = editor()->viewport()->mapFromGlobal(point);
    // This message answers -1 for a point away from any character, which is passed on as no
    // offset.
    const long position =
        editor()->SendScintilla(Sci::SCI_POSITIONFROMPOINTCLOSE, (unsigned long)at.x(), long(at.y()));
    return position < 0 ? -1 : offsetOf(position);
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype start = positionOf(startIndex);
    // The second argument is the end the widget favours when the range does not fit the view, so
    // the start is what stays visible.
    editor()->SendScintilla(Sci::SCI_SCROLLRANGE, (unsigned long)positionOf(endIndex), long(start));
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font and one pair of colours for the whole text.
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = count;
    const Memo *m = memo();
    const QFont font = m->displayFont();
    QString family = font.family();
    // These characters have a meaning in the attribute string, so they are escaped in the name.
    // The backslash comes first: done later, it would double the backslashes the other
    // replacements add.
    family.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char(':'), QLatin1String("\\:"))
        .replace(QLatin1Char(','), QLatin1String("\\,"))
        .replace(QLatin1Char('='), QLatin1String("\\="))
        .replace(QLatin1Char(';'), QLatin1String("\\;"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    QString attrs;
    attrs += QStringLiteral("font-family:\"%1\";").arg(family);
    // Taken from the display font because the Memo's own size may be zero or negative.
    attrs += QStringLiteral("font-size:%1pt;").arg(font.pointSize());
    attrs += QStringLiteral("font-weight:%1;").arg(m->fontBold() ? QStringLiteral("700") : QStringLiteral("normal"));
    attrs += QStringLiteral("font-style:%1;").arg(m->fontItalic() ? QStringLiteral("italic") : QStringLiteral("normal"));
    attrs += QStringLiteral("text-underline-type:%1;").arg(m->fontUnderline() ? QStringLiteral("single")
                                                                               : QStringLiteral("none"));
    attrs += QStringLiteral("text-line-through-type:%1;").arg(m->fontStrikeOut() ? QStringLiteral("single")
                                                                                  : QStringLiteral("none"));
    attrs += QStringLiteral("color:%1;").arg(rgb(m->textColor()));
    attrs += QStringLiteral("background-color:%1;").arg(rgb(m->color()));
    return attrs;
}

void MemoAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void MemoAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

// The range may be given in either order. The Memo's replaceRange() applies the capacity, the line
// break and the encoding rules, and does nothing while the text is busy.
void MemoAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Called from the accessibility bus: a failure (past the capacity, out
    // of memory) is reported once the call is over, and goes no further.
    try {
        const qsizetype start = positionOf(std::min(startOffset, endOffset));
        memo()->replaceRange(start, positionOf(std::max(startOffset, endOffset)), text);
    } catch (...) {
        // Must be called from within the handler, while there is a current exception to report.
        reportCurrentExceptionLater();
    }
}

// Drops the anchor if a change at the position can have altered what lies before it. With the
// anchor at 20, a change at 25 leaves it and one at 10 drops it. For a change exactly at the
// anchor the byte before decides: an ASCII byte is complete in itself, while a higher one may join
// with the bytes that now follow.
void MemoAccessible::forgetAnchorFrom(qsizetype position)
{
    if (m_anchorPosition < 0 || position > m_anchorPosition)
        return;
    // A change right at the anchor leaves what is before it as it was,
    // unless a character there might now be read otherwise.
    if (position == m_anchorPosition && position > 0
        && !(editor()->SendScintilla(Sci::SCI_GETCHARAT, (unsigned long)(position - 1)) & 0x80))
        return;
    m_anchorPosition = -1;
    m_anchorOffset = -1;
}

void MemoAccessible::onModified(int position, int type, const char *text, int length)
{
    if (!listening())
        return;
    forgetAnchorFrom(position);
    // The widget sends this signal for other kinds of modification as well; only text put in or
    // taken out is announced.
    const bool inserted = type & Sci::SC_MOD_INSERTTEXT;
    if (!inserted && !(type & Sci::SC_MOD_DELETETEXT))
        return;
    // The text before the position is untouched by the change, so the offset is the same in the
    // old text and the new.
    const int offset = offsetOf(position);
    QWidget *m = widget();
    // A removal that comes without its text also gets the plain update event, as the bytes are no
    // longer in the document to be read.
    if (length > eventTextLimit || (!inserted && !text)) {
        // Megabytes of text in an event would cost more than the change itself.
        QAccessibleTextUpdateEvent event(m, offset, QString(), QString());
        notify(&event);
    } else if (inserted) {
        // Inserted text is read back from the document, where it already stands; removed text
        // exists only in the signal's argument.
        QAccessibleTextInsertEvent event(m, offset, core::accessibletext::read(bytes(position, position + length), utf8()));
        notify(&event);
    } else {
        QAccessibleTextRemoveEvent event(m, offset, core::accessibletext::read(QByteArrayView(text, length), utf8()));
        notify(&event);
    }
}

// Compares the caret and the selection with those last announced and sends an event for each that
// differs. An update that only scrolls is ignored.
void MemoAccessible::onUpdated(int updated)
{
    if (!listening()
        || !(updated & (Sci::SC_UPDATE_SELECTION | Sci::SC_UPDATE_CONTENT)))
        return;
    MemoEditor *m = editor();
    const qsizetype caretPosition = m->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const qsizetype start = m->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const qsizetype end = m->SendScintilla(Sci::SCI_GETSELECTIONEND);
    QWidget *editor = widget();
    const int caret = offsetOf(caretPosition);
    Span selection;
    // One end of a selection is normally the caret, whose offset is already known, so only the
    // other end has to be converted.
    if (end > start)
        selection = {start == caretPosition ? caret : offsetOf(start), end == caretPosition ? caret : offsetOf(end)};
    if (caret != m_caretOffset) {
        m_caretOffset = caret;
        QAccessibleTextCursorEvent event(editor, caret);
        notify(&event);
    }
    if (selection.start != m_selection.start || selection.end != m_selection.end) {
        m_selection = selection;
        QAccessibleTextSelectionEvent event(editor, selection.start, selection.end);
        event.setCursorPosition(caret);
        notify(&event);
    }
}

// Starts afresh after a whole-text change: index, anchor, and the caret and selection last
// announced are all forgotten.
void MemoAccessible::onReplaced()
{
    dropIndex();
    // No real caret has this offset, so the onUpdated() call below announces the caret even if it
    // stands where it stood in the old text.
    m_caretOffset = -1;
    m_selection = {};
    if (!listening())
        return;
    // One change for the whole text, without it: what an assistive
    // technology wants next, it reads.
    QAccessibleTextUpdateEvent event(widget(), 0, QString(), QString());
    notify(&event);
    // Called by hand, after the update event, so that listeners learn of the new text before they
    // hear where the caret is in it.
    onUpdated(Sci::SC_UPDATE_SELECTION);
}

} // namespace platform
