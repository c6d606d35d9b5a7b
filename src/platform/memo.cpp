#include "memo.h"

#include "clipboardtext.h"
#include "errorreport.h"
#include "memoaccessible.h"
#include "memoeditor.h"
#include "pastedtext.h"
#include "systemcolor.h"
#include "core/textbytes.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace platform {

namespace {
// The widget's names, unqualified as they were while Memo was the widget.
using QsciScintillaBase::INDIC_CONTAINER, QsciScintillaBase::INDIC_STRIKE, QsciScintillaBase::SCI_ADDREFDOCUMENT,
    QsciScintillaBase::SCI_ALLOCATE, QsciScintillaBase::SCI_ALLOCATELINES, QsciScintillaBase::SCI_APPENDTEXT,
    QsciScintillaBase::SCI_CANREDO, QsciScintillaBase::SCI_CANUNDO, QsciScintillaBase::SCI_CLEARALL,
    QsciScintillaBase::SCI_CREATEDOCUMENT, QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
    QsciScintillaBase::SCI_DOCUMENTEND, QsciScintillaBase::SCI_DOCUMENTSTART, QsciScintillaBase::SCI_EMPTYUNDOBUFFER,
    QsciScintillaBase::SCI_GETANCHOR, QsciScintillaBase::SCI_GETCHARACTERPOINTER,
    QsciScintillaBase::SCI_GETCURRENTPOS, QsciScintillaBase::SCI_GETDOCPOINTER,
    QsciScintillaBase::SCI_GETFIRSTVISIBLELINE, QsciScintillaBase::SCI_GETGAPPOSITION,
    QsciScintillaBase::SCI_GETLENGTH, QsciScintillaBase::SCI_GETLINECOUNT, QsciScintillaBase::SCI_GETREADONLY,
    QsciScintillaBase::SCI_GETLINEENDPOSITION, QsciScintillaBase::SCI_GETOVERTYPE,
    QsciScintillaBase::SCI_GETRANGEPOINTER, QsciScintillaBase::SCI_GETRECTANGULARSELECTIONANCHOR,
    QsciScintillaBase::SCI_GETRECTANGULARSELECTIONCARET, QsciScintillaBase::SCI_GETSELECTIONEND,
    QsciScintillaBase::SCI_GETSELECTIONMODE, QsciScintillaBase::SCI_GETSELECTIONS,
    QsciScintillaBase::SCI_GETSELECTIONSTART, QsciScintillaBase::SCI_GETXOFFSET, QsciScintillaBase::SCI_GETZOOM,
    QsciScintillaBase::SCI_GOTOLINE, QsciScintillaBase::SCI_GOTOPOS, QsciScintillaBase::SCI_HIDESELECTION,
    QsciScintillaBase::SCI_INDICATORCLEARRANGE, QsciScintillaBase::SCI_INDICATORFILLRANGE,
    QsciScintillaBase::SCI_INDICATORVALUEAT, QsciScintillaBase::SCI_INDICSETFORE,
    QsciScintillaBase::SCI_INDICSETSTYLE, QsciScintillaBase::SCI_LINESONSCREEN,
    QsciScintillaBase::SCI_POINTXFROMPOSITION, QsciScintillaBase::SCI_POINTYFROMPOSITION,
    QsciScintillaBase::SCI_POSITIONAFTER, QsciScintillaBase::SCI_POSITIONFROMLINE,
    QsciScintillaBase::SCI_POSITIONFROMPOINT, QsciScintillaBase::SCI_REDO, QsciScintillaBase::SCI_RELEASEDOCUMENT,
    QsciScintillaBase::SCI_REPLACETARGET, QsciScintillaBase::SCI_SCROLLCARET, QsciScintillaBase::SCI_SELECTALL,
    QsciScintillaBase::SCI_SELECTIONISRECTANGLE, QsciScintillaBase::SCI_SETADDITIONALSELECTIONTYPING,
    QsciScintillaBase::SCI_SETANCHOR, QsciScintillaBase::SCI_SETCARETFORE, QsciScintillaBase::SCI_SETCARETLINEVISIBLE,
    QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SCI_SETDOCPOINTER,
    QsciScintillaBase::SCI_SETEMPTYSELECTION, QsciScintillaBase::SCI_SETEOLMODE,
    QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, QsciScintillaBase::SCI_SETHSCROLLBAR,
    QsciScintillaBase::SCI_SETINDICATORCURRENT, QsciScintillaBase::SCI_SETMARGINLEFT,
    QsciScintillaBase::SCI_SETMARGINWIDTHN, QsciScintillaBase::SCI_SETMODEVENTMASK,
    QsciScintillaBase::SCI_SETMOUSESELECTIONRECTANGULARSWITCH, QsciScintillaBase::SCI_SETMULTIPLESELECTION,
    QsciScintillaBase::SCI_SETREADONLY, QsciScintillaBase::SCI_SETSCROLLWIDTH,
    QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING,
    QsciScintillaBase::SCI_SETSEL, QsciScintillaBase::SCI_SETTARGETRANGE, QsciScintillaBase::SCI_SETUNDOCOLLECTION,
    QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS, QsciScintillaBase::SCI_SETWRAPIDLELIMIT,
    QsciScintillaBase::SCI_SETWRAPMODE, QsciScintillaBase::SCI_SETWRAPVISUALFLAGS, QsciScintillaBase::SCI_SETXOFFSET,
    QsciScintillaBase::SCI_SETZOOM, QsciScintillaBase::SCI_STYLECLEARALL, QsciScintillaBase::SCI_STYLEGETBACK,
    QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLESETBACK, QsciScintillaBase::SCI_STYLESETBOLD,
    QsciScintillaBase::SCI_STYLESETFONT, QsciScintillaBase::SCI_STYLESETFORE, QsciScintillaBase::SCI_STYLESETITALIC,
    QsciScintillaBase::SCI_STYLESETSIZE, QsciScintillaBase::SCI_STYLESETUNDERLINE, QsciScintillaBase::SCI_TEXTHEIGHT,
    QsciScintillaBase::SCI_UNDO, QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, QsciScintillaBase::SCI_WRAPPENDINGLINES,
    QsciScintillaBase::SCVS_NONE, QsciScintillaBase::SC_CP_UTF8, QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE,
    QsciScintillaBase::SC_EOL_CRLF, QsciScintillaBase::SC_MOD_BEFOREDELETE, QsciScintillaBase::SC_MOD_BEFOREINSERT,
    QsciScintillaBase::SC_MOD_DELETETEXT, QsciScintillaBase::SC_MOD_INSERTTEXT,
    QsciScintillaBase::SC_PERFORMED_USER, QsciScintillaBase::SC_SEL_STREAM, QsciScintillaBase::SC_WRAPVISUALFLAG_NONE,
    QsciScintillaBase::SC_WRAP_NONE, QsciScintillaBase::SC_WRAP_WORD, QsciScintillaBase::STYLE_DEFAULT;

// The widget's positions are 32-bit: the largest text they allow, less a
// little for the widget's own arithmetic past the end.
constexpr qsizetype defaultCapacity = (qsizetype(1) << 31) - qsizetype(1024) * 1024;
qsizetype memoCapacity = defaultCapacity;
// About 0.2 s of wrapping.
constexpr qsizetype defaultBackgroundWrapLimit = qsizetype(16) * 1024 * 1024;
qsizetype memoBackgroundWrapLimit = defaultBackgroundWrapLimit;

// What the widget reports of changes: before one, so that a print job's view
// of the text is copied first, and after it, for the modified flag.
constexpr long modEvents = QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT
    | QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;

// The widget's fonts have no strike-out: an indicator over the whole text draws it.
constexpr int strikeOutIndicator = QsciScintillaBase::INDIC_CONTAINER;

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
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendScintilla(SCI_SETMODEVENTMASK, modEvents);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    for (int margin = 0; margin < 5; ++margin)
        SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 2L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_NONE);
    // A bigger text is wrapped as it is shown, so that it is usable at once
    // instead of after seconds of wrapping in the background.
    SendScintilla(SCI_SETWRAPIDLELIMIT, 0UL, long(memoBackgroundWrapLimit));
    SendScintilla(SCI_SETCARETLINEVISIBLE, 0);
    m_editor->setFrameShape(QFrame::StyledPanel);
    m_editor->setFrameShadow(QFrame::Sunken);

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
    connect(m_editor, &QsciScintillaBase::SCN_ZOOM, this, [this] {
        if (SendScintilla(SCI_GETZOOM) != 0)
            SendScintilla(SCI_SETZOOM, 0L);
    });

    SendScintilla(SCI_INDICSETSTYLE, strikeOutIndicator, INDIC_STRIKE);
    SendScintilla(SCI_SETINDICATORCURRENT, strikeOutIndicator);

    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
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
    const long options = SC_DOCUMENTOPTION_STYLES_NONE;
    void *doc = reinterpret_cast<void *>(SendScintilla(SCI_CREATEDOCUMENT, 0UL, options));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, doc);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, doc);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
}

