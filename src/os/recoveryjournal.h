#pragma once

#include "core/bytesource.h"
#include "core/gaptext.h"
#include "core/journalformat.h"
#include "filedescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace os {

class JournalSyncer;

/**
 * What a journal does to its file, in order, for tests that play a power
 * cut: the bytes written where, a cut, a flush to the disk begun and done,
 * and the whole new content of a file that took the journal's name.
 */
struct JournalEvent
{
    enum Kind { Write, Truncate, SyncBegin, SyncEnd, Replace };
    Kind kind = Write;
    qint64 offset = 0; // Write: where; Truncate: the new length
    QByteArray bytes;  // Write: what; Replace: the new file
};
/** Installs @p observer for every journal (called from the flushing thread too); empty removes it. */
void setJournalObserver(std::function<void(const JournalEvent &)> observer);

/**
 * The recovery journal of one running notepad: a file of its own in
 * $XDG_STATE_HOME/onotepad (~/.local/state/onotepad), mode 0600 in a folder
 * of mode 0700, held under an exclusive flock for as long as the notepad
 * runs, so that a later start tells a journal of a live notepad from one
 * left by a notepad that is gone.
 *
 * Appends go to the file at once (a kill loses nothing appended); a thread
 * of its own flushes them to the disk a fraction of a second later, so that
 * the window never waits for the disk and a power cut loses at most the
 * last second. Every failure (a full disk, a read-only home, no home at all)
 * turns the journal off until the next start(): editing never stops or
 * waits for it, and nothing is reported.
 */
class RecoveryJournal
{
public:
    /** A journal in the folder named by the environment (see above); off when none can be made. */
    RecoveryJournal();
    /** A journal in the folder opened as @p folder (taken over). */
    explicit RecoveryJournal(FileDescriptor folder);
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal &) = delete;
    RecoveryJournal &operator=(const RecoveryJournal &) = delete;

    /** Whether appends reach a file now. */
    bool isOn() const { return m_on; }
    QString fileName() const { return m_fileName; }
    quint64 generation() const { return m_generation; }
    /** Bytes in the file, header included. */
    qint64 length() const { return m_length; }

    /**
     * Starts the journal anew from @p base (its generation is chosen here):
     * the file is cut and holds the base alone. A held base's bytes are
     * given by @p held. Turns a journal that failed back on.
     */
    void start(core::journal::Base base, const core::ByteSource *held = nullptr);
    /**
     * Replaces the file, in one rename, by one that holds @p base alone:
     * a kill at any point leaves the old journal or the new one whole.
     */
    void rewrite(core::journal::Base base, const core::ByteSource &held);
    /** Appends bytes made by a journal::Group of this generation. */
    void append(QByteArrayView group);
    /** Removes the file: the text it kept is saved or given up. A later start() makes it again. */
    void remove();
    /** Waits until every append so far is on the disk (for tests and a clean end). */
    void syncNow();
    /** The longest time an append kept the caller waiting, in microseconds. */
    qint64 longestWaitUs() const { return m_longestWaitUs; }

    /**
     * Takes over @p bytes, the whole part of a dead notepad's journal of
     * generation @p generation, as this journal's content, to go on from.
     */
    void adopt(int fromFd, qint64 wholeLength, quint64 generation);

private:
    bool openFile();
    void fail();
    bool writeAll(int fd, QByteArrayView bytes);
    bool writeBase(int fd, const core::journal::Base &base, const core::ByteSource *held, bool told = true);

    FileDescriptor m_folder;
    FileDescriptor m_fd;
    QByteArray m_name; // in the folder
    QString m_fileName;
    bool m_on = false;
    quint64 m_generation = 0;
    qint64 m_length = 0;
    qint64 m_longestWaitUs = 0;
    std::unique_ptr<JournalSyncer> m_syncer;
};

/** A journal left by a notepad that is no longer running, held locked while it is looked at. */
struct LeftJournal
{
    FileDescriptor fd{-1};
    QByteArray name; // in the folder
    QString fileName;
    QDateTime lastChanged;
};

/** What could be rebuilt of a left journal. */
struct RecoveredText
{
    enum Outcome {
        Nothing, // no edit since the base: nothing to give back
        Whole,   // the text as it was after the last whole action
        Lost,    // the base cannot be had: @c why says what was lost
        Unsure,  // it ends before its base is whole: cut as it began, or damaged; kept aside unasked
    };
    Outcome outcome = Nothing;
    core::GapText text;
    QString saveName;
    QString baseFileName;
    QString why;
    bool damaged = false;   // the journal was damaged after what was rebuilt
    qint64 wholeLength = 0; // the journal's bytes that were used
    quint64 generation = 0;
};

/**
 * The journals in the folder that no running notepad holds, newest first,
 * each locked by this process (so a second notepad starting at the same
 * time offers none of them again). Files of another user, links and other
 * odd entries are moved aside, never read.
 */
std::vector<LeftJournal> findLeftJournals(int folderFd);
/** Opens the journal folder (see RecoveryJournal), or -1. */
int openJournalFolder();
/** Rebuilds the text of @p left. */
RecoveredText recoverText(const LeftJournal &left);
/** Renames @p left aside ("<name>.kept"): kept, never offered again. */
void keepAside(int folderFd, const LeftJournal &left);
/** Deletes @p left. */
void discardJournal(int folderFd, const LeftJournal &left);

} // namespace os
