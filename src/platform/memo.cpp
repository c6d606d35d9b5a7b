#include "memo.h"

#include "clipboardtext.h"
#include "errorreport.h"
#include "memoaccessible.h"
#include "memoeditor.h"
#include "pastedtext.h"
#include "systemcolor.h"
#include "core/textbytes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace platform {

namespace {
// The widget's positions are 32-bit: the largest text they allow, less a
// little for the widget's own arithmetic past the end.
constexpr qsizetype defaultCapacity = (qsizetype(1) << 31) - qsizetype(1024) * 1024;
qsizetype memoCapacity = defaultCapacity;
// About 0.2 s of wrapping.
constexpr qsizetype defaultBackgroundWrapLimit = qsizetype(16) * 1024 * 1024;
qsizetype memoBackgroundWrapLimit = defaultBackgroundWrapLimit;

// What the widget reports of changes: before one, so that a print job's view
// of the text is copied first, and after it, for the modified flag.
constexpr long modEvents = Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT
    | Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;

// The widget's fonts have no strike-out: an indicator over the whole text draws it.
constexpr int strikeOutIndicator = Sci::INDIC_CONTAINER;

} // namespace

Memo::Memo(QWidget *parent)
    : QWidget(parent)
    , m_editor(new MemoEditor(*this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    attachFreshDocument();
    m_editor->SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, modEvents);
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1);
    for (int margin = 0; margin < 5; ++margin)
        m_editor->SendScintilla(Sci::SCI_SETMARGINWIDTHN, margin, 0L);
    m_editor->SendScintilla(Sci::SCI_SETMARGINLEFT, 0UL, 2L);
    m_editor->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    m_editor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1);
    m_editor->SendScintilla(Sci::SCI_SETWRAPVISUALFLAGS, Sci::SC_WRAPVISUALFLAG_NONE);
    // A bigger text is wrapped as it is shown, so that it is usable at once
    // instead of after seconds of wrapping in the background.
    m_editor->SendScintilla(Sci::SCI_SETWRAPIDLELIMIT, 0UL, long(memoBackgroundWrapLimit));
    m_editor->SendScintilla(Sci::SCI_SETCARETLINEVISIBLE, 0);
    m_editor->setFrameShape(QFrame::StyledPanel);
    m_editor->setFrameShadow(QFrame::Sunken);

    m_editor->SendScintilla(Sci::SCI_INDICSETSTYLE, strikeOutIndicator, Sci::INDIC_STRIKE);
    m_editor->SendScintilla(Sci::SCI_SETINDICATORCURRENT, strikeOutIndicator);

    connect(m_editor, &Sci::SCN_MODIFIED, this,
            [this](int position, int type, const char *text, int length, int, int, int, int, int, int) {
                onModified(type, position, length, text);
            });

    applyStyle();
    applyWrap();
    // What assistive technologies read instead of the widget's own accessible object.
    MemoAccessible::install();
}

void Memo::attachFreshDocument()
{
    detachSnapshot(); // the old document and its text go
    // A document without style bytes: half the memory per byte of text. Its
    // 32-bit line index is ample for the capacity and half the size of the
    // 64-bit one.
    static_assert(defaultCapacity < (qsizetype(1) << 31));
    const long options = Sci::SC_DOCUMENTOPTION_STYLES_NONE;
    void *doc = reinterpret_cast<void *>(m_editor->SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL, options));
    m_editor->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, doc);
    m_editor->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, doc);
    m_editor->SendScintilla(Sci::SCI_SETEOLMODE, Sci::SC_EOL_CRLF);
}