template <class F>
void Memo::change(F &&body)
{
    try {
        body();
    } catch (const Error &) {
        throw; // our own refusals come before the widget changes anything
    } catch (...) {
        recover(true);
        throw;
    }
}

void Memo::recover(bool changing) noexcept
{
    if (changing)
        m_modified = true; // the change may have happened in part: the text counts as changed
    try {
        const long anchor = SendScintilla(SCI_GETANCHOR);
        const long caret = SendScintilla(SCI_GETCURRENTPOS);
        const long top = SendScintilla(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE));
        // The document's text and lines are in step after any failure; the
        // view's own record of the lines may not be: attaching the document
        // again builds that anew. Unwrapped: attached wrapped, the view lays
        // out every line at once, and the longest (a paste that ran the
        // memory out, say) needs several times its length again. The wrap
        // comes back below and is laid out a screen at a time.
        SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
        void *doc = SendScintillaPtrResult(SCI_GETDOCPOINTER);
        SendScintilla(SCI_ADDREFDOCUMENT, 0UL, doc);
        SendScintilla(SCI_SETDOCPOINTER, 0UL, doc);
        // Only once attached: a failure inside leaves the view's reference
        // ours, and the fresh document below releases it.
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, doc);
        SendScintilla(SCI_SETCODEPAGE, holdsUtf8() ? SC_CP_UTF8 : 0);
        SendScintilla(SCI_SETMODEVENTMASK, modEvents);
        m_loading = false;
        m_editor->setUpdatesEnabled(true);
        applyWrap();
        applyStrikeOut();
        // Not SCI_SETSEL: it scrolls to the caret, which lays out the
        // caret's line, and the top line below puts the view back anyway.
        SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)caret);
        SendScintilla(SCI_SETANCHOR, (unsigned long)anchor);
        SendScintilla(SCI_SETFIRSTVISIBLELINE, SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)top));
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
    const char *p = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(p, len);
}

