#pragma once

#include "core/journalformat.h"
#include "os/recoveryjournal.h"

#include <QObject>
#include <QString>

#include <memory>

namespace platform {

class Memo;

/**
 * Keeps the editor's text in a recovery journal: every edit of the user is
 * appended at the end of the event that made it (the edits of one event
 * form one group), a new text starts the journal anew, and the window tells
 * it when the text became a file's (loaded or saved) and what its save name
 * is. Whatever the journal cannot do it leaves undone, silently.
 */
class TextJournal : public QObject
{
    Q_OBJECT

public:
    /** Texts up to this size are kept in the journal itself, bigger ones named by their file. */
    static constexpr qsizetype heldBaseLimit = 4 * 1024 * 1024;
    /** The journal is written anew from the text once it is past twice the text or this (64 MiB). */
    static qint64 rewriteFloor();
    static void setRewriteFloor(qint64 bytes);

    TextJournal(Memo &memo, std::unique_ptr<os::RecoveryJournal> journal, QObject *parent = nullptr);
    ~TextJournal() override;

    os::RecoveryJournal &file() { return *m_journal; }

    /** The text was just read from (or written to) @p fileName, which is its save name now. */
    void startFromFile(const QString &fileName, const core::journal::FileIdentity &identity);
    /** The text's save name is now @p saveName. */
    void setSaveName(const QString &saveName);
    /**
     * Puts @p text, rebuilt from the dead notepad's journal @p left, in the
     * editor, modified, and goes on from that journal. Fails as a load does
     * (the editor then empty, the left journal untouched).
     */
    void restore(const os::RecoveredText &text, const os::LeftJournal &left);
    QString saveName() const { return m_saveName; }
    /** Writes the edits made so far. Called after every event. */
    void flush();
    /** The text is saved or given up and the program ends: the journal goes. */
    void remove();

private:
    /** Starts anew from the editor's whole text; @p saved: a file holds it as it is. */
    void startHeld(bool saved = false);
    /** Adds an edit of the user's to the group being gathered. */
    template <class F>
    void record(F &&edit);
    void onAboutToBeReplaced();
    void onReplaced();
    core::journal::Base base(core::journal::BaseKind kind, bool modified) const;

    Memo &m_memo;
    std::unique_ptr<os::RecoveryJournal> m_journal;
    core::journal::Group m_group;
    QString m_saveName;
    bool m_replacing = false;  // between the two signals of a whole-text replacement
    bool m_converting = false; // ...which is a conversion to UTF-8
    bool m_flushQueued = false;
    bool m_removed = false;
    bool m_restoring = false;
    bool m_needsBase = false; // a new text not named by its file: kept whole at the end of the event
};

} // namespace platform