void Memo::recover(bool changing) noexcept
{
    if (changing)
        m_modified = true; // the change may have happened in part: the text counts as changed
    try {
        const long anchor = m_editor->SendScintilla(Sci::SCI_GETANCHOR);
        const long caret = m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long top = topLine();
        // The document's text and lines are in step after any failure; the
        // view's own record of the lines may not be: attaching the document
        // again builds that anew. Unwrapped: attached wrapped, the view lays
        // out every line at once, and the longest (a paste that ran the
        // memory out, say) needs several times its length again. The wrap
        // comes back below and is laid out a screen at a time.
        m_editor->SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_NONE);
        void *doc = m_editor->SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER);
        m_editor->SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0UL, doc);
        m_editor->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, doc);
        // Only once attached: a failure inside leaves the view's reference
        // ours, and the fresh document below releases it.
        m_editor->SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, doc);
        m_editor->SendScintilla(Sci::SCI_SETCODEPAGE, holdsUtf8() ? Sci::SC_CP_UTF8 : 0);
        m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, modEvents);
        m_loading = false;
        m_editor->setUpdatesEnabled(true);
        applyWrap();
        applyStrikeOut();
        // Not SCI_SETSEL: it scrolls to the caret, which lays out the
        // caret's line, and the top line below puts the view back anyway.
        m_editor->SendScintilla(Sci::SCI_SETEMPTYSELECTION, (unsigned long)caret);
        m_editor->SendScintilla(Sci::SCI_SETANCHOR, (unsigned long)anchor);
        showLineAtTop(top);
        emit textMended();
        return;
    } catch (...) {
    }
    try {
        attachFreshDocument();
        endLoad(Encoding::Utf8);
    } catch (...) {
    }
    emit textLost();
}

void Memo::reportEventFailure(const QEvent *e)
{
    // No box in the middle of painting.
    if (e->type() == QEvent::Paint)
        reportCurrentExceptionLater();
    else
        reportCurrentException();
}

qsizetype Memo::capacity()
{
    return memoCapacity;
}

void Memo::setCapacity(qsizetype bytes)
{
    memoCapacity = bytes;
}

qsizetype Memo::backgroundWrapLimit()
{
    return memoBackgroundWrapLimit;
}

void Memo::setBackgroundWrapLimit(qsizetype bytes)
{
    memoBackgroundWrapLimit = bytes;
}

QByteArrayView Memo::bytes() const
{
    const qsizetype len = byteLength();
    if (len == 0)
        return {};
    const char *p = static_cast<const char *>(m_editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArrayView(p, len);
}

qsizetype Memo::byteLength() const
{
    return qsizetype(m_editor->SendScintilla(Sci::SCI_GETLENGTH));
}

QByteArrayView Memo::range(qsizetype start, qsizetype end) const
{
    if (end <= start)
        return {};
    const char *p = static_cast<const char *>(
        reinterpret_cast<void *>(m_editor->SendScintilla(Sci::SCI_GETRANGEPOINTER, (unsigned long)start,
                                                         long(end - start))));
    return QByteArrayView(p, end - start);
}

QByteArrayView Memo::rangeBesideGap(qsizetype start, qsizetype end) const
{
    const qsizetype gap = qsizetype(m_editor->SendScintilla(Sci::SCI_GETGAPPOSITION));
    return range(start, start < gap ? std::min(end, gap) : end);
}

void Memo::beginLoad(qsizetype expectedLength, qsizetype expectedLines)
{
    detachSnapshot(); // the text goes with no word from the widget
    emit textAboutToBeReplaced();
    m_loading = true;
    // Not painted while the text comes in: the progress box lets the window
    // repaint, and each edit drops the widget's layouts, so a long first
    // line would be measured again for every repaint.
    m_editor->setUpdatesEnabled(false);
    m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0);
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0);
    m_editor->SendScintilla(Sci::SCI_CLEARALL);
    // Wrapping is switched on only once the text is in: laying out while
    // appending costs more than one pass at the end.
    m_editor->SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_NONE);
    // NOTE: room for the whole text at once, with some to spare for a wrong
    // guess and for typing: a buffer that fills up is copied into a bigger
    // one, with both in memory at once, and the first key after a big load
    // would wait for that.
    const qsizetype spare = std::max<qsizetype>(1024 * 1024, expectedLength / 64);
    m_editor->SendScintilla(Sci::SCI_ALLOCATE, (unsigned long)(expectedLength + spare));
    // The same for the line index.
    const qsizetype lines = expectedLines >= 0 ? expectedLines + expectedLines / 16 + 16 : expectedLength / 64;
    m_editor->SendScintilla(Sci::SCI_ALLOCATELINES, (unsigned long)lines);
}

void Memo::appendLoad(QByteArrayView piece)
{
    if (!piece.isEmpty())
        m_editor->SendScintilla(Sci::SCI_APPENDTEXT, (uintptr_t)piece.size(), piece.data());
}

