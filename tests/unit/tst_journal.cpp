/*
 * Checks that a text can be rebuilt from its journal after a crash, a power cut or damage, along
 * with the checksum and gap text beneath it. The format tests build a History, cut or damage its
 * bytes, and compare what replays with the states noted along the way. The power cut test captures
 * write and sync events through a Recorder, builds the file images that could be left on disk and
 * recovers a text from them. The last tests work in real folders and look at which journals are
 * offered, left alone or moved aside, and at their permissions.
 */
#include "core/checksum.h"
#include "core/gaptext.h"
#include "core/journalformat.h"
#include "os/documentfile.h"
#include "os/recoveryjournal.h"
#include "scopedstate.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace os;
using Encoding = TextEncoding;

namespace {

// The generator is seeded with variant alone, so the same arguments give the same bytes on every
// run and a failure can be repeated.
QByteArray randomBytes(qsizetype n, quint32 variant)
{
    QRandomGenerator gen(variant);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// The buffer starts uninitialised, so copyTo has to fill all size() bytes of it; the comparisons
// in the tests rely on that.
QByteArray wholeText(const ByteSource &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    text.copyTo(0, out.size(), out.data());
    return out;
}

/**
 * A text and its journal, edited side by side: each group is one action, and
 * states[i] is the text after the first i actions (states[0] the base).
 */
struct History
{
    // Writes the header and the base record at once, so bytes is a readable journal before the
    // first action. The group must exist first, because the base record takes its generation from
    // it and the groups that follow have to carry the same one.
    explicit History(QByteArray base = {}, Encoding encoding = Encoding::Utf8)
        : group(0x1234567890abcdefULL)
    {
        text.setText(base, encoding);
        journal::Base b;
        b.generation = group.generation();
        b.encoding = encoding;
        b.saveName = QStringLiteral("/tmp/a b.txt");
        b.kind = base.isEmpty() ? journal::BaseKind::Empty : journal::BaseKind::Held;
        b.text = base;
        bytes = journal::fileHeader() + journal::baseRecord(b);
        // Splits the bytes in two: a cut or damage before this offset leaves no base and so no
        // text, while one after it costs only actions.
        baseEnd = bytes.size();
        states.push_back(base);
    }
    // The text and the group get the same edit, so replaying the group on the same base must give
    // the same text. A failed QVERIFY returns from here before the edit is recorded, but the
    // caller goes on running.
    void insert(qsizetype at, const QByteArray &b)
    {
        QVERIFY(text.insert(at, b));
        group.insert(at, b);
    }
    void remove(qsizetype at, qsizetype n)
    {
        QVERIFY(text.remove(at, n));
        group.remove(at, n);
    }
    void convert()
    {
        text.convertToUtf8();
        group.convertToUtf8();
    }
    /** Ends the action: its group is written, the text's state noted. */
    void end()
    {
        // The size the text has after the edits goes into the group, so the check has to come
        // after the action's last edit and before take().
        group.check(text.size());
        // The same group object goes on to record the next action, so take() has to leave it empty
        // and ready for use.
        bytes += group.take();
        // One entry is added here and one to states on each call, so states is always one longer
        // than groupEnds, and the first n whole groups lead to states[n].
        groupEnds.push_back(bytes.size());
        states.push_back(wholeText(text));
    }

    GapText text;
    journal::Group group;
    QByteArray bytes;
    qsizetype baseEnd = 0;
    std::vector<qsizetype> groupEnds;
    std::vector<QByteArray> states;
};

/** A history of every kind of action: typing, a paste over a selection, deletes, a conversion, a rename. */
History everyKindOfAction()
{
    // The base is 16 bytes of 8-bit text with a byte above 0x7f, so it is not valid UTF-8 and the
    // encoding in the base record matters when it is replayed.
    History h(QByteArray("caf\xe9\r\nline two\r\n"), Encoding::EightBit);
    h.insert(0, "A");
    h.end();
    h.insert(h.text.size(), "typed at the end");
    h.end();
    // After the "A" in front, bytes 3 to 6 are f, 0xe9 and the line break, so the removal goes
    // across a line end. With one end() for both edits, a reader gets the removal and the
    // insertion together or neither.
    h.remove(3, 4); // a paste over a selection: one action
    // The length is given because a plain C string would stop at the NUL in the middle.
    h.insert(3, QByteArray("pasted\r\n\0bytes", 15));
    h.end();
    // The conversion and the insertion share a group, so no state exists with the text converted
    // but the three-byte character still missing.
    h.convert();
    h.insert(1, "\xe2\x82\xac");
    h.end();
    // Only the group hears of the new name. The text stays as it was, so this action's entry in
    // states equals the one before it.
    h.group.rename(QStringLiteral("/home/u/renamed.txt"));
    h.end();
    // Leaves an empty text in the middle of the history, so the last insertion is replayed onto
    // nothing.
    h.remove(0, h.text.size());
    h.end();
    h.insert(0, "again");
    h.end();
    return h;
}

/** The text @p bytes give back: the base and the whole groups replayed. */
QByteArray replayed(QByteArrayView bytes, journal::Contents::Status *status = nullptr)
{
    const journal::Contents c = journal::read(bytes);
    if (status)
        *status = c.status;
    if (c.status == journal::Contents::NotJournal)
        return "<not a journal>";
    if (!c.hasBase)
        return "<no base>";
    GapText text;
    text.setText(c.base.text, c.base.encoding);
    QString name = c.base.saveName;
    // A result of zero or more is treated as an edit that could not be applied, and a negative one
    // as all of them applied.
    if (journal::replay(c.ops, -1, text, name) >= 0)
        return "<edits do not fit>";
    return wholeText(text);
}

/** The number of whole groups in the first @p length bytes. */
qsizetype groupsWithin(const History &h, qsizetype length)
{
    return std::count_if(h.groupEnds.begin(), h.groupEnds.end(), [&](qsizetype end) { return end <= length; });
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself but fills the rows for the slot it is named after.
class tst_Journal : public QObject
{
    Q_OBJECT

private slots:
    void checksumIgnoresHowTheBytesAreCut_data();
    void checksumIgnoresHowTheBytesAreCut();
    void checksumSeesEveryFlippedBit();
    void gapTextEditsAnywhere();
    void cutAnywhereGivesTheStateOfTheWholeActions();
    void flippedByteStopsBeforeItsAction();
    void otherGenerationsBytesAreNotRead();
    void powerCutGivesAStateTheTextHadAndAtLeastTheSyncedOne();
    void syncFollowsAnAppendWithinASecond();
    void badJournalsAreNeverTrusted_data();
    void badJournalsAreNeverTrusted();
    void liveJournalsAreNotOffered();
    void journalFolderIsPrivate();
};

void tst_Journal::checksumIgnoresHowTheBytesAreCut_data()
{
    QTest::addColumn<int>("piece");
    // The data is 100013 bytes long, so each size but 1 ends on a shorter piece: pieces of 64
    // leave 45 bytes, and pieces of 100000 leave 13.
    for (int piece : {1, 7, 63, 64, 65, 1000, 4096, 100000})
        QTest::addRow("pieces of %d", piece) << piece;
}

void tst_Journal::checksumIgnoresHowTheBytesAreCut()
{
    QFETCH(int, piece);
    const QByteArray data = randomBytes(100000 + 13, 1);
    Checksum sum(42);
    // The last piece is limited to what is left, because sliced() must not reach past the end of
    // the data.
    for (qsizetype at = 0; at < data.size(); at += piece)
        sum.update(QByteArrayView(data).sliced(at, qMin<qsizetype>(piece, data.size() - at)));
    QCOMPARE(sum.value(), Checksum::of(data, 42));
    // The same bytes started from another number must give another sum, so the start value cannot
    // be dropped unnoticed.
    QVERIFY(Checksum::of(data, 43) != Checksum::of(data, 42));
}

void tst_Journal::checksumSeesEveryFlippedBit()
{
    // Sizes around a stripe and a scramble, and a length change with the same bytes.
    for (qsizetype size : {1, 8, 63, 64, 65, 1024, 1100}) {
        const QByteArray data = randomBytes(size, quint32(size));
        const quint64 whole = Checksum::of(data);
        // Goes through each bit of each size, 2325 bytes and so 18600 flips in all, always from a
        // fresh copy so that exactly one bit differs from the original.
        for (qsizetype i = 0; i < size; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray flipped = data;
                flipped[i] = char(flipped[i] ^ (1 << bit));
                QVERIFY2(Checksum::of(flipped) != whole, qPrintable(QStringLiteral("size %1 byte %2 bit %3").arg(size).arg(i).arg(bit)));
            }
        }
        QVERIFY(Checksum::of(data + '\0') != whole);
    }
    // Both inputs are nothing but zeros and whole multiples of 64, so only their length can tell
    // them apart.
    QVERIFY(Checksum::of(QByteArray(64, '\0')) != Checksum::of(QByteArray(128, '\0')));
}

void tst_Journal::gapTextEditsAnywhere()
{
    // Against a plain byte array, with the gap moved back and forth and grown.
    QRandomGenerator gen(7);
    GapText text;
    QByteArray model;
    for (int i = 0; i < 2000; ++i) {
        // bounded() excludes its limit, so the added 1 lets an edit start at the very end of the
        // text. The same holds for the length below: a removal at the end gets n = 0, which must
        // succeed as well.
        const qsizetype at = gen.bounded(int(model.size() + 1));
        if (gen.bounded(3) == 0 && !model.isEmpty()) {
            const qsizetype n = gen.bounded(int(model.size() - at + 1));
            QVERIFY(text.remove(at, n));
            model.remove(at, n);
        } else {
            const QByteArray b = randomBytes(gen.bounded(300), quint32(i));
            QVERIFY(text.insert(at, b));
            model.insert(at, b);
        }
    }
    QCOMPARE(wholeText(text), model);
    // Edits outside the text must be refused and change nothing, which is why the whole text is
    // compared once more after these three calls.
    QVERIFY(!text.insert(model.size() + 1, "x"));
    QVERIFY(!text.remove(0, model.size() + 1));
    QVERIFY(!text.remove(-1, 1));
    QCOMPARE(wholeText(text), model);
}

void tst_Journal::cutAnywhereGivesTheStateOfTheWholeActions()
{
    const History h = everyKindOfAction();
    // The loop takes in length 0 and the full length. An empty file must count as cut, like any
    // other stopped before the end of the base, and the full one must be whole.
    for (qsizetype length = 0; length <= h.bytes.size(); ++length) {
        journal::Contents::Status status;
        const QByteArray got = replayed(QByteArrayView(h.bytes).first(length), &status);
        if (length < h.baseEnd) {
            QCOMPARE(status, journal::Contents::Cut); // cut as it began: no base, nothing to give
            QCOMPARE(got, QByteArray("<no base>"));
            continue;
        }
        const qsizetype groups = groupsWithin(h, length);
        QVERIFY2(got == h.states[size_t(groups)], qPrintable(QStringLiteral("cut at %1").arg(length)));
        // Whole is expected only where the bytes stop right after the base or after a group. One
        // byte further gives the same text but must be reported as cut. The test for groups > 0
        // keeps the index from becoming -1 while there are none.
        const bool atABoundary = length == h.baseEnd || (groups > 0 && h.groupEnds[size_t(groups - 1)] == length);
        QCOMPARE(status, atABoundary ? journal::Contents::Whole : journal::Contents::Cut);
    }
}

void tst_Journal::flippedByteStopsBeforeItsAction()
{
    const History h = everyKindOfAction();
    for (qsizetype at = 0; at < h.bytes.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all eight, so each byte is damaged
        // slightly and completely.
        for (char mask : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray damaged = h.bytes;
            damaged[at] = char(damaged[at] ^ mask);
            journal::Contents::Status status;
            const QByteArray got = replayed(damaged, &status);
            if (at < h.baseEnd) {
                QVERIFY(got == "<not a journal>" || got == "<no base>"); // never a text
                continue;
            }
            // The action the byte belongs to and every later one are not read.
            QVERIFY2(got == h.states[size_t(groupsWithin(h, at))], qPrintable(QStringLiteral("byte %1").arg(at)));
            // The text alone would not show that something was left unread, so the status has to
            // say it.
            QVERIFY(status != journal::Contents::Whole);
        }
    }
}

void tst_Journal::otherGenerationsBytesAreNotRead()
{
    // A journal started anew over a longer one: the old records after the new
    // base are whole records, of another generation.
    const History old = everyKindOfAction();
    History fresh(QByteArray("new text"));
    fresh.group.setGeneration(0x5555);
    QByteArray bytes = fresh.bytes;
    // The size is read before the append, so the old bytes go on from the offset where the new
    // ones stop, as in a file overwritten from its start and not shortened.
    bytes += old.bytes.mid(bytes.size());
    journal::Contents::Status status;
    QCOMPARE(replayed(bytes, &status), QByteArray("new text"));
    QVERIFY(status != journal::Contents::Whole);
}

namespace {

/** Records what journals do to their files, from any thread. */
struct Recorder
{
    Recorder()
    {
        // The observer holds a pointer to this object, so a Recorder has to outlive the journals
        // it watches. The tests declare it before them, and the destructor takes the observer away
        // before the mutex and the list are gone.
        setJournalObserver([this](const JournalEvent &e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        });
    }
    ~Recorder() { setJournalObserver({}); }
    std::vector<JournalEvent> take()
    {
        std::lock_guard lock(mutex);
        // Swapping in an empty list under the lock hands each event out once, even if a journal's
        // thread adds another at that moment.
        return std::exchange(events, {});
    }
    std::mutex mutex;
    std::vector<JournalEvent> events;
};

// Plays one event onto an image of the file. A cut of -1 applies it completely; otherwise only the
// first cut bytes of a write arrive, and a replacement does not happen at all.
void apply(QByteArray &file, const JournalEvent &e, qsizetype cut = -1)
{
    switch (e.kind) {
    case JournalEvent::Write: {
        const QByteArray bytes = cut >= 0 ? e.bytes.first(cut) : e.bytes;
        // A write past the end first grows the file with zeros. Four bytes at offset 12 of a
        // 10-byte file make it 16 long, with bytes 10 and 11 zero.
        if (file.size() < e.offset + bytes.size())
            file.resize(e.offset + bytes.size(), '\0');
        file.replace(e.offset, bytes.size(), bytes);
        break;
    }
    case JournalEvent::Truncate:
        file.truncate(e.offset);
        break;
    case JournalEvent::Replace:
        // A replacement takes effect completely or not at all, so a cut one leaves the old file as
        // it is.
        if (cut < 0)
            file = e.bytes;
        break;
    // A sync changes no byte of the file. What it means for the bytes already written is worked
    // out in the power cut test.
    case JournalEvent::SyncBegin:
    case JournalEvent::SyncEnd:
        break;
    }
}

/** The text a journal file of @p bytes gives back, as the next start would rebuild it. */
QByteArray recoveredFrom(const QString &folder, const QByteArray &bytes, bool *nothing = nullptr)
{
    const QString name = folder + QStringLiteral("/cut.journal");
    if (!writeFile(name, bytes))
        return "<not written>";
    LeftJournal left;
    left.fd.reset(::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC));
    const RecoveredText r = recoverText(left);
    if (nothing)
        *nothing = r.outcome == RecoveredText::Nothing;
    if (r.outcome == RecoveredText::Lost)
        return "<lost: " + r.why.toUtf8() + ">";
    if (r.outcome == RecoveredText::Unsure) {
        if (nothing)
            *nothing = true; // cut as it began
        return "<unsure>";
    }
    return r.outcome == RecoveredText::Nothing ? QByteArray("<nothing>") : wholeText(r.text);
}

} // namespace

void tst_Journal::powerCutGivesAStateTheTextHadAndAtLeastTheSyncedOne()
{
    // A journal driven as the editor drives it (a new text, edits, a load
    // that starts it anew, syncs, a rewrite); then every file a power cut
    // could leave: what was flushed, plus the later writes in order up to
    // any one of them, that one cut inside or lost.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("state"))));
    Recorder recorder;
    std::vector<QByteArray> states{QByteArray()}; // every text the editor had, in order
    std::vector<std::pair<size_t, size_t>> marks;  // (event count, state index) after each action
    {
        RecoveryJournal journal(FileDescriptor(::open(QFile::encodeName(dir.filePath(QStringLiteral("state"))).constData(),
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        std::vector<JournalEvent> events;
        // Moves the recorded events over in order, so events is one timeline for the whole run,
        // which the loops below play back.
        auto note = [&] {
            for (JournalEvent &e : recorder.take())
                events.push_back(std::move(e));
            marks.emplace_back(events.size(), states.size() - 1);
        };
        journal::Base empty;
        journal.start(empty);
        QVERIFY(journal.isOn());
        GapText text;
        auto act = [&](int i) {
            // The generation is asked for again for each action, so the groups carry the one the
            // journal has at that moment, also after start() or rewrite().
            journal::Group g(journal.generation());
            const QByteArray typed = "<" + QByteArray::number(i) + ">";
            // The group has to be told before the text is changed, because both take the position
            // from text.size(). Action 0 types "<0>" and drops its first byte, leaving "0>";
            // action 1 makes that "0><1>". Each action adds its own number, so no two states are
            // alike and a text found in states has one index.
            g.insert(text.size(), typed);
            text.insert(text.size(), typed);
            if (i % 3 == 0) {
                g.remove(0, 1);
                text.remove(0, 1);
            }
            g.check(text.size());
            journal.append(g.take());
            states.push_back(wholeText(text));
            note();
        };
        for (int i = 0; i < 12; ++i) {
            act(i);
            if (i % 4 == 3) {
                journal.syncNow();
                note();
            }
        }
        // A new text, held whole in the journal, edited further.
        const QByteArray loaded = "a loaded text\r\n";
        text.setText(loaded, Encoding::Utf8);
        journal::Base held;
        held.kind = journal::BaseKind::Held;
        ByteView source(loaded);
        // The base says its text is held in the journal, but the bytes come from the source passed
        // beside it, not from held.text.
        journal.start(held, &source);
        states.push_back(loaded);
        note();
        for (int i = 12; i < 20; ++i)
            act(i);
        journal.syncNow();
        note();
        // Written anew from the text, as a journal grown too long is.
        const QByteArray now = wholeText(text);
        ByteView current(now);
        // The text is the same before and after, so no state is added; the edits that follow build
        // on the new base.
        journal.rewrite(held, current);
        note();
        for (int i = 20; i < 24; ++i)
            act(i);
        QThread::msleep(400); // the flushing thread's own sync comes in too
        note();
        journal.remove();
        for (JournalEvent &e : recorder.take())
            events.push_back(std::move(e));

        // Gives -1 for a text that was never in the editor, which is what the checks below look
        // for.
        auto stateIndex = [&](const QByteArray &t) {
            const auto it = std::find(states.begin(), states.end(), t);
            return it == states.end() ? -1 : qsizetype(it - states.begin());
        };
        // For each point in time: the file as last flushed, and the state it gives.
        QByteArray flushed, atSyncBegin, current_file;
        JournalEvent previousWrite;
        size_t checkedFiles = 0;
        for (size_t k = 0; k < events.size(); ++k) {
            const JournalEvent &e = events[k];
            // A sync vouches only for what was written before it began. In the order write A,
            // begin, write B, end, only A counts as flushed, so the image is taken at the
            // beginning and used at the end.
            if (e.kind == JournalEvent::SyncBegin)
                atSyncBegin = current_file;
            if (e.kind == JournalEvent::SyncEnd)
                flushed = atSyncBegin;
            if (e.kind == JournalEvent::Replace)
                flushed = e.bytes; // flushed before it took the name
            // The floor: what the flushed file gives.
            bool nothing = false;
            const QByteArray floorText = recoveredFrom(dir.path(), flushed, &nothing);
            // With nothing recovered from the flushed file the floor is state 0, the empty text.
            // Any other result must be a state the text really had, or the check below fails.
            const qsizetype floor = nothing || flushed.isEmpty() ? 0 : stateIndex(floorText);
            QVERIFY2(floor >= 0, floorText.constData());
            // Power cut now: every write since the flush in order, the last one cut or lost.
            if (e.kind == JournalEvent::Write || e.kind == JournalEvent::Truncate || e.kind == JournalEvent::Replace) {
                // A write of 40 bytes is tried with 0, 20 and 39 of them on disk. An event without
                // bytes gives -1 for the last cut, which is skipped because apply() would take it
                // as no cut.
                for (qsizetype cut : {qsizetype(0), e.bytes.size() / 2, e.bytes.size() - 1}) {
                    if (cut < 0)
                        continue;
                    QByteArray file = current_file;
                    // A truncation has no bytes to cut inside, so it is applied completely.
                    apply(file, e, e.kind == JournalEvent::Truncate ? -1 : cut);
                    const QByteArray got = recoveredFrom(dir.path(), file, &nothing);
                    ++checkedFiles;
                    if (nothing)
                        continue; // no edit on its base: nothing is offered, and nothing was typed since
                    const qsizetype index = stateIndex(got);
                    QVERIFY2(index >= 0, qPrintable(QStringLiteral("event %1: not a state the text had: %2")
                                                        .arg(k).arg(QString::fromUtf8(got))));
                    QVERIFY2(index >= floor || floor == 0,
                             qPrintable(QStringLiteral("event %1: state %2 older than the flushed %3").arg(k).arg(index).arg(floor)));
                }
            }
            // Out of order: this write reached the disk, the one before it did not.
            if (e.kind == JournalEvent::Write && previousWrite.kind == JournalEvent::Write && !previousWrite.bytes.isEmpty()) {
                QByteArray file = current_file;
                apply(file, e);
                // The place of the earlier write is filled with zeros as if it had never arrived.
                // The file may have been replaced or shortened since, so this is done only if the
                // whole range still lies within it.
                if (file.size() >= previousWrite.offset + previousWrite.bytes.size())
                    file.replace(previousWrite.offset, previousWrite.bytes.size(), QByteArray(previousWrite.bytes.size(), '\0'));
                const QByteArray got = recoveredFrom(dir.path(), file, &nothing);
                ++checkedFiles;
                // With its base lost it cannot be rebuilt (and says so); never a wrong text.
                if (!nothing && !got.startsWith("<lost:"))
                    QVERIFY2(stateIndex(got) >= 0, qPrintable(QStringLiteral("event %1, the write before it lost: %2")
                                                                 .arg(k).arg(QString::fromUtf8(got))));
            }
            if (e.kind == JournalEvent::Write)
                previousWrite = e;
            // Comes last in the loop, because the images above all start from the file as it was
            // before this event.
            apply(current_file, e);
        }
        // Without this the test would also pass if no events had been recorded and no image had
        // been tried.
        QVERIFY(checkedFiles > 40);
    }
}

void tst_Journal::syncFollowsAnAppendWithinASecond()
{
    QTemporaryDir dir;
    Recorder recorder;
    RecoveryJournal journal(FileDescriptor(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    journal.start(journal::Base());
    // Drops the events of start(), so that a sync already recorded there is not mistaken for the
    // one that follows the append.
    recorder.take();
    journal::Group g(journal.generation());
    g.insert(0, "x");
    g.check(1);
    journal.append(g.take());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro runs this again and again until it holds or the second is over, while the
            // journal may add events from its own thread, so each look takes the recorder's lock.
            std::lock_guard lock(recorder.mutex);
            return std::any_of(recorder.events.begin(), recorder.events.end(),
                               [](const JournalEvent &e) { return e.kind == JournalEvent::SyncEnd; });
        }(),
        1000);
}

namespace {
// The first four change the journal's bytes, the next two the file its base names, and the last
// two only what kind of file the journal is or who owns it.
enum class Harm { Cut, FlippedByte, Empty, OtherFormat, BaseChanged, BaseGone, Link, OtherOwner };
}
// Needed to use Harm as a column of test data. It specialises a template of the global namespace,
// so it has to stand after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Harm)

void tst_Journal::badJournalsAreNeverTrusted_data()
{
    QTest::addColumn<Harm>("harm");
    QTest::addColumn<int>("outcome"); // RecoveredText::Outcome, or -1: never read (moved aside)
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("cut in its last action") << Harm::Cut << int(RecoveredText::Whole) << QByteArray("base text\r\none");
    QTest::newRow("a byte flipped in its last action") << Harm::FlippedByte << int(RecoveredText::Whole) << QByteArray("base text\r\none");
    QTest::newRow("empty") << Harm::Empty << int(RecoveredText::Nothing) << QByteArray();
    QTest::newRow("another format") << Harm::OtherFormat << int(RecoveredText::Lost) << QByteArray();
    QTest::newRow("base file changed since") << Harm::BaseChanged << int(RecoveredText::Lost) << QByteArray();
    QTest::newRow("base file gone") << Harm::BaseGone << int(RecoveredText::Lost) << QByteArray();
    QTest::newRow("a link in its place") << Harm::Link << -1 << QByteArray();
    QTest::newRow("another user's") << Harm::OtherOwner << -1 << QByteArray();
}

void tst_Journal::badJournalsAreNeverTrusted()
{
    QFETCH(Harm, harm);
    QFETCH(int, outcome);
    QFETCH(QByteArray, text);
    if (harm == Harm::OtherOwner && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(folder));
    // A journal whose base is a file (named, not held) and two actions.
    const QString baseFile = dir.filePath(QStringLiteral("base.txt"));
    QVERIFY(writeFile(baseFile, "base text\n"));
    GapText loaded;
    journal::FileIdentity id;
    // Also fills in the identity of the file as it is now. The base record keeps it, so the file
    // has to be changed after this call for the change to be noticed.
    loadDocument(baseFile, loaded, {}, &id);
    journal::Base base;
    base.generation = 99;
    base.kind = journal::BaseKind::File;
    base.fileName = baseFile;
    base.file = id;
    journal::Group g(99);
    QByteArray bytes = journal::fileHeader() + journal::baseRecord(base);
    // The file holds 10 bytes, but the loaded text ends its line with \r\n and so has 11, which is
    // where the typing starts. Adding "one" gives 14 and " two" gives 18, the sizes passed to
    // check().
    g.insert(11, "one");
    g.check(14);
    bytes += g.take();
    g.insert(14, " two");
    g.check(18);
    bytes += g.take();
    switch (harm) {
    case Harm::Cut:
        bytes.chop(3);
        break;
    case Harm::FlippedByte:
        // This byte belongs to the last group, so the first action must still come back.
        bytes[bytes.size() - 20] = char(bytes[bytes.size() - 20] ^ 4);
        break;
    case Harm::Empty:
        bytes.clear();
        break;
    case Harm::OtherFormat:
        bytes[8] = char(journal::formatVersion + 1);
        break;
    case Harm::BaseChanged:
        // The new content is as long as the old one, so the size alone does not give the change
        // away.
        QVERIFY(writeFile(baseFile, "base tExt\n"));
        break;
    case Harm::BaseGone:
        QVERIFY(QFile::remove(baseFile));
        break;
    case Harm::Link:
    case Harm::OtherOwner:
        break;
    }
    const QString name = folder + QStringLiteral("/1-dead.journal");
    if (harm == Harm::Link) {
        // The bytes behind the link are an undamaged journal, so the link is the only reason to
        // turn it down.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("elsewhere")), bytes));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), name));
    } else {
        QVERIFY(writeFile(name, bytes));
    }
    if (harm == Harm::OtherOwner)
        QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);

    const FileDescriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<LeftJournal> left = findLeftJournals(folderFd.get());
    if (outcome < 0) {
        QVERIFY(left.empty());
        // exists() follows a link and says no if its target is missing, so a link is also accepted
        // for being one.
        QVERIFY(QFileInfo::exists(name + QStringLiteral(".kept")) || QFileInfo(name + QStringLiteral(".kept")).isSymLink());
        return;
    }
    QCOMPARE(left.size(), size_t(1));
    const RecoveredText r = recoverText(left[0]);
    QCOMPARE(int(r.outcome), outcome);
    if (r.outcome == RecoveredText::Whole)
        QCOMPARE(wholeText(r.text), text);
    if (r.outcome == RecoveredText::Lost)
        QVERIFY(!r.why.isEmpty());
    // Once moved aside the journal must not be offered again, which the last search confirms.
    keepAside(folderFd.get(), left[0]);
    QVERIFY(QFileInfo::exists(name + QStringLiteral(".kept")));
    QVERIFY(findLeftJournals(folderFd.get()).empty());
}

void tst_Journal::liveJournalsAreNotOffered()
{
    QTemporaryDir dir;
    auto folder = [&] { return FileDescriptor(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); };
    // Held by pointer so that this journal can be destroyed in the middle of the test while the
    // other goes on running.
    auto a = std::make_unique<RecoveryJournal>(folder());
    RecoveryJournal b(folder());
    a->start(journal::Base());
    b.start(journal::Base());
    const FileDescriptor f = folder();
    QVERIFY(findLeftJournals(f.get()).empty()); // both notepads run
    // Has to be read before the reset, since the journal object is gone afterwards.
    const QString aName = a->fileName();
    a.reset(); // gone without removing its journal, as a killed notepad
    std::vector<LeftJournal> left = findLeftJournals(f.get());
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left[0].fileName, aName);
    // While one start looks at it, another start does not offer it too.
    QVERIFY(findLeftJournals(f.get()).empty());
    // Dropping the found entries gives the journal free again, so the next search finds it once
    // more.
    left.clear();
    QCOMPARE(findLeftJournals(f.get()).size(), size_t(1));
}

void tst_Journal::journalFolderIsPrivate()
{
    QTemporaryDir dir;
    // Optional so that the variable can be set twice in one test, with the first setting ended
    // before the second begins.
    std::optional<ScopedEnvironmentVariable> state;
    state.emplace("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    {
        // Built without a folder, the journal finds its own from the environment, so the variable
        // has to be set before this line.
        RecoveryJournal journal;
        journal.start(journal::Base());
        QVERIFY(journal.isOn());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("state/onotepad"))).constData(), &st), 0);
        // Only the owner may enter or list the folder, and only the owner may read or write the
        // file checked below. The mask leaves the permission bits and drops the file type.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(journal.fileName()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        journal.remove();
        QVERIFY(!QFileInfo::exists(journal.fileName()));
    }
    // A link in place of the folder: no journal at all, nothing written through it.
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    state.reset();
    state.emplace("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("linked"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("linked"))));
    QVERIFY(QFile::link(other, dir.filePath(QStringLiteral("linked/onotepad"))));
    {
        RecoveryJournal journal;
        journal.start(journal::Base());
        QVERIFY(!journal.isOn());
    }
    QVERIFY(QDir(other).isEmpty());
}

// The tests need no window, so they run with a core application and without a display.
QTEST_GUILESS_MAIN(tst_Journal)
#include "tst_journal.moc"
