/*
 * Keeps a journal of one text's edits in a locked file and rebuilds texts from journals whose
 * owners are gone. start() or rewrite() writes a header and a base record, append() adds groups at
 * m_length, and each marks the JournalSyncer dirty so that its thread flushes later. A failed
 * append clears m_on, and further appends do nothing until the journal is begun anew. For
 * recovery, findLeftJournals() returns the files whose lock it could take, recoverText() replays
 * one through its descriptor, and adopt() can copy its whole part into the running journal.
 */
#include "recoveryjournal.h"

#include "documentfile.h"
#include "ownfolder.h"

#include "core/checksum.h"
#include "core/filenames.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

const QByteArray journalSuffix = ".journal";
const QByteArray keptSuffix = ".kept";
// Appends within this time of each other reach the disk in one flush.
constexpr auto syncDelay = std::chrono::milliseconds(200);
// Written in pieces of this size: no second copy of a big text.
constexpr qsizetype pieceSize = 16 * 1024 * 1024;

// Read without a lock by the journal's caller and by the flushing thread, so it may be changed
// only while no syncer is running.
std::function<void(const JournalEvent &)> observer;

// The bytes are copied only when an observer is set, so an ordinary run pays nothing for a large
// write.
void tell(JournalEvent::Kind kind, qint64 offset = 0, QByteArrayView bytes = {})
{
    if (observer)
        observer({kind, offset, bytes.toByteArray()});
}

// The monotonic clock does not jump when the time of day is set, so the difference of two readings
// is a true waiting time.
qint64 nowUs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Loops because pwrite may take fewer bytes than asked: if 4 of 10 bytes go in at offset 100, the
// next call writes 6 at 104. After a failure some of the bytes may already be in the file, so
// callers count them in m_length only on success. The observer is told the whole write beforehand,
// even if it then fails.
bool pwriteAll(int fd, QByteArrayView bytes, qint64 at, bool told = true)
{
    if (told)
        tell(JournalEvent::Write, at, bytes);
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
        at += n;
    }
    return true;
}

/** The full name of @p name in the folder open as @p folderFd, for messages. */
QString pathIn(int folderFd, const QByteArray &name)
{
    // The kernel's link gives the open folder's present path. readlink adds no terminating zero,
    // so the length comes from n; if it fails, the bare name is used.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folderFd);
    char folder[4096];
    const ssize_t n = ::readlink(link.constData(), folder, sizeof folder);
    return core::decodeFileName(n > 0 ? QByteArray(folder, int(n)) + '/' + name : name);
}

} // namespace

/**
 * Flushes the journal to the disk on a thread of its own, a short while
 * after the last append, so that the window never waits for the disk.
 */
class JournalSyncer
{
public:
    explicit JournalSyncer(int folderFd)
        : m_folder(::dup(folderFd))
        , m_thread([this] { run(); })
    {
    }
    // The stop flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. A flush under way is waited for, but one still in its delay is
    // skipped; syncNow() is the call that waits for the disk.
    ~JournalSyncer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    /** The file to flush from now on (a duplicate, closed when no longer flushed). */
    void setFile(int fd)
    {
        // Shared, so that a flush under way keeps its file open while this call puts another in
        // its place. A duplicate also shares the flock of the original: the lock ends only when
        // both are closed.
        auto file = std::make_shared<FileDescriptor>(fd >= 0 ? ::dup(fd) : -1);
        std::lock_guard lock(m_mutex);
        m_file = std::move(file);
        m_folderDirty = true; // a new name in the folder
    }
    // When a flush is already due it will cover this append too, so nobody needs waking.
    void dirty()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_dirty)
                return;
            m_dirty = true;
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_dirty; });
            if (m_stop)
                return;
            // Only m_stop ends this wait early, so more appends neither shorten nor prolong it:
            // those made 50 and 150 ms after the first share the flush due at 200 ms.
            m_wake.wait_for(lock, syncDelay, [this] { return m_stop; });
            if (m_stop)
                return;
            // File and flags are taken before unlocking. An append that arrives during the flush
            // finds m_dirty false, sets it again and so gets a flush of its own, and dirty() never
            // has to wait for the disk.
            const std::shared_ptr<FileDescriptor> file = m_file;
            const bool folder = std::exchange(m_folderDirty, false);
            m_dirty = false;
            lock.unlock();
            if (file && file->get() >= 0) {
                tell(JournalEvent::SyncBegin);
                ::fdatasync(file->get());
                tell(JournalEvent::SyncEnd);
            }
            // A new file's name is safe from a power cut only once the folder is flushed as well.
            // setFile() wakes nobody, so this happens with the first dirty() after it.
            if (folder && m_folder.get() >= 0)
                ::fsync(m_folder.get());
            lock.lock();
        }
    }

    FileDescriptor m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<FileDescriptor> m_file;
    bool m_dirty = false;
    bool m_folderDirty = false;
    bool m_stop = false;
    // Declared last: the thread starts in the constructor and uses the members above at once, so
    // they must exist before it.
    std::thread m_thread;
};