void Memo::endLoad(Encoding encoding)
{
    m_editor->setUpdatesEnabled(true);
    m_encoding = encoding;
    m_editor->SendScintilla(Sci::SCI_SETCODEPAGE, holdsUtf8() ? Sci::SC_CP_UTF8 : 0);
    m_editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, modEvents);
    m_editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1);
    m_editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    applyWrap();
    applyStrikeOut();
    m_undone = false;
    m_modified = false;
    m_loading = false;
    emit textReplaced();
}

Memo::~Memo()
{
    detachSnapshot();
    // The widget goes first, while the Memo is whole: a widget that loses
    // the focus as it goes still hands that event to the Memo.
    delete m_editor;
}

void Memo::abortLoad()
{
    // The text goes, and then the document itself: a fresh one gives back
    // the room reserved for the text, and holds nothing even when a failure
    // inside the widget left the old one unable to delete its text. Only
    // when neither could be done is the text (of the failed load) still there.
    bool empty = false;
    try {
        m_editor->SendScintilla(Sci::SCI_CLEARALL);
        empty = byteLength() == 0;
    } catch (...) {
    }
    try {
        attachFreshDocument();
        empty = true;
    } catch (...) {
    }
    try {
        endLoad(Encoding::Utf8);
    } catch (...) {
        recover(false);
    }
    if (!empty)
        emit textLost();
}

void Memo::clear()
{
    beginLoad(0);
    endLoad(Encoding::Utf8);
}

void Memo::setModified(bool on)
{
    m_modified = on;
}

void Memo::onModified(int type, qsizetype position, qsizetype length, const char *text)
{
    if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)) {
        detachSnapshot();
        return;
    }
    if (m_loading || !(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)))
        return;
    m_modified = true;
    if (type & Sci::SC_PERFORMED_USER)
        m_undone = false;
    if (type & Sci::SC_MOD_INSERTTEXT)
        emit inserted(position, QByteArrayView(text, length));
    else
        emit deleted(position, length);
    if (m_strikeOut && (type & Sci::SC_MOD_INSERTTEXT))
        m_editor->SendScintilla(Sci::SCI_INDICATORFILLRANGE, (unsigned long)position, long(length));
}

int Memo::lineCount() const
{
    const qsizetype len = byteLength();
    if (len == 0)
        return 0;
    int lines = int(m_editor->SendScintilla(Sci::SCI_GETLINECOUNT));
    if (m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(lines - 1)) == len)
        --lines; // the empty line after a final line break is not counted
    return lines;
}

long Memo::topLine() const
{
    return m_editor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, m_editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
}

void Memo::showLineAtTop(long line)
{
    m_editor->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE,
                            m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)line));
}

void Memo::wrapAll() const
{
    // The widget wraps lines as they are shown (and small texts in the
    // background); finishing every pending line now, at the current width,
    // makes the display-line messages below exact.
    m_editor->SendScintilla(Sci::SCI_WRAPPENDINGLINES);
}

int Memo::displayRows(int line) const
{
    return int(m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)(line + 1))
               - m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)line));
}

void Memo::appendDisplayRows(int line, int rows, std::vector<core::TextRows::Span> &out) const
{
    const qsizetype start = m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    const qsizetype end = m_editor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)line);
    if (rows <= 1) {
        out.push_back({start, end - start});
        return;
    }
    // The widget does not tell where a display row starts, but it tells the y
    // of any position: a row starts at the first position whose y lies a
    // further row height down. The line's layout stays cached meanwhile.
    const long height = std::max(1L, m_editor->SendScintilla(Sci::SCI_TEXTHEIGHT, (unsigned long)line));
    const long top = m_editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(start));
    auto rowOf = [&](qsizetype pos) {
        return (m_editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(pos)) - top + height / 2) / height;
    };
    qsizetype rowStart = start;
    for (int row = 1; row < rows; ++row) {
        qsizetype lo = rowStart + 1, hi = end;
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (rowOf(mid) >= row)
                hi = mid;
            else
                lo = mid + 1;
        }
        out.push_back({rowStart, lo - rowStart});
        rowStart = lo;
    }
    out.push_back({rowStart, end - rowStart});
}