qsizetype Memo::byteLength() const
{
    return qsizetype(SendScintilla(SCI_GETLENGTH));
}

QByteArrayView Memo::range(qsizetype start, qsizetype end) const
{
    if (end <= start)
        return {};
    const char *p = static_cast<const char *>(
        reinterpret_cast<void *>(SendScintilla(SCI_GETRANGEPOINTER, (unsigned long)start, long(end - start))));
    return QByteArrayView(p, end - start);
}

QByteArrayView Memo::rangeBesideGap(qsizetype start, qsizetype end) const
{
    const qsizetype gap = qsizetype(SendScintilla(SCI_GETGAPPOSITION));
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
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    // Wrapping is switched on only once the text is in: laying out while
    // appending costs more than one pass at the end.
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    // NOTE: room for the whole text at once, with some to spare for a wrong
    // guess and for typing: a buffer that fills up is copied into a bigger
    // one, with both in memory at once, and the first key after a big load
    // would wait for that.
    const qsizetype spare = std::max<qsizetype>(1024 * 1024, expectedLength / 64);
    SendScintilla(SCI_ALLOCATE, (unsigned long)(expectedLength + spare));
    // The same for the line index.
    const qsizetype lines = expectedLines >= 0 ? expectedLines + expectedLines / 16 + 16 : expectedLength / 64;
    SendScintilla(SCI_ALLOCATELINES, (unsigned long)lines);
}

void Memo::appendLoad(QByteArrayView piece)
{
    if (!piece.isEmpty())
        SendScintilla(SCI_APPENDTEXT, (uintptr_t)piece.size(), piece.data());
}

void Memo::endLoad(Encoding encoding)
{
    m_editor->setUpdatesEnabled(true);
    m_encoding = encoding;
    SendScintilla(SCI_SETCODEPAGE, holdsUtf8() ? SC_CP_UTF8 : 0);
    SendScintilla(SCI_SETMODEVENTMASK, modEvents);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0UL);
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
        SendScintilla(SCI_CLEARALL);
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
    if (type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) {
        detachSnapshot();
        return;
    }
    if (m_loading || !(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    m_modified = true;
    if (type & SC_PERFORMED_USER)
        m_undone = false;
    if (type & SC_MOD_INSERTTEXT)
        emit inserted(position, QByteArrayView(text, length));
    else
        emit deleted(position, length);
    if (m_strikeOut && (type & SC_MOD_INSERTTEXT))
        SendScintilla(SCI_INDICATORFILLRANGE, (unsigned long)position, long(length));
}

int Memo::textLineCount() const
{
    const qsizetype len = byteLength();
    if (len == 0)
        return 0;
    int lines = int(SendScintilla(SCI_GETLINECOUNT));
    if (SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)(lines - 1)) == len)
        --lines; // the empty line after a final line break is not counted
    return lines;
}

