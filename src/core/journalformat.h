#pragma once

#include "core/gaptext.h"
#include "core/textencoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace core {

/**
 * The recovery journal's bytes: what a running notepad appends so that its
 * text can be rebuilt after a kill or a power cut, and how it is read back.
 *
 * A journal is a short file header, then records. Each record is its length,
 * its kind, its payload and a checksum of those, salted with the journal's
 * generation (a random number written in its first record), so that bytes
 * of an earlier journal left behind in the same file never pass for records
 * of this one. The first record is the base: the text as loaded or last
 * saved, either held in the record or named as a file by its identity and
 * the checksum of its bytes. Edits follow, in groups: a group is one action
 * of the user (a paste over a selection deletes and inserts) and counts
 * only when its last record is whole, so a journal cut at any byte gives
 * back a state the text really had.
 */
namespace journal {

/** Where the base text comes from. */
enum class BaseKind : quint8 { Empty = 0, Held = 1, File = 2 };

/** A file as it was when read: who it was and what its bytes were. */
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 checksum = 0; // of the file's raw bytes (Checksum, salt 0)
};

struct Base
{
    quint64 generation = 0;
    TextEncoding encoding = TextEncoding::Utf8;
    QString saveName;
    /** The base itself is not saved anywhere (a text written anew from the editor, or recovered). */
    bool modified = false;
    BaseKind kind = BaseKind::Empty;
    QByteArrayView text; // Held: the base text itself
    QString fileName;    // File: where its bytes are
    FileIdentity file;   // File: what they were
};

enum class OpKind : quint8 {
    Insert = 1,
    Delete = 2,
    ConvertToUtf8 = 3,
    Rename = 4,
    Length = 5, // the text's length once the group is applied: a check
};

struct Op
{
    OpKind kind = OpKind::Insert;
    qint64 position = 0;
    qint64 length = 0;   // Delete: how many bytes
    QByteArrayView text; // Insert: the bytes
    QString name;        // Rename: the new save name
    bool endsGroup = false;
};

/** The header every journal starts with: a magic word and the format's version. */
QByteArray fileHeader();
/** The version this program writes and reads; a journal of another is not trusted. */
constexpr quint32 formatVersion = 1;
constexpr qsizetype fileHeaderSize = 16;

/** The base record. */
QByteArray baseRecord(const Base &base);
/**
 * A held base record written from pieces: its bytes up to the text of
 * @p heldLength bytes, then the text, then recordEnd() of the checksum
 * (Checksum, salt 0) of the start and the text together.
 */
QByteArray heldBaseStart(const Base &base, qsizetype heldLength);
QByteArray recordEnd(quint64 checksum);

/**
 * Edits gathered until they are written: one group, the records of one action.
 * take() hands them out as bytes, the last record marked as the group's end.
 */
class Group
{
public:
    explicit Group(quint64 generation = 0)
        : m_generation(generation)
    {
    }
    void setGeneration(quint64 generation) { m_generation = generation; }
    quint64 generation() const { return m_generation; }

    void insert(qint64 position, QByteArrayView bytes);
    void remove(qint64 position, qint64 length);
    void convertToUtf8();
    void rename(const QString &saveName);
    /** Closes the group with the length the text has after it. */
    void check(qint64 textLength);

    bool isEmpty() const { return m_bytes.isEmpty(); }
    qsizetype size() const { return m_bytes.size(); }
    /** The group's bytes; the group is empty afterwards. */
    QByteArray take();

private:
    void begin(OpKind kind, qsizetype payload);
    void end();

    quint64 m_generation;
    QByteArray m_bytes;
    qsizetype m_lastRecord = -1; // where the last record begins
};

/** What a journal's bytes hold, up to the last whole group. */
struct Contents
{
    enum Status {
        Whole,      // every byte read belongs to a whole record
        Cut,        // the bytes end inside a record or a group (an append cut short)
        Damaged,    // a record fails its checksum or makes no sense: the rest is not read
        NotJournal, // no header, another format or version, or a base that fails its checksum
    };
    Status status = NotJournal;
    /** False when the bytes end before the base is whole: a journal cut while it began. */
    bool hasBase = false;
    Base base;
    std::vector<Op> ops;            // the edits of the whole groups, in order
    qsizetype wholeLength = 0;      // bytes up to the end of the last whole group
    qsizetype groups = 0;
};

/** Reads @p bytes (a whole journal file); the views in the result point into them. */
Contents read(QByteArrayView bytes);

/**
 * Applies the edits of the whole groups before group @p stopGroup (-1: all)
 * to @p text, which holds the base; a rename changes @p saveName. Returns
 * the index of the first group with an edit that does not fit the text (its
 * own edits may be applied in part), or -1.
 */
qsizetype replay(const std::vector<Op> &ops, qsizetype stopGroup, GapText &text, QString &saveName);

} // namespace journal
} // namespace core
