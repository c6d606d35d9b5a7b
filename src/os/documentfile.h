#pragma once

#include "core/bytesource.h"
#include "core/journalformat.h"
#include "core/loadsink.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace platform {

/**
 * Reads a document file into @p sink (an editor): the whole file, line breaks
 * made CR LF, every other byte unchanged. A file that starts with a UTF-16
 * byte order mark and is valid UTF-16 is taken as UTF-16 (held as UTF-8,
 * without the mark); a valid UTF-8 file as UTF-8; any other as 8-bit text. A
 * file of 0 bytes begins no load: the sink is left untouched.
 *
 * Fails with "Cannot open file %s" when the file cannot be opened for reading
 * (missing, not readable, a folder, a pipe or socket), with "Text exceeds memo
 * capacity" when the text is larger than the sink's capacity, and with
 * "Cannot read file %s" when reading fails part way or would have to wait (a
 * terminal nobody types into, /proc/kmsg); after a failure the sink is
 * empty (a begun load is aborted). Nothing is ever waited for.
 *
 * @p progress, when given, hears of the bytes read so far and the file's
 * size (0 when it has none) after each piece; when it answers false the load
 * stops, the sink is left empty, and the result is false.
 *
 * @p identity, when given, receives the file's identity and the checksum of
 * every byte read, taken as they go by (a recovery journal names the file
 * by them instead of keeping a copy of its text).
 */
using LoadProgress = std::function<bool(qint64 done, qint64 total)>;
bool loadDocumentFile(const QString &fileName, LoadSink &sink, const LoadProgress &progress = {},
                      journal::FileIdentity *identity = nullptr);

/**
 * Writes @p bytes as the file's whole new content, all or nothing (see
 * writeFileAtomically).
 *
 * Fails with "Cannot create file %s" when the target cannot be created or
 * replaced (a pipe nobody reads or a device that would block among them, a
 * file the kernel refuses to open for this user, one another save holds for
 * longer than saveLockWait), naming instead the copy of the old bytes when
 * that is what cannot be made; and with "Stream write error" when not every
 * byte could be written.
 */
void saveDocumentFile(const QString &fileName, QByteArrayView bytes);
void saveDocumentFile(const QString &fileName, const ByteSource &bytes);

/**
 * Saves @p text (as an editor holds it: UTF-8 or 8-bit) as saveDocumentFile
 * does, in the encoding it was read in: a UTF-16 text as UTF-16 in its byte
 * order, with its mark.
 */
void saveDocument(const QString &fileName, QByteArrayView text, TextEncoding encoding);
/** The same from pieces; only a UTF-16 text is gathered into one block to be converted. */
void saveDocument(const QString &fileName, const ByteSource &text, TextEncoding encoding);
/** The same, giving the saved file's identity and the checksum of the bytes written. */
void saveDocument(const QString &fileName, const ByteSource &text, TextEncoding encoding,
                  journal::FileIdentity &identity);

} // namespace platform