void Memo::wrapAll() const
{
    // The widget wraps lines as they are shown (and small texts in the
    // background); finishing every pending line now, at the current width,
    // makes the display-line messages below exact.
    SendScintilla(SCI_WRAPPENDINGLINES);
}

int Memo::displayRows(int textLine) const
{
    return int(SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)(textLine + 1))
               - SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)textLine));
}

void Memo::appendDisplayRows(int textLine, int rows, std::vector<TextRows::Span> &out) const
{
    const qsizetype start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)textLine);
    const qsizetype end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)textLine);
    if (rows <= 1) {
        out.push_back({start, end - start});
        return;
    }
    // The widget does not tell where a display row starts, but it tells the y
    // of any position: a row starts at the first position whose y lies a
    // further row height down. The line's layout stays cached meanwhile.
    const long height = std::max(1L, SendScintilla(SCI_TEXTHEIGHT, (unsigned long)textLine));
    const long top = SendScintilla(SCI_POINTYFROMPOSITION, 0UL, long(start));
    auto rowOf = [&](qsizetype pos) {
        return (SendScintilla(SCI_POINTYFROMPOSITION, 0UL, long(pos)) - top + height / 2) / height;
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

int Memo::lineCount() const
{
    const int lines = textLineCount();
    if (!m_wordWrap || lines == 0)
        return lines;
    wrapAll();
    return int(SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)lines));
}

QByteArray Memo::line(int index) const
{
    if (index < 0)
        return {};
    if (!m_wordWrap) {
        if (index >= textLineCount())
            return {};
        const long start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)index);
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)index);
        return range(start, end).toByteArray();
    }
    if (index >= lineCount())
        return {};
    const int textLine = int(SendScintilla(SCI_DOCLINEFROMVISIBLE, (unsigned long)index));
    const int row = index - int(SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)textLine));
    std::vector<TextRows::Span> spans;
    appendDisplayRows(textLine, displayRows(textLine), spans);
    const TextRows::Span &s = spans.at(size_t(row));
    return range(s.start, s.start + s.length).toByteArray();
}

TextRows Memo::rows() const
{
    const int lines = textLineCount();
    std::vector<TextRows::Span> spans;
    if (m_wordWrap && lines > 0) {
        wrapAll();
        spans.reserve(size_t(SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)lines)));
        for (int l = 0; l < lines; ++l)
            appendDisplayRows(l, displayRows(l), spans);
    } else {
        spans.reserve(size_t(lines));
        for (int l = 0; l < lines; ++l)
            appendDisplayRows(l, 1, spans);
    }
    return TextRows(snapshot(), std::move(spans), holdsUtf8());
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
class Memo::TextPieces : public ByteSource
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
        , m_wasReadOnly(memo.SendScintilla(SCI_GETREADONLY) != 0)
    {
        m_memo.SendScintilla(SCI_SETREADONLY, 1);
    }
    ~HeldText() override { m_memo.SendScintilla(SCI_SETREADONLY, long(m_wasReadOnly)); }

private:
    Memo &m_memo;
    bool m_wasReadOnly;
};

std::unique_ptr<ByteSource> Memo::heldText()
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
        SendScintilla(back);
        m_modified = wasModified;
        throw Error(QStringLiteral("Text exceeds memo capacity"));
    };
    change([&] {
        if (m_undone && SendScintilla(SCI_CANREDO)) {
            SendScintilla(SCI_REDO);
            refuseOverCapacity(SCI_UNDO);
            m_undone = false;
        } else if (SendScintilla(SCI_CANUNDO)) {
            SendScintilla(SCI_UNDO);
            refuseOverCapacity(SCI_REDO);
            m_undone = true;
        }
    });
}

void Memo::copy()
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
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
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    if (end <= start)
        return;
    copy();
    change([&] { replaceSelection({}); });
}

void Memo::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void Memo::pasteFrom(QClipboard::Mode mode)
{
    if (isBusy())
        return;
    const PastedText pasted(mode, this);
    const QMimeData *data = pasted.mimeData();
    if (!data || !data->hasText())
        return;
    // Our own copy in the same encoding goes in as the bytes it was.
    if (const ClipboardText *own = ClipboardText::from(data);
        own && (own->isUtf8() ? holdsUtf8() && own->isValidUtf8() : !holdsUtf8())) {
        if (own->bytes().isEmpty())
            return;
        QByteArray normalised;
        QByteArrayView inserted = own->bytes();
        if (!hasOnlyCrLfBreaks(inserted)) {
            normalised = normaliseLineBreaks(inserted);
            inserted = normalised;
        }
        if (!fits(inserted.size(), false))
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        change([&] { replaceSelection(inserted); });
        return;
    }
    const QString text = data->text();
    if (text.isEmpty())
        return;
    const bool convert = needsUtf8(text);
    const QByteArray inserted = insertedBytes(text, convert);
    if (!fits(inserted.size(), convert))
        throw Error(QStringLiteral("Text exceeds memo capacity"));
    change([&] {
        if (convert)
            convertToUtf8();
        replaceSelection(inserted);
    });
}