void setJournalObserver(std::function<void(const JournalEvent &)> o)
{
    observer = std::move(o);
}

int openJournalFolder()
{
    int error = 0;
    // The reason for a failure is dropped: -1 is enough to leave the journal off.
    return openOwnFolder("XDG_STATE_HOME", ".local/state", error);
}

RecoveryJournal::RecoveryJournal()
    : RecoveryJournal(FileDescriptor(openJournalFolder()))
{
}

RecoveryJournal::RecoveryJournal(FileDescriptor folder)
    : m_folder(std::move(folder))
    , m_fd(-1)
{
    // Without a folder there is no syncer. openFile() then fails before any use of m_syncer, so
    // code past a successful openFile() need not test it for null.
    if (m_folder.get() >= 0)
        m_syncer = std::make_unique<JournalSyncer>(m_folder.get());
}

// The file stays in the folder for a later start to find; remove() is what deletes it.
RecoveryJournal::~RecoveryJournal()
{
    m_syncer.reset();
}

// Does nothing when a file is already open. Otherwise m_fd and m_name are set only after the lock
// is held, so an open m_fd means a file that is named and locked.
bool RecoveryJournal::openFile()
{
    if (m_fd.get() >= 0)
        return true;
    if (m_folder.get() < 0)
        return false;
    // O_EXCL refuses a name that exists, even as a link; only that case is tried again with a new
    // random number.
    for (int tries = 0; tries < 8; ++tries) {
        const QByteArray name = QByteArray::number(::getpid()) + '-'
            + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + journalSuffix;
        FileDescriptor fd(::openat(m_folder.get(), name.constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Another notepad looking for left journals may lock the new file first; the file is then
        // given up rather than used unlocked.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            ::unlinkat(m_folder.get(), name.constData(), 0);
            return false;
        }
        m_fd = std::move(fd);
        m_name = name;
        m_fileName = pathIn(m_folder.get(), name);
        m_syncer->setFile(m_fd.get());
        return true;
    }
    return false;
}

void RecoveryJournal::fail()
{
    // Off until the next start: what was appended stays, whole up to here.
    m_on = false;
}

// Writes from offset 0 and sets m_length only when all of it is in the file. A base that is not
// held goes out as one record; a held one is written as start, text and end, so a big text needs
// no second copy in memory.
bool RecoveryJournal::writeBase(int fd, const core::journal::Base &base, const core::ByteSource *held, bool told)
{
    const QByteArray header = core::journal::fileHeader();
    if (base.kind != core::journal::BaseKind::Held || !held) {
        const QByteArray record = header + core::journal::baseRecord(base);
        if (!pwriteAll(fd, record, 0, told))
            return false;
        m_length = record.size();
        return true;
    }
    const QByteArray start = core::journal::heldBaseStart(base, held->size());
    // The sum covers the record's start and its text, but not the file header.
    core::Checksum sum;
    sum.update(start);
    qint64 at = 0;
    if (!pwriteAll(fd, header + start, at, told))
        return false;
    at += header.size() + start.size();
    // A text of 40 MiB goes out as 16, 16 and 8 MiB when each piece comes as long as asked.
    for (qsizetype offset = 0; offset < held->size();) {
        const QByteArrayView piece = held->piece(offset, std::min(pieceSize, held->size() - offset));
        sum.update(piece);
        if (!pwriteAll(fd, piece, at, told))
            return false;
        at += piece.size();
        offset += piece.size();
    }
    const QByteArray end = core::journal::recordEnd(sum.value());
    if (!pwriteAll(fd, end, at, told))
        return false;
    m_length = at + end.size();
    return true;
}

// The generation in the given base is replaced, so groups for append() must be made with
// generation() as it stands after this call. The old content is gone once the file is cut;
// rewrite() is the way to keep it until the new base is complete.
void RecoveryJournal::start(core::journal::Base base, const core::ByteSource *held)
{
    if (!openFile()) {
        fail();
        return;
    }
    const qint64 began = nowUs();
    base.generation = QRandomGenerator::system()->generate64();
    m_generation = base.generation;
    // Cut first: bytes of the old text after the new base would fail their
    // checksums (another generation) but are better gone.
    tell(JournalEvent::Truncate);
    m_on = ::ftruncate(m_fd.get(), 0) == 0 && writeBase(m_fd.get(), base, held);
    m_longestWaitUs = std::max(m_longestWaitUs, nowUs() - began);
    if (m_on)
        m_syncer->dirty();
}

void RecoveryJournal::rewrite(core::journal::Base base, const core::ByteSource &held)
{
    if (m_fd.get() < 0 || m_folder.get() < 0) {
        start(base, &held);
        return;
    }
    const qint64 began = nowUs();
    // The name ends in ".journal.new", so findLeftJournals() passes over a half-written one. A
    // leftover of an earlier try is removed first, or O_EXCL would refuse the name.
    const QByteArray name = m_name + ".new";
    ::unlinkat(m_folder.get(), name.constData(), 0);
    // Locked before the rename below, so that the journal's name never stands for an unlocked file
    // while this notepad runs.
    FileDescriptor fd(::openat(m_folder.get(), name.constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    base.generation = QRandomGenerator::system()->generate64();
    // writeBase() changes m_length as soon as its bytes are written, but the flush or the rename
    // can still fail; the old file then needs its own length back for the next append.
    const qint64 oldLength = m_length;
    // Whole on the disk before it takes the old journal's name: after a
    // power cut the name holds one journal or the other.
    const bool ok = fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0
        && writeBase(fd.get(), base, &held, false) && ::fdatasync(fd.get()) == 0
        && ::renameat(m_folder.get(), name.constData(), m_folder.get(), m_name.constData()) == 0;
    m_longestWaitUs = std::max(m_longestWaitUs, nowUs() - began);
    if (ok && observer) { // the new file is told whole, once named
        QByteArray whole(m_length, Qt::Uninitialized);
        whole.resize(::pread(fd.get(), whole.data(), size_t(whole.size()), 0));
        tell(JournalEvent::Replace, 0, whole);
    }
    // Descriptor, generation and m_on are untouched here, so groups made for the old generation
    // still fit the old file.
    if (!ok) {
        m_length = oldLength;
        if (fd.get() >= 0)
            ::unlinkat(m_folder.get(), name.constData(), 0);
        return; // the old journal goes on
    }
    m_fd = std::move(fd);
    m_generation = base.generation;
    m_on = true;
    m_syncer->setFile(m_fd.get());
    m_syncer->dirty();
}

// Does nothing while the journal is off. The group is written at m_length, which moves only after
// full success, so it stays the end of the last whole group.
void RecoveryJournal::append(QByteArrayView group)
{
    if (!m_on || group.isEmpty())
        return;
    const qint64 began = nowUs();
    const bool ok = pwriteAll(m_fd.get(), group, m_length);
    m_longestWaitUs = std::max(m_longestWaitUs, nowUs() - began);
    if (!ok) {
        fail();
        return;
    }
    m_length += group.size();
    m_syncer->dirty();
}

// The name goes before the descriptor is closed and its lock dropped, so no other notepad can find
// the file unlocked. The next start() makes a file under a new name.
void RecoveryJournal::remove()
{
    if (m_fd.get() >= 0)
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
    m_fd.reset(-1);
    if (m_syncer)
        m_syncer->setFile(-1);
    m_on = false;
    m_length = 0;
}

// Flushes on the caller's thread and leaves the syncer's flags alone, so its thread may flush the
// same bytes once more.
void RecoveryJournal::syncNow()
{
    tell(JournalEvent::SyncBegin);
    if (m_fd.get() >= 0)
        ::fdatasync(m_fd.get());
    tell(JournalEvent::SyncEnd);
    if (m_folder.get() >= 0)
        ::fsync(m_folder.get());
}

// Copies the first wholeLength bytes unchanged, header and base included. The generation must be
// the one those bytes were written with, as groups appended later have to match it.
void RecoveryJournal::adopt(int fromFd, qint64 wholeLength, quint64 generation)
{
    if (!openFile()) {
        fail();
        return;
    }
    tell(JournalEvent::Truncate);
    bool ok = ::ftruncate(m_fd.get(), 0) == 0;
    // With explicit offsets the kernel advances in and out itself and leaves both descriptors'
    // positions alone, so the copy by hand can go on exactly where this one stopped.
    loff_t in = 0, out = 0;
    while (ok && in < wholeLength) {
        const ssize_t n = ::copy_file_range(fromFd, &in, m_fd.get(), &out, size_t(wholeLength - in), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A source shorter than wholeLength also comes here with 0: pread then gives 0 too, ok
        // turns false and both loops end.
        if (n <= 0) {
            // Not between these file systems: by hand.
            QByteArray buffer(1024 * 1024, Qt::Uninitialized);
            while (ok && in < wholeLength) {
                const ssize_t got = ::pread(fromFd, buffer.data(), size_t(std::min<qint64>(buffer.size(), wholeLength - in)), in);
                ok = got > 0 && pwriteAll(m_fd.get(), QByteArrayView(buffer.constData(), got), out);
                in += got;
                out += got;
            }
        }
    }
    m_on = ok;
    m_length = ok ? wholeLength : 0;
    m_generation = generation;
    if (m_on)
        m_syncer->dirty();
}

// ---- Journals left behind ------------------------------------------------

namespace {

// "x.journal" becomes "x.journal.kept", which no longer ends in the suffix that findLeftJournals()
// looks for.
void moveAside(int folderFd, const QByteArray &name)
{
    ::renameat(folderFd, name.constData(), folderFd, (name + keptSuffix).constData());
}

/** The journal's bytes, mapped for reading; unmapped when it goes. */
class MappedFile
{
public:
    // An empty file cannot be mapped; it and every failure leave an empty view, which
    // recoverText() takes as nothing to recover.
    explicit MappedFile(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size <= 0)
            return;
        void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            return;
        m_data = static_cast<const char *>(p);
        m_size = st.st_size;
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char *>(m_data), size_t(m_size));
    }
    // Points into the mapping, so it must not be used after this object is gone.
    QByteArrayView bytes() const { return QByteArrayView(m_data, m_size); }

private:
    const char *m_data = nullptr;
    qsizetype m_size = 0;
};

// Fills the text that the edits start from. On false, why is set and the text may already hold the
// unsuitable file's content, so it must not be used.
bool loadBase(const core::journal::Base &base, RecoveredText &r)
{
    switch (base.kind) {
    case core::journal::BaseKind::Empty:
        r.text.setText({}, base.encoding);
        return true;
    case core::journal::BaseKind::Held:
        r.text.setText(base.text, base.encoding);
        return true;
    case core::journal::BaseKind::File:
        break;
    }
    core::journal::FileIdentity now;
    try {
        loadDocument(base.fileName, r.text, {}, &now);
    } catch (...) {
        r.why = QStringLiteral("The file %1 it was based on cannot be read.").arg(base.fileName);
        return false;
    }
    // The edits were made against one exact text; on any other they would land in the wrong
    // places, so size and checksum must both agree.
    if (now.size != base.file.size || now.checksum != base.file.checksum) {
        r.why = QStringLiteral("The file %1 it was based on has changed since.").arg(base.fileName);
        return false;
    }
    // No bytes can show an empty file's encoding, so the recorded one is used.
    if (base.file.size == 0)
        r.text.setText({}, base.encoding);
    return true;
}

} // namespace

std::vector<LeftJournal> findLeftJournals(int folderFd)
{
    std::vector<LeftJournal> found;
    // closedir() closes the descriptor it was given, so it gets a duplicate and the caller's stays
    // open.
    DIR *dir = ::fdopendir(::dup(folderFd));
    if (!dir)
        return found;
    ::rewinddir(dir); // the duplicate shares the folder's reading position

    // Names are gathered first because moveAside() renames entries, which could disturb a listing
    // still being read.
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.endsWith(journalSuffix))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a pipe with a journal's
        // name from holding up the start.
        FileDescriptor fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_nlink != 1) {
            // errno counts only when the open failed. Another failure, such as a journal removed
            // since the listing, leaves the name alone.
            if (fd.get() >= 0 || errno == ELOOP)
                moveAside(folderFd, name); // a link or a file that is not ours: never read
            continue;
        }
        // Locks belong to each separate open, so this process's own running journal is passed over
        // too. A lock gained here lasts as long as the returned descriptor.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its notepad is running
        LeftJournal left;
        left.fd = std::move(fd);
        left.name = name;
        left.fileName = pathIn(folderFd, name);
        left.lastChanged = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        found.push_back(std::move(left));
    }
    std::sort(found.begin(), found.end(),
              [](const LeftJournal &a, const LeftJournal &b) { return a.lastChanged > b.lastChanged; });
    return found;
}