int Memo::rowCount() const
{
    const int lines = lineCount();
    if (!m_wordWrap || lines == 0)
        return lines;
    wrapAll();
    return int(m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)lines));
}

QByteArray Memo::row(int index) const
{
    if (index < 0)
        return {};
    if (!m_wordWrap) {
        if (index >= lineCount())
            return {};
        const long start = m_editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)index);
        const long end = m_editor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)index);
        return range(start, end).toByteArray();
    }
    if (index >= rowCount())
        return {};
    const int line = int(m_editor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, (unsigned long)index));
    const int rowInLine = index - int(m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)line));
    std::vector<core::TextRows::Span> spans;
    appendDisplayRows(line, displayRows(line), spans);
    const core::TextRows::Span &s = spans.at(size_t(rowInLine));
    return range(s.start, s.start + s.length).toByteArray();
}

core::TextRows Memo::rows() const
{
    const int lines = lineCount();
    std::vector<core::TextRows::Span> spans;
    if (m_wordWrap && lines > 0) {
        wrapAll();
        spans.reserve(size_t(m_editor->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)lines)));
        for (int l = 0; l < lines; ++l)
            appendDisplayRows(l, displayRows(l), spans);
    } else {
        spans.reserve(size_t(lines));
        for (int l = 0; l < lines; ++l)
            appendDisplayRows(l, 1, spans);
    }
    return core::TextRows(snapshot(), std::move(spans), holdsUtf8());
}

std::shared_ptr<const QByteArray> Memo::snapshot() const
{
    if (std::shared_ptr<QByteArray> held = m_snapshot.lock())
        return held;
    // The widget's own bytes, until the text is about to change: the gap is
    // moved past them once, and nothing moves them again before an edit.
    const QByteArrayView text = bytes();
    auto held = std::make_shared<QByteArray>(QByteArray::fromRawData(text.data(), text.size()));
    m_snapshot = held;
    return held;
}

void Memo::detachSnapshot() const
{
    if (std::shared_ptr<QByteArray> held = m_snapshot.lock()) {
        m_snapshot.reset();
        // Called as the widget is about to change: nothing may be thrown into it.
        try {
            *held = QByteArray(held->constData(), held->size());
        } catch (...) {
            *held = QByteArray(); // the holder's rows come out empty rather than changed
        }
    }
}

/** The text in the widget's two halves around its gap: reading it moves nothing. */
class Memo::TextPieces : public core::ByteSource
{
public:
    explicit TextPieces(const Memo &memo)
        : m_memo(memo)
    {
    }