void Memo::selectAll(bool select)
{
    if (select)
        SendScintilla(SCI_SELECTALL);
    else
        SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_GETCURRENTPOS));
}

void Memo::replaceSelection(QByteArrayView bytes)
{
    // Through the target, which takes a length: the selection call stops at a NUL.
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    // Inserted wrapped, every line of a big paste is laid out at once (minutes
    // for a GiB): unwrapped, the wrap comes back laid out as it is shown.
    const bool unwrap = m_wordWrap && bytes.size() > memoBackgroundWrapLimit;
    if (unwrap)
        SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    SendScintilla(SCI_SETTARGETRANGE, (unsigned long)start, end);
    SendScintilla(SCI_REPLACETARGET, (uintptr_t)bytes.size(), bytes.isEmpty() ? "" : bytes.data());
    if (unwrap)
        applyWrap();
    SendScintilla(SCI_GOTOPOS, (unsigned long)(start + bytes.size()));
    SendScintilla(SCI_SCROLLCARET);
}

bool Memo::isBusy() const
{
    return m_loading || SendScintilla(SCI_GETREADONLY) != 0;
}

void Memo::replaceRange(qsizetype start, qsizetype end, const QString &text)
{
    // Nothing changes a text that is being loaded or saved: a load would
    // mark it unmodified, and a save writes what it held at its start.
    if (isBusy())
        return;
    // As a paste over the range selected: a conversion carries the selection along.
    const bool convert = needsUtf8(text);
    const QByteArray inserted = insertedBytes(text, convert);
    SendScintilla(SCI_SETSEL, (unsigned long)start, long(end));
    if (!fits(inserted.size(), convert))
        throw Error(QStringLiteral("Text exceeds memo capacity"));
    change([&] {
        if (convert)
            convertToUtf8();
        replaceSelection(inserted);
    });
}

QString Memo::decode(QByteArrayView bytes) const
{
    return holdsUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray Memo::encode(const QString &text) const
{
    return holdsUtf8() ? text.toUtf8() : text.toLatin1();
}

QByteArray Memo::insertedBytes(const QString &text, bool converted) const
{
    return normaliseLineBreaks(converted ? text.toUtf8() : encode(text));
}

bool Memo::needsUtf8(const QString &text) const
{
    return !holdsUtf8() && !std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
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
    const qsizetype start = SendScintilla(SCI_GETSELECTIONSTART);
    const qsizetype end = SendScintilla(SCI_GETSELECTIONEND);
    qsizetype length = byteLength();
    qsizetype replaced = end - start;
    if (converted) {
        length += highBytes(bytes());
        replaced += highBytes(range(start, end));
    }
    // Typed into a rectangular selection, the text goes into each of its rows.
    const qsizetype selections = SendScintilla(SCI_GETSELECTIONS);
    if (selections > 1) {
        replaced = 0;
        insertBytes *= selections;
    }
    return length - replaced + insertBytes;
}

bool Memo::prepareFor(const QString &text)
{
    if (!needsUtf8(text))
        return false;
    convertToUtf8();
    return true;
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
    const long anchor = utf8Pos(SendScintilla(SCI_GETANCHOR));
    const long caret = utf8Pos(SendScintilla(SCI_GETCURRENTPOS));
    const QByteArray converted = QString::fromLatin1(old).toUtf8();
    const bool wasModified = m_modified;
    const long topLine = SendScintilla(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE));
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
    SendScintilla(SCI_SETSEL, (unsigned long)anchor, caret);
    told.done = true;
    emit convertedToUtf8(true);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)topLine));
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
    const long top = SendScintilla(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE));
    SendScintilla(SCI_SETWRAPMODE, m_wordWrap ? SC_WRAP_WORD : SC_WRAP_NONE);
    SendScintilla(SCI_SETHSCROLLBAR, m_wordWrap ? 0 : 1);
    // The widget resets the bars' policies on each of the calls above. Bars
    // that are always there (disabled when not needed) also spare a re-wrap
    // each time the vertical one would come or go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(m_wordWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // NOTE: unwrapping shrinks the scroll range, and the bar's clamped value
    // would scroll to another line: the rows are counted again at once.
    if (!m_wordWrap)
        wrapAll();
    SendScintilla(SCI_SETFIRSTVISIBLELINE, SendScintilla(SCI_VISIBLEFROMDOCLINE, (unsigned long)top));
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

