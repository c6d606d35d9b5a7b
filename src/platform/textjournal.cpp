#include "textjournal.h"

#include "memo.h"
#include "application.h"

#include "core/error.h"

#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
qint64 journalRewriteFloor = 64 * 1024 * 1024;
} // namespace

qint64 TextJournal::rewriteFloor()
{
    return journalRewriteFloor;
}

void TextJournal::setRewriteFloor(qint64 bytes)
{
    journalRewriteFloor = bytes;
}

TextJournal::TextJournal(Memo &memo, std::unique_ptr<os::RecoveryJournal> journal, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
    , m_journal(std::move(journal))
{
    connect(&memo, &Memo::inserted, this, [this](qsizetype position, QByteArrayView bytes) {
        record([&] { m_group.insert(position, bytes); });
    });
    connect(&memo, &Memo::deleted, this, [this](qsizetype position, qsizetype length) {
        record([&] { m_group.remove(position, length); });
    });
    connect(&memo, &Memo::convertingToUtf8, this, [this] { m_converting = true; });
    connect(&memo, &Memo::convertedToUtf8, this, [this](bool done) {
        m_converting = false;
        if (done)
            m_group.convertToUtf8();
    });
    connect(&memo, &Memo::textAboutToBeReplaced, this, [this] { onAboutToBeReplaced(); });
    connect(&memo, &Memo::textReplaced, this, [this] { onReplaced(); });
    connect(&memo, &Memo::textMended, this, [this] {
        // What the widget holds now is the text: kept whole at the end of the event.
        m_replacing = false;
        m_group = core::journal::Group(m_journal->generation());
        m_needsBase = true;
    });
    connect(&memo, &Memo::textLost, this, [this] {
        m_replacing = false;
        startHeld();
    });
    // After every event: what it changed is in the journal before the next one.
    afterEachEvent(this, [this] { flush(); });
    startHeld();
}

TextJournal::~TextJournal() = default;

template <class F>
void TextJournal::record(F &&edit)
{
    if (m_replacing)
        return; // the load's own text, kept by the base that follows
    edit();
    // Written at the end of the event; where no event ends (a direct call), at the next turn of the loop.
    if (!std::exchange(m_flushQueued, true))
        QTimer::singleShot(0, this, [this] { flush(); });
}

core::journal::Base TextJournal::base(core::journal::BaseKind kind, bool modified) const
{
    core::journal::Base b;
    b.encoding = m_memo.encoding();
    b.saveName = m_saveName;
    b.kind = kind;
    b.modified = modified;
    return b;
}

void TextJournal::startHeld(bool saved)
{
    m_needsBase = false;
    if (m_removed)
        return;
    m_group = core::journal::Group();
    if (m_memo.isEmpty()) {
        m_journal->start(base(core::journal::BaseKind::Empty, false));
    } else {
        const std::unique_ptr<core::ByteSource> text = m_memo.heldText();
        m_journal->start(base(core::journal::BaseKind::Held, !saved && m_memo.modified()), text.get());
    }
    m_group.setGeneration(m_journal->generation());
}

void TextJournal::onAboutToBeReplaced()
{
    if (m_converting)
        return;
    // The old text is given up: what it kept goes now, not after the new one is in.
    m_replacing = true;
    m_group = core::journal::Group();
    m_needsBase = false;
    core::journal::Base empty = base(core::journal::BaseKind::Empty, false);
    empty.encoding = core::TextEncoding::Utf8; // as an emptied editor is
    if (!m_removed)
        m_journal->start(empty);
    m_group.setGeneration(m_journal->generation());
}

void TextJournal::onReplaced()
{
    if (m_converting)
        return;
    m_replacing = false;
    if (m_restoring)
        return;
    // An empty text is what the journal holds already. A loaded one is the
    // window's to name by its file (startFromFile) before the event ends;
    // else the end of the event keeps it whole.
    if (!m_memo.isEmpty() || m_memo.encoding() != core::TextEncoding::Utf8)
        m_needsBase = true;
}

void TextJournal::startFromFile(const QString &fileName, const core::journal::FileIdentity &identity)
{
    m_saveName = fileName;
    m_needsBase = false;
    if (m_removed)
        return;
    m_group = core::journal::Group();
    if (m_memo.byteLength() <= heldBaseLimit) {
        startHeld(true); // a small text is kept whole: its file may change under it
        return;
    }
    core::journal::Base b = base(core::journal::BaseKind::File, false);
    b.fileName = fileName;
    b.file = identity;
    m_journal->start(b);
    m_group.setGeneration(m_journal->generation());
}

void TextJournal::setSaveName(const QString &saveName)
{
    if (saveName == m_saveName)
        return;
    m_saveName = saveName;
    m_group.rename(saveName);
    flush();
}

void TextJournal::restore(const os::RecoveredText &text, const os::LeftJournal &left)
{
    if (text.text.size() > Memo::capacity())
        throw core::Error(QStringLiteral("Text exceeds memo capacity"));
    m_restoring = true;
    try {
        m_memo.beginLoad(text.text.size());
        for (qsizetype at = 0; at < text.text.size();) {
            const QByteArrayView piece = text.text.piece(at, text.text.size() - at);
            m_memo.appendLoad(piece);
            at += piece.size();
        }
        m_memo.endLoad(text.text.encoding());
    } catch (...) {
        m_restoring = false;
        m_memo.abortLoad();
        throw;
    }
    m_restoring = false;
    m_memo.setModified(true);
    m_saveName = text.saveName;
    m_group = core::journal::Group();
    m_needsBase = false;
    if (m_removed)
        return;
    // The dead notepad's journal, as far as it was whole, is this one's now:
    // no copy of a big text, and its base file still named.
    if (text.wholeLength > 0)
        m_journal->adopt(left.fd.get(), text.wholeLength, text.generation);
    else
        startHeld();
    m_group.setGeneration(m_journal->generation());
}

void TextJournal::flush()
{
    m_flushQueued = false;
    if (m_needsBase) {
        startHeld(); // the text as it is now, edits since the load included
        return;
    }
    if (m_group.isEmpty() || m_removed)
        return;
    const qsizetype length = m_memo.byteLength();
    m_group.check(length);
    m_journal->append(m_group.take());
    // Written anew once it holds much more than the text: a rare, whole write.
    if (m_journal->isOn() && m_journal->length() > std::max<qint64>(2 * qint64(length), journalRewriteFloor)) {
        const std::unique_ptr<core::ByteSource> text = m_memo.heldText();
        m_journal->rewrite(base(core::journal::BaseKind::Held, m_memo.modified()), *text);
        m_group.setGeneration(m_journal->generation());
    }
}

void TextJournal::remove()
{
    m_group = core::journal::Group();
    m_removed = true;
    m_journal->remove();
}

} // namespace platform