    qsizetype size() const override { return m_memo.byteLength(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override
    {
        // The gap is asked afresh each time: a reader meanwhile may have
        // moved it, though not the text.
        return m_memo.rangeBesideGap(offset, std::min(offset + most, size()));
    }

private:
    const Memo &m_memo;
};

/** The text's pieces, held unchanged while it lives: the editor is read-only meanwhile. */
class Memo::HeldText : public TextPieces
{
public:
    explicit HeldText(Memo &memo)
        : TextPieces(memo)
        , m_memo(memo)
        , m_wasReadOnly(memo.m_editor->SendScintilla(Sci::SCI_GETREADONLY) != 0)
    {
        m_memo.m_editor->SendScintilla(Sci::SCI_SETREADONLY, 1);
    }
    ~HeldText() override { m_memo.m_editor->SendScintilla(Sci::SCI_SETREADONLY, long(m_wasReadOnly)); }

private:
    Memo &m_memo;
    bool m_wasReadOnly;
};

std::unique_ptr<core::ByteSource> Memo::heldText()
{
    return std::make_unique<HeldText>(*this);
}

void Memo::undo()
{
    if (isBusy())
        return;
    // The size of a step is known only once it is taken: one that grows the
    // text past the capacity is taken back at once.
    const bool wasModified = m_modified;
    auto refuseOverCapacity = [&](int back) {
        if (byteLength() <= capacity())
            return;
        m_editor->SendScintilla(back);
        m_modified = wasModified;
        throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    };
    change([&] {
        if (m_undone && m_editor->SendScintilla(Sci::SCI_CANREDO)) {
            m_editor->SendScintilla(Sci::SCI_REDO);
            refuseOverCapacity(Sci::SCI_UNDO);
            m_undone = false;
        } else if (m_editor->SendScintilla(Sci::SCI_CANUNDO)) {
            m_editor->SendScintilla(Sci::SCI_UNDO);
            refuseOverCapacity(Sci::SCI_REDO);
            m_undone = true;
        }
    });
}

void Memo::copy()
{
    const long start = m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (end <= start)
        return;
    // The bytes as they are, from both sides of the widget's gap without
    // moving it: turned into text only when something pastes them.
    auto selected = std::make_unique<ClipboardText>(end - start, holdsUtf8());
    TextPieces(*this).copyTo(start, end - start, selected->data());
    QApplication::clipboard()->setMimeData(selected.release());
}

void Memo::cut()
{
    if (isBusy())
        return;
    const long start = m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
    if (end <= start)
        return;
    copy();
    change([&] { replaceSelection({}); });
}

void Memo::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void Memo::pasteFrom(QClipboard::Mode mode, qsizetype at)
{
    // The X selection this editor offers is what it has selected, read when
    // asked: the caret goes to @p at, deselecting it, once it is read.
    const auto moveCaret = [this, at] {
        if (at >= 0)
            m_editor->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)at);
    };
    if (isBusy()) {
        moveCaret();
        return;
    }
    const PastedText pasted(mode, this, capacity());
    const QMimeData *data = pasted.mimeData();
    if (!data || !data->hasText()) {
        moveCaret();
        return;
    }
    // Our own copy in the same encoding goes in as the bytes it was.
    if (const ClipboardText *own = ClipboardText::from(data);
        own && (own->isUtf8() ? holdsUtf8() && own->isValidUtf8() : !holdsUtf8())) {
        QByteArray normalised;
        QByteArrayView inserted = own->bytes();
        if (!core::hasOnlyCrLfBreaks(inserted)) {
            normalised = core::normaliseLineBreaks(inserted);
            inserted = normalised;
        }
        moveCaret();
        if (!inserted.isEmpty())
            insertOverSelection(inserted);
        return;
    }
    const QString text = data->text();
    moveCaret();
    if (!text.isEmpty())
        insertOverSelection(text);
}

void Memo::selectAll(bool select)
{
    if (select)
        m_editor->SendScintilla(Sci::SCI_SELECTALL);
    else
        m_editor->SendScintilla(Sci::SCI_SETEMPTYSELECTION, m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

void Memo::replaceSelection(QByteArrayView bytes)
{
    // Through the target, which takes a length: the selection call stops at a NUL.
    const long start = m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
    // Inserted wrapped, every line of a big paste is laid out at once (minutes
    // for a GiB): unwrapped, the wrap comes back laid out as it is shown.
    const bool unwrap = m_wordWrap && bytes.size() > memoBackgroundWrapLimit;
    if (unwrap)
        m_editor->SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_NONE);
    m_editor->SendScintilla(Sci::SCI_SETTARGETRANGE, (unsigned long)start, end);
    m_editor->SendScintilla(Sci::SCI_REPLACETARGET, (uintptr_t)bytes.size(), bytes.isEmpty() ? "" : bytes.data());
    if (unwrap)
        applyWrap();
    m_editor->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)(start + bytes.size()));
    m_editor->SendScintilla(Sci::SCI_SCROLLCARET);
}

bool Memo::isBusy() const
{
    return m_loading || m_editor->SendScintilla(Sci::SCI_GETREADONLY) != 0;
}

void Memo::replaceRange(qsizetype start, qsizetype end, const QString &text)
{
    // Nothing changes a text that is being loaded or saved: a load would
    // mark it unmodified, and a save writes what it held at its start.
    if (isBusy())
        return;
    // As a paste over the range selected: a conversion carries the selection along.
    m_editor->SendScintilla(Sci::SCI_SETSEL, (unsigned long)start, long(end));
    insertOverSelection(text);
}

void Memo::insertOverSelection(const QString &text)
{
    QByteArray inserted;
    const Admission admission = admit(text, &inserted);
    if (admission == Admission::Refused)
        throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    change([&] {
        if (admission == Admission::ConvertFirst)
            convertToUtf8();
        replaceSelection(inserted);
    });
}