void Memo::setTextColor(ColorValue value)
{
    m_textColor = value;
    applyStyle();
}

void Memo::setColor(ColorValue value)
{
    m_color = value;
    applyStyle();
}

void Memo::applyStyle()
{
    const QFont f = displayFont();
    const QColor fore = toQColor(m_textColor);
    const QColor back = toQColor(m_color);
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, f.family().toUtf8().constData());
    SendScintilla(SCI_STYLESETSIZE, STYLE_DEFAULT, f.pointSize());
    SendScintilla(SCI_STYLESETBOLD, STYLE_DEFAULT, long(m_bold));
    SendScintilla(SCI_STYLESETITALIC, STYLE_DEFAULT, long(m_italic));
    SendScintilla(SCI_STYLESETUNDERLINE, STYLE_DEFAULT, long(m_underline));
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, fore);
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, back);
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETCARETFORE, fore);
    SendScintilla(SCI_INDICSETFORE, strikeOutIndicator, fore);
}

void Memo::applyStrikeOut()
{
    const long len = long(byteLength());
    SendScintilla(m_strikeOut ? SCI_INDICATORFILLRANGE : SCI_INDICATORCLEARRANGE, 0UL, len);
}

bool Memo::isReserved(const QKeyEvent *e) const
{
    const QKeySequence pressed(e->keyCombination());
    return std::any_of(m_reserved.begin(), m_reserved.end(),
                       [&pressed](const QKeySequence &k) { return k == pressed; });
}

namespace {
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
} // namespace

bool Memo::editorEvent(QEvent *e)
{
    try {
        return handleEvent(e);
    } catch (const Error &) {
        reportEventFailure(e);
    } catch (...) {
        if (e->type() != QEvent::Paint) // painting changes no text
            recover(true);
        reportEventFailure(e);
    }
    return true;
}

bool Memo::editorViewportEvent(QEvent *e)
{
    // Painting, the mouse and drops come through here.
    try {
        return m_editor->QsciScintilla::viewportEvent(e);
    } catch (const Error &) {
        reportEventFailure(e);
    } catch (...) {
        if (e->type() != QEvent::Paint) // painting changes no text
            recover(true);
        reportEventFailure(e);
    }
    return true;
}

bool Memo::handleEvent(QEvent *e)
{
    // The focus may rest on the menu bar (see focusOutEvent) when another
    // window is activated: the selection is hidden then too.
    if (e->type() == QEvent::WindowDeactivate)
        SendScintilla(SCI_HIDESELECTION, 1);
    else if (e->type() == QEvent::WindowActivate && hasFocus())
        SendScintilla(SCI_HIDESELECTION, 0L);
    if (e->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (isReserved(ke) || isAccessKey(ke)) {
            ke->ignore(); // the menus' shortcut fires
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
        if (isReserved(ke)) {
            ke->accept();
            return true;
        }
    }
    return m_editor->QsciScintilla::event(e);
}

void Memo::editorKeyPressEvent(QKeyEvent *e)
{
    emit keyDown(e->key(), e->modifiers());
    // The edit control's own clipboard and undo keys, through the routes
    // that keep every character.
    const QKeyCombination key = e->keyCombination();
    if (key == QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete))
        cut();
    else if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_Insert))
        copy();
    else if (key == QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert))
        paste();
    else if (key == QKeyCombination(Qt::AltModifier, Qt::Key_Backspace))
        undo();
    else if (isAccessKey(e))
        ; // no menu item has this letter: nothing is typed
    else if (isNavigationKey(e->key())
             && !standardCommands()->boundTo((key.toCombined() & ~Qt::KeypadModifier)))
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
            const bool convert = needsUtf8(text);
            if (!fits(insertedBytes(text, convert).size(), convert)) {
                e->accept(); // a key that would grow the text past the capacity does nothing
                return;
            }
            if (convert)
                change([&] { convertToUtf8(); });
        }
        change([&] { m_editor->QsciScintilla::keyPressEvent(e); });
        keepOneStreamSelection();
        return;
    }
    e->accept();
}

