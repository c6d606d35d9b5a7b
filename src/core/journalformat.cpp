/*
 * Writes and reads a journal: a header, one record for the base text, then groups of edit records.
 * Each record is a 4-byte length, a kind byte, the payload and an 8-byte checksum over all that
 * precedes it in the record. Group builds the records of one action, and take() marks the last of
 * them as the group's end. read() walks the bytes and keeps the operations of whole groups only;
 * replay() applies them to a GapText that must already hold the base.
 */
#include "journalformat.h"

#include "checksum.h"
#include "filenames.h"

#include <cstring>

namespace core::journal {

namespace {

constexpr char magic[8] = {'o', 'n', 'o', 't', 'e', 'p', 'a', 'd'};
constexpr quint8 baseTag = 0x10;
// The top bit of the kind byte marks the last record of a group; kinds therefore have to stay
// below 0x80.
constexpr quint8 groupEnd = 0x80;
// Length and kind before the payload, the checksum after it.
constexpr qsizetype recordHead = 5;
constexpr qsizetype recordTail = 8;

void put32(char *p, quint32 v)
{
    // Byte by byte, lowest first, so the file does not depend on the machine's byte order: 0x0102
    // is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}

void put64(char *p, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = char(v >> (8 * i));
}

quint32 get32(const char *p)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(p[i])) << (8 * i);
    return v;
}

quint64 get64(const char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v |= quint64(quint8(p[i])) << (8 * i);
    return v;
}

void append32(QByteArray &out, quint32 v)
{
    char b[4];
    put32(b, v);
    out.append(b, 4);
}

void append64(QByteArray &out, quint64 v)
{
    char b[8];
    put64(b, v);
    out.append(b, 8);
}

// Every string a record holds is a file name: kept as its bytes, also those that are not UTF-8.
void appendName(QByteArray &out, const QString &s)
{
    const QByteArray bytes = encodeFileName(s);
    append32(out, quint32(bytes.size()));
    out.append(bytes);
}

/** Closes the record that begins at @p start: its length, then its checksum. */
void sealRecord(QByteArray &out, qsizetype start, quint64 salt)
{
    // The length must be in place first, because the checksum covers it. It counts the payload
    // alone: an insertion of 3 bytes has 8 + 3 = 11, and the sealed record takes 5 + 11 + 8 = 24.
    put32(out.data() + start, quint32(out.size() - start - recordHead));
    append64(out, Checksum::of(QByteArrayView(out).sliced(start), salt));
}

/** Reads payload fields in order; any read past the end makes it fail for good. */
class Fields
{
public:
    explicit Fields(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    QByteArrayView rest()
    {
        const QByteArrayView r = m_bytes.sliced(m_at);
        m_at = m_bytes.size();
        return r;
    }
    quint8 u8()
    {
        const char *p = take(1);
        return p ? quint8(*p) : 0;
    }
    quint32 u32()
    {
        const char *p = take(4);
        return p ? get32(p) : 0;
    }
    quint64 u64()
    {
        const char *p = take(8);
        return p ? get64(p) : 0;
    }
    QByteArrayView bytes(quint64 n)
    {
        // Compared as unsigned 64 bits, so that a length above what qsizetype holds fails rather
        // than turning negative.
        if (n > quint64(m_bytes.size() - m_at)) {
            m_ok = false;
            return {};
        }
        const QByteArrayView r = m_bytes.sliced(m_at, qsizetype(n));
        m_at += qsizetype(n);
        return r;
    }
    QString name()
    {
        const QByteArrayView b = bytes(u32());
        return decodeFileName(b);
    }

private:
    const char *take(qsizetype n)
    {
        // Once failed, every later number reads as 0, so callers may read all their fields and ask
        // ok() once at the end.
        if (!m_ok || m_bytes.size() - m_at < n) {
            m_ok = false;
            return nullptr;
        }
        const char *p = m_bytes.data() + m_at;
        m_at += n;
        return p;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

bool knownEncoding(quint8 e)
{
    return e <= quint8(TextEncoding::Utf16BE);
}

bool readBase(QByteArrayView payload, Base &base)
{
    Fields f(payload);
    base.generation = f.u64();
    const quint8 encoding = f.u8();
    const quint8 kind = f.u8();
    const quint8 modified = f.u8();
    base.modified = modified == 1;
    base.saveName = f.name();
    if (!f.ok() || !knownEncoding(encoding) || modified > 1)
        return false;
    base.encoding = TextEncoding(encoding);
    switch (BaseKind(kind)) {
    case BaseKind::Empty:
        base.kind = BaseKind::Empty;
        break;
    case BaseKind::Held:
        base.kind = BaseKind::Held;
        base.text = f.rest();
        break;
    case BaseKind::File:
        base.kind = BaseKind::File;
        base.fileName = f.name();
        base.file.device = f.u64();
        base.file.inode = f.u64();
        base.file.size = qint64(f.u64());
        base.file.modifiedNs = qint64(f.u64());
        base.file.checksum = f.u64();
        break;
    default:
        return false;
    }
    // Bytes left over mean the payload is not what its kind says, so they fail the record as
    // missing ones do.
    return f.ok() && f.atEnd();
}

bool readOp(quint8 kind, QByteArrayView payload, Op &op)
{
    Fields f(payload);
    op.kind = OpKind(kind);
    switch (op.kind) {
    case OpKind::Insert:
        op.position = qint64(f.u64());
        op.text = f.rest();
        op.length = op.text.size();
        break;
    case OpKind::Delete:
        op.position = qint64(f.u64());
        op.length = qint64(f.u64());
        break;
    case OpKind::ConvertToUtf8:
        break;
    case OpKind::Rename:
        op.name = f.name();
        break;
    case OpKind::Length:
        op.length = qint64(f.u64());
        break;
    default:
        return false;
    }
    // Numbers are stored as unsigned 64 bits; one with the top bit set comes back negative and is
    // refused here.
    return f.ok() && f.atEnd() && op.position >= 0 && op.length >= 0;
}

} // namespace

QByteArray fileHeader()
{
    QByteArray h(magic, sizeof magic);
    append32(h, formatVersion);
    append32(h, 0);
    return h;
}

QByteArray baseRecord(const Base &base)
{
    QByteArray out;
    out.reserve(recordHead + 64 + base.text.size() + base.saveName.size() * 3 + base.fileName.size() * 3);
    out.append(recordHead, '\0');
    // The base is a group of its own, so its kind byte carries the end mark from the start: 0x90.
    out[4] = char(baseTag | groupEnd);
    append64(out, base.generation);
    out.append(char(base.encoding));
    out.append(char(base.kind));
    out.append(char(base.modified ? 1 : 0));
    appendName(out, base.saveName);
    if (base.kind == BaseKind::Held) {
        out.append(base.text);
    } else if (base.kind == BaseKind::File) {
        appendName(out, base.fileName);
        append64(out, base.file.device);
        append64(out, base.file.inode);
        append64(out, quint64(base.file.size));
        append64(out, quint64(base.file.modifiedNs));
        append64(out, base.file.checksum);
    }
    // Sealed with salt 0, as a reader knows the generation only after reading this record. The
    // later records are salted with that generation, which makes ones left from another generation
    // fail their checksum.
    sealRecord(out, 0, 0);
    return out;
}

QByteArray heldBaseStart(const Base &base, qsizetype heldLength)
{
    // Builds the record with an empty text, takes its checksum off and raises the length by the
    // text to come. With an empty save name the payload is 8 + 3 + 4 = 15 bytes, so 1000 bytes of
    // text give 1015. To complete the record, the text must follow and then recordEnd(), with the
    // checksum of this start and the text under salt 0.
    Base head = base;
    head.kind = BaseKind::Held;
    head.text = {};
    QByteArray out = baseRecord(head);
    out.chop(recordTail);
    put32(out.data(), quint32(out.size() - recordHead + heldLength));
    return out;
}

QByteArray recordEnd(quint64 checksum)
{
    QByteArray out;
    append64(out, checksum);
    return out;
}

void Group::begin(OpKind kind, qsizetype payload)
{
    // Kept so that end() knows where the record starts and take() can find the last one again.
    m_lastRecord = m_bytes.size();
    m_bytes.reserve(m_bytes.size() + recordHead + payload + recordTail);
    m_bytes.append(recordHead, '\0');
    m_bytes[m_lastRecord + 4] = char(kind);
}

void Group::end()
{
    sealRecord(m_bytes, m_lastRecord, m_generation);
}

void Group::insert(qint64 position, QByteArrayView bytes)
{
    begin(OpKind::Insert, 8 + bytes.size());
    append64(m_bytes, quint64(position));
    m_bytes.append(bytes);
    end();
}

void Group::remove(qint64 position, qint64 length)
{
    begin(OpKind::Delete, 16);
    append64(m_bytes, quint64(position));
    append64(m_bytes, quint64(length));
    end();
}

void Group::convertToUtf8()
{
    begin(OpKind::ConvertToUtf8, 0);
    end();
}

void Group::rename(const QString &saveName)
{
    begin(OpKind::Rename, 4 + saveName.size() * 3);
    appendName(m_bytes, saveName);
    end();
}

void Group::check(qint64 textLength)
{
    // Changes nothing in the text: replay() compares this length with the one it has reached.
    begin(OpKind::Length, 8);
    append64(m_bytes, quint64(textLength));
    end();
}

QByteArray Group::take()
{
    if (m_lastRecord >= 0) {
        // The end mark is under the last record's checksum: seal it again.
        m_bytes[m_lastRecord + 4] = char(quint8(m_bytes[m_lastRecord + 4]) | groupEnd);
        m_bytes.chop(recordTail);
        sealRecord(m_bytes, m_lastRecord, m_generation);
    }
    // Ready for a new group; a further take() before any record gives no bytes.
    m_lastRecord = -1;
    QByteArray out;
    out.swap(m_bytes);
    return out;
}

Contents read(QByteArrayView bytes)
{
    Contents c;
    const QByteArray header = fileHeader();
    if (bytes.size() < fileHeaderSize) {
        if (header.startsWith(bytes))
            c.status = Contents::Cut; // its first write cut short
        return c;
    }
    if (bytes.first(fileHeaderSize) != header)
        return c;
    qsizetype at = fileHeaderSize;
    bool haveBase = false;
    std::vector<Op> pending; // the group being read
    c.status = Contents::Whole;
    while (at < bytes.size()) {
        if (bytes.size() - at < recordHead + recordTail) {
            c.status = Contents::Cut;
            break;
        }
        const quint32 payloadLength = get32(bytes.data() + at);
        const quint8 tag = quint8(bytes[at + 4]);
        // A length damaged upwards can also end here and count as cut: without the whole record
        // its checksum cannot be tested.
        if (qint64(payloadLength) > qint64(bytes.size() - at - recordHead - recordTail)) {
            c.status = Contents::Cut;
            break;
        }
        const qsizetype recordLength = recordHead + qsizetype(payloadLength);
        const QByteArrayView record = bytes.sliced(at, recordLength);
        const quint64 stored = get64(bytes.data() + at + recordLength);
        const quint64 salt = haveBase ? c.base.generation : 0;
        if (Checksum::of(record, salt) != stored) {
            c.status = Contents::Damaged;
            break;
        }
        const QByteArrayView payload = record.sliced(recordHead);
        const quint8 kind = tag & quint8(~groupEnd);
        const bool ends = (tag & groupEnd) != 0;
        if (!haveBase) {
            if (kind != baseTag || !ends || !readBase(payload, c.base)) {
                c.status = Contents::Damaged;
                break;
            }
            haveBase = true;
        } else {
            Op op;
            if (kind == baseTag || !readOp(kind, payload, op)) {
                c.status = Contents::Damaged;
                break;
            }
            pending.push_back(op);
        }
        at += recordLength + recordTail;
        if (ends) {
            // Operations reach c.ops only with their group's last record, so an action is kept
            // whole or not at all, and wholeLength is the end of the last complete group. The
            // base's record ends a group too, with nothing pending.
            if (!pending.empty())
                pending.back().endsGroup = true;
            c.ops.insert(c.ops.end(), pending.begin(), pending.end());
            pending.clear();
            c.wholeLength = at;
            ++c.groups;
        }
    }
    // Without a base there is nothing to replay onto; bytes that fail before it are taken for
    // another kind of file, not for a damaged journal.
    if (!haveBase) {
        if (c.status == Contents::Whole)
            c.status = Contents::Cut; // the header alone
        else if (c.status != Contents::Cut)
            c.status = Contents::NotJournal;
        c.ops.clear();
        return c;
    }
    c.hasBase = true;
    if (c.status == Contents::Whole && !pending.empty())
        c.status = Contents::Cut; // the bytes end between the records of one action
    return c;
}

} // namespace core::journal

namespace core::journal {

qsizetype replay(const std::vector<Op> &ops, qsizetype stopGroup, GapText &text, QString &saveName)
{
    // Counts groups of operations from 0, without the base, which read() does count in c.groups.
    qsizetype group = 0;
    for (const Op &op : ops) {
        // A negative stopGroup never matches, so no group is held back.
        if (group == stopGroup)
            return -1;
        bool ok = true;
        switch (op.kind) {
        case OpKind::Insert:
            ok = text.insert(op.position, op.text);
            break;
        case OpKind::Delete:
            ok = text.remove(op.position, op.length);
            break;
        case OpKind::ConvertToUtf8:
            // Converting twice would encode the bytes above 0x7F a second time.
            ok = text.encoding() == TextEncoding::EightBit;
            if (ok)
                text.convertToUtf8();
            break;
        case OpKind::Rename:
            saveName = op.name;
            break;
        case OpKind::Length:
            ok = op.length == text.size();
            break;
        }
        // Returns the failing group's number; the text keeps what was applied until then, earlier
        // operations of that group included. Replaying onto a fresh copy of the base with this
        // number as stopGroup ends just before the group.
        if (!ok)
            return group;
        if (op.endsGroup)
            ++group;
    }
    return -1;
}

} // namespace core::journal