void Memo::insertOverSelection(QByteArrayView bytes)
{
    if (admit(bytes) == Admission::Refused)
        throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    change([&] { replaceSelection(bytes); });
}

Memo::Admission Memo::admit(const QString &text, QByteArray *inserted) const
{
    // An 8-bit text holds the characters up to U+00FF, one byte each.
    const bool convert
        = !holdsUtf8() && !std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    QByteArray bytes = core::normaliseLineBreaks(convert || holdsUtf8() ? text.toUtf8() : text.toLatin1());
    if (lengthAfter(bytes.size(), convert) > capacity())
        return Admission::Refused;
    if (inserted)
        *inserted = std::move(bytes);
    return convert ? Admission::ConvertFirst : Admission::AsIs;
}

Memo::Admission Memo::admit(QByteArrayView inserted) const
{
    return lengthAfter(inserted.size(), false) > capacity() ? Admission::Refused : Admission::AsIs;
}

namespace {
/** Bytes from 0x80 up: each takes two bytes in UTF-8 once an 8-bit text is converted. */
qsizetype highBytes(QByteArrayView bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
}
} // namespace

qsizetype Memo::lengthAfter(qsizetype insertBytes, bool converted) const
{
    const qsizetype start = m_editor->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const qsizetype end = m_editor->SendScintilla(Sci::SCI_GETSELECTIONEND);
    qsizetype length = byteLength();
    qsizetype replaced = end - start;
    if (converted) {
        length += highBytes(bytes());
        replaced += highBytes(range(start, end));
    }
    // Typed into a rectangular selection, the text goes into each of its rows.
    const qsizetype selections = m_editor->SendScintilla(Sci::SCI_GETSELECTIONS);
    if (selections > 1) {
        replaced = 0;
        insertBytes *= selections;
    }
    return length - replaced + insertBytes;
}

void Memo::convertToUtf8()
{
    // A held text keeps its encoding: the save writes its bytes as they were.
    if (isBusy())
        return;
    const QByteArrayView old = bytes();
    // Each byte is one Latin-1 character; a byte from 0x80 up takes two in UTF-8.
    auto utf8Pos = [&old](long pos) {
        return pos + std::count_if(old.begin(), old.begin() + pos, [](char c) { return (c & 0x80) != 0; });
    };
    const long anchor = utf8Pos(m_editor->SendScintilla(Sci::SCI_GETANCHOR));
    const long caret = utf8Pos(m_editor->SendScintilla(Sci::SCI_GETCURRENTPOS));
    const QByteArray converted = QString::fromLatin1(old).toUtf8();
    const bool wasModified = m_modified;
    const long top = topLine();
    // Kept until the new text is in, to put back when it cannot be.
    const QByteArray original = old.toByteArray();

    emit convertingToUtf8();
    // Told once whatever happens: a failure below leaves the old text (or none, textLost()).
    struct Converted {
        Memo *memo;
        bool done = false;
        ~Converted()
        {
            if (!done)
                emit memo->convertedToUtf8(false);
        }
    } told{this};
    try {
        beginLoad(converted.size());
        appendLoad(converted);
        endLoad(Encoding::Utf8);
    } catch (...) {
        try {
            abortLoad();
            beginLoad(original.size());
            appendLoad(original);
            endLoad(Encoding::EightBit);
            m_modified = wasModified;
        } catch (...) {
            abortLoad();
            emit textLost();
        }
        throw;
    }

    m_modified = wasModified;
    m_editor->SendScintilla(Sci::SCI_SETSEL, (unsigned long)anchor, caret);
    told.done = true;
    emit convertedToUtf8(true);
    showLineAtTop(top);
}

void Memo::setWordWrap(bool on)
{
    m_wordWrap = on;
    applyWrap();
}