void Memo::keepOneStreamSelection()
{
    // What is shown selected is what Copy, Cut and typing act on: a block or
    // extra selections, however made, become the stream between the main
    // selection's ends.
    const bool block = SendScintilla(SCI_SELECTIONISRECTANGLE) != 0;
    if (!block && SendScintilla(SCI_GETSELECTIONS) <= 1 && SendScintilla(SCI_GETSELECTIONMODE) == SC_SEL_STREAM)
        return;
    const long anchor = block ? SendScintilla(SCI_GETRECTANGULARSELECTIONANCHOR) : SendScintilla(SCI_GETANCHOR);
    const long caret = block ? SendScintilla(SCI_GETRECTANGULARSELECTIONCARET) : SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_SETSEL, (unsigned long)anchor, caret);
}

namespace {
/** The event without Ctrl and Alt, which would make a block or extra selection. */
QMouseEvent plainMouseEvent(const QMouseEvent *e)
{
    return QMouseEvent(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                       e->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
                       e->pointingDevice());
}
} // namespace

void Memo::editorMousePressEvent(QMouseEvent *e)
{
    // The X selection pasted by the middle button goes through the same
    // route as Paste, which keeps every character.
    if (e->button() == Qt::MiddleButton) {
        if (QApplication::clipboard()->supportsSelection()) {
            const QPoint at = e->position().toPoint();
            const long pos = SendScintilla(SCI_POSITIONFROMPOINT, (unsigned long)at.x(), long(at.y()));
            SendScintilla(SCI_GOTOPOS, (unsigned long)pos);
            pasteFrom(QClipboard::Selection);
        }
        e->accept();
        return;
    }
    // A press in the selection starts a new one there, as anywhere else:
    // the plain edit control drags no text about.
    if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier))
        SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_GETCURRENTPOS));
    QMouseEvent plain = plainMouseEvent(e);
    m_editor->QsciScintilla::mousePressEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void Memo::editorMouseMoveEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    m_editor->QsciScintilla::mouseMoveEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void Memo::editorMouseReleaseEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    m_editor->QsciScintilla::mouseReleaseEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
    // The context menu comes when the right button is let go, not pressed.
    if (e->button() == Qt::RightButton && m_popup && viewport()->rect().contains(e->position().toPoint())) {
        m_popup->popup(e->globalPosition().toPoint());
        e->accept();
    }
}

void Memo::editorMouseDoubleClickEvent(QMouseEvent *e)
{
    QMouseEvent plain = plainMouseEvent(e);
    m_editor->QsciScintilla::mouseDoubleClickEvent(&plain);
    keepOneStreamSelection();
    e->setAccepted(plain.isAccepted());
}

void Memo::editorWheelEvent(QWheelEvent *e)
{
    // Ctrl with the wheel zooms in the widget; the edit control ignores it.
    if (e->modifiers() & Qt::ControlModifier) {
        e->accept();
        return;
    }
    m_editor->QsciScintilla::wheelEvent(e);
}

void Memo::editorDropEvent(QDropEvent *e)
{
    // A move within the text keeps its length; anything else adds the text.
    const bool moved = e->source() == m_editor && e->dropAction() == Qt::MoveAction;
    if (!moved && e->mimeData()->hasText()) {
        const QString text = e->mimeData()->text();
        const bool convert = needsUtf8(text);
        if (!fits(insertedBytes(text, convert).size(), convert)) {
            e->ignore();
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        }
        // Text dropped from elsewhere may hold characters an 8-bit text cannot.
        // Converted, the text's bytes have moved: the drop point is found again.
        if (convert) {
            change([&] { convertToUtf8(); });
            QDragMoveEvent move(e->position().toPoint(), e->possibleActions(), e->mimeData(), e->buttons(),
                                e->modifiers());
            m_editor->QsciScintilla::dragMoveEvent(&move);
        }
    }
    change([&] { m_editor->QsciScintilla::dropEvent(e); });
}

void Memo::editorInputMethodEvent(QInputMethodEvent *e)
{
    const QString text = e->commitString();
    if (!text.isEmpty()) {
        const bool convert = needsUtf8(text);
        if (!fits(insertedBytes(text, convert).size(), convert)) {
            // The composition ends without its text: it would grow the text past the capacity.
            QInputMethodEvent refused(e->preeditString(), e->attributes());
            refused.setCommitString(QString(), e->replacementStart(), e->replacementLength());
            change([&] { m_editor->QsciScintilla::inputMethodEvent(&refused); });
            e->accept();
            return;
        }
        if (convert)
            change([&] { convertToUtf8(); });
    }
    change([&] { m_editor->QsciScintilla::inputMethodEvent(e); });
}

void Memo::editorContextMenuEvent(QContextMenuEvent *e)
{
    // The mouse's comes at the button's release (editorMouseReleaseEvent);
    // the keyboard's (the Menu key, Shift+F10) at once.
    if (m_popup && e->reason() != QContextMenuEvent::Mouse)
        m_popup->popup(e->globalPos());
    e->accept();
}