// The outcome is Nothing until a step sets another, so the early returns without one mean there is
// no text to offer.
RecoveredText recoverText(const LeftJournal &left)
{
    RecoveredText r;
    const MappedFile file(left.fd.get());
    if (file.bytes().isEmpty())
        return r; // made, and ended before its first record
    const core::journal::Contents c = core::journal::read(file.bytes());
    if (!c.hasBase && c.status == core::journal::Contents::Cut) {
        // Most likely cut as it began, when nothing had been typed since; a
        // damaged length looks the same, so it is kept rather than deleted.
        if (file.bytes().size() > core::journal::fileHeaderSize)
            r.outcome = RecoveredText::Unsure;
        return r;
    }
    if (c.status == core::journal::Contents::NotJournal) {
        r.outcome = RecoveredText::Lost;
        r.why = QStringLiteral("It is damaged or of another version.");
        return r;
    }
    r.saveName = c.base.saveName;
    r.baseFileName = c.base.fileName;
    r.generation = c.base.generation;
    r.damaged = c.status == core::journal::Contents::Damaged;
    // A base already modified when written counts as an edit, even with no operations after it.
    // Operations of other kinds alone do not.
    const bool edited = c.base.modified || std::any_of(c.ops.begin(), c.ops.end(), [](const core::journal::Op &op) {
        return op.kind == core::journal::OpKind::Insert || op.kind == core::journal::OpKind::Delete
            || op.kind == core::journal::OpKind::ConvertToUtf8;
    });
    if (!edited)
        return r;
    if (!loadBase(c.base, r)) {
        r.outcome = RecoveredText::Lost;
        return r;
    }
    r.wholeLength = c.wholeLength;
    // A result of 0 or more is the operation that did not fit; it becomes the limit of the second
    // replay.
    const qsizetype failed = core::journal::replay(c.ops, -1, r.text, r.saveName);
    if (failed >= 0) {
        // An edit that does not fit its text: the groups before it, again.
        r.damaged = true;
        // The failed pass has already changed the text and the save name, so both go back to the
        // base before the second one.
        r.saveName = c.base.saveName;
        r.text = core::GapText();
        loadBase(c.base, r);
        core::journal::replay(c.ops, failed, r.text, r.saveName);
        r.wholeLength = 0; // not to be gone on from
    }
    // A new text typed and deleted again: nothing to give back.
    if (r.text.size() == 0 && c.base.kind == core::journal::BaseKind::Empty && r.saveName.isEmpty())
        return RecoveredText();
    r.outcome = RecoveredText::Whole;
    return r;
}

// The lock stays with the descriptor in left and ends when that is closed.
void keepAside(int folderFd, const LeftJournal &left)
{
    moveAside(folderFd, left.name);
}

// Only the name goes: the bytes stay readable through left.fd until it is closed, so adopt() could
// still copy from it.
void discardJournal(int folderFd, const LeftJournal &left)
{
    ::unlinkat(folderFd, left.name.constData(), 0);
}

} // namespace os