void Memo::applyWrap()
{
    // The widget keeps the number of the top row, which names another line
    // once rows and lines differ: keep the line instead.
    const long top = topLine();
    m_editor->SendScintilla(Sci::SCI_SETWRAPMODE, m_wordWrap ? Sci::SC_WRAP_WORD : Sci::SC_WRAP_NONE);
    m_editor->SendScintilla(Sci::SCI_SETHSCROLLBAR, m_wordWrap ? 0 : 1);
    // The widget resets the bars' policies on each of the calls above. Bars
    // that are always there (disabled when not needed) also spare a re-wrap
    // each time the vertical one would come or go.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setHorizontalScrollBarPolicy(m_wordWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // NOTE: unwrapping shrinks the scroll range, and the bar's clamped value
    // would scroll to another line: the rows are counted again at once.
    if (!m_wordWrap)
        wrapAll();
    showLineAtTop(top);
}

void Memo::setFontName(const QString &name)
{
    // The font keeps no more, wherever its name comes from, so the settings
    // file never holds a longer name than the next start finds.
    qsizetype end = 0;
    for (qsizetype n = 0; n < maxFontNameLength && end < name.size(); ++n)
        end += name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate() ? 2 : 1;
    m_fontName = name.left(end);
    applyStyle();
}

void Memo::setFontSize(int points)
{
    m_fontSize = points;
    applyStyle();
}

void Memo::setFontStyle(bool bold, bool italic, bool underline, bool strikeOut)
{
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
    m_strikeOut = strikeOut;
    applyStyle();
    applyStrikeOut();
}

QString Memo::shownFamily() const
{
    // A name kept at its 31 characters may be the beginning of a longer
    // family's: that family is meant, not a fallback.
    if (m_fontName.size() < maxFontNameLength || QFontDatabase::hasFamily(m_fontName))
        return m_fontName;
    for (const QString &family : QFontDatabase::families()) {
        if (family.startsWith(m_fontName, Qt::CaseInsensitive))
            return family;
    }
    return m_fontName;
}

QFont Memo::displayFont() const
{
    QFont f(shownFamily());
    // In 64 bits: the smallest int has no positive counterpart.
    const qint64 points = qAbs(qint64(m_fontSize));
    f.setPointSize(points == 0 ? 8 : int(qMin<qint64>(points, std::numeric_limits<int>::max())));
    f.setBold(m_bold);
    f.setItalic(m_italic);
    f.setUnderline(m_underline);
    f.setStrikeOut(m_strikeOut);
    return f;
}

void Memo::setTextColor(core::ColorValue value)
{
    m_textColor = value;
    applyStyle();
}

void Memo::setColor(core::ColorValue value)
{
    m_color = value;
    applyStyle();
}

void Memo::applyStyle()
{
    const QFont f = displayFont();
    const QColor fore = toQColor(m_textColor);
    const QColor back = toQColor(m_color);
    m_editor->SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, f.family().toUtf8().constData());
    m_editor->SendScintilla(Sci::SCI_STYLESETSIZE, Sci::STYLE_DEFAULT, f.pointSize());
    m_editor->SendScintilla(Sci::SCI_STYLESETBOLD, Sci::STYLE_DEFAULT, long(m_bold));
    m_editor->SendScintilla(Sci::SCI_STYLESETITALIC, Sci::STYLE_DEFAULT, long(m_italic));
    m_editor->SendScintilla(Sci::SCI_STYLESETUNDERLINE, Sci::STYLE_DEFAULT, long(m_underline));
    m_editor->SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_DEFAULT, fore);
    m_editor->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, back);
    m_editor->SendScintilla(Sci::SCI_STYLECLEARALL);
    m_editor->SendScintilla(Sci::SCI_SETCARETFORE, fore);
    m_editor->SendScintilla(Sci::SCI_INDICSETFORE, strikeOutIndicator, fore);
}

void Memo::applyStrikeOut()
{
    const long len = long(byteLength());
    m_editor->SendScintilla(m_strikeOut ? Sci::SCI_INDICATORFILLRANGE : Sci::SCI_INDICATORCLEARRANGE, 0UL, len);
}

void Memo::setPopupMenu(QMenu *menu)
{
    m_editor->setPopupMenu(menu);
}

void Memo::setMenuItems(const QList<QAction *> &items)
{
    m_editor->setMenuItems(items);
}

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
} // namespace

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
    m_editor->drawText(e);
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return static_cast<const QWidget *>(m_editor)->inputMethodQuery(query);
}

} // namespace platform