void Memo::editorFocusInEvent(QFocusEvent *e)
{
    SendScintilla(SCI_HIDESELECTION, 0);
    m_editor->QsciScintilla::focusInEvent(e);
}

void Memo::editorFocusOutEvent(QFocusEvent *e)
{
    // A menu opened over the editor (its context menu, the menu bar) leaves
    // the keyboard focus here, as the edit control's does: the selection and
    // the caret stay shown.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::MenuBarFocusReason) {
        e->accept();
        return;
    }
    m_editor->QsciScintilla::focusOutEvent(e);
    SendScintilla(SCI_HIDESELECTION, 1);
}

qsizetype Memo::caretPosition() const
{
    return qsizetype(SendScintilla(SCI_GETCURRENTPOS));
}

qsizetype Memo::anchorPosition() const
{
    return qsizetype(SendScintilla(SCI_GETANCHOR));
}

qsizetype Memo::selectionStart() const
{
    return qsizetype(SendScintilla(SCI_GETSELECTIONSTART));
}

qsizetype Memo::selectionEnd() const
{
    return qsizetype(SendScintilla(SCI_GETSELECTIONEND));
}

int Memo::selectionRanges() const
{
    return int(SendScintilla(SCI_GETSELECTIONS));
}

bool Memo::rectangularSelection() const
{
    return SendScintilla(SCI_SELECTIONISRECTANGLE) != 0;
}

void Memo::setSelection(qsizetype anchor, qsizetype caret)
{
    SendScintilla(SCI_SETSEL, (unsigned long)anchor, long(caret));
}

void Memo::moveCaret(qsizetype position)
{
    SendScintilla(SCI_GOTOPOS, (unsigned long)position);
}

void Memo::moveCaretToLine(int line)
{
    SendScintilla(SCI_GOTOLINE, (unsigned long)line);
}

void Memo::moveCaretToStart()
{
    SendScintilla(SCI_DOCUMENTSTART);
}

void Memo::moveCaretToEnd()
{
    SendScintilla(SCI_DOCUMENTEND);
}

qsizetype Memo::positionAfter(qsizetype position) const
{
    return qsizetype(SendScintilla(SCI_POSITIONAFTER, (unsigned long)position));
}

int Memo::firstVisibleRow() const
{
    return int(SendScintilla(SCI_GETFIRSTVISIBLELINE));
}

void Memo::setFirstVisibleRow(int row)
{
    SendScintilla(SCI_SETFIRSTVISIBLELINE, (unsigned long)row);
}

int Memo::topLine() const
{
    return int(SendScintilla(SCI_DOCLINEFROMVISIBLE, (unsigned long)firstVisibleRow()));
}

int Memo::horizontalOffset() const
{
    return int(SendScintilla(SCI_GETXOFFSET));
}

void Memo::setHorizontalOffset(int pixels)
{
    SendScintilla(SCI_SETXOFFSET, (unsigned long)pixels);
}

int Memo::rowHeight() const
{
    return int(SendScintilla(SCI_TEXTHEIGHT, 0UL));
}

int Memo::rowsOnScreen() const
{
    return int(SendScintilla(SCI_LINESONSCREEN));
}

QPoint Memo::pointOf(qsizetype position) const
{
    return {int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, long(position))),
            int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, long(position)))};
}

qsizetype Memo::positionAt(const QPoint &point) const
{
    return qsizetype(SendScintilla(SCI_POSITIONFROMPOINT, (unsigned long)point.x(), long(point.y())));
}

int Memo::zoom() const
{
    return int(SendScintilla(SCI_GETZOOM));
}

bool Memo::overtype() const
{
    return SendScintilla(SCI_GETOVERTYPE) != 0;
}

ColorValue Memo::shownTextColor() const
{
    return ColorValue(SendScintilla(SCI_STYLEGETFORE, (unsigned long)STYLE_DEFAULT));
}

ColorValue Memo::shownBackgroundColor() const
{
    return ColorValue(SendScintilla(SCI_STYLEGETBACK, (unsigned long)STYLE_DEFAULT));
}

bool Memo::struckOutAt(qsizetype position) const
{
    return SendScintilla(SCI_INDICATORVALUEAT, (unsigned long)strikeOutIndicator, long(position)) != 0;
}

QWidget *Memo::viewport() const
{
    return m_editor->viewport();
}

bool Memo::verticalScrollBarShown() const
{
    return m_editor->verticalScrollBar()->isVisible();
}

bool Memo::horizontalScrollBarShown() const
{
    return m_editor->horizontalScrollBar()->isVisible();
}

} // namespace platform
