#pragma once

#include "core/bytesource.h"
#include "core/journalformat.h"
#include "core/loadsink.h"
#include "core/textencoding.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace os {

/**
 * How far a load or a save has come: @p done bytes of @p total (0 when the
 * file has no size). A load stops when it answers false; a save cannot be
 * stopped and does not ask.
 */
using FileProgress = std::function<bool(qint64 done, qint64 total)>;

/**
 * Reads a document file into @p sink (an editor), which receives the text
 * with the encoding it was found in: the whole file, line breaks made CR LF,
 * every other byte unchanged. A file that starts with a UTF-16 byte order
 * mark and is valid UTF-16 is taken as UTF-16 (held as UTF-8, without the
 * mark); a valid UTF-8 file as UTF-8; any other as 8-bit text. A file of 0
 * bytes begins no load: the sink is left untouched.
 *
 * Fails with "Cannot open file %s" when the file cannot be opened for reading
 * (missing, not readable, a folder, a pipe or socket), with "Text exceeds memo
 * capacity" when the text is larger than the sink's capacity, and with
 * "Cannot read file %s" when reading fails part way or would have to wait (a
 * terminal nobody types into, /proc/kmsg); after a failure the sink is
 * empty (a begun load is aborted). Nothing is ever waited for.
 *
 * @p progress, when given, hears of the bytes read so far after each piece;
 * when it answers false the load stops, the sink is left empty, and the
 * result is false.
 *
 * @p identity, when given, receives the file's identity and the checksum of
 * every byte read, taken as they go by (a recovery journal names the file
 * by them instead of keeping a copy of its text).
 */
bool loadDocument(const QString &fileName, core::LoadSink &sink, const FileProgress &progress = {},
                  core::journal::FileIdentity *identity = nullptr);

/** A text as an editor holds it (UTF-8 or 8-bit bytes) and the encoding it is written in. */
struct DocumentText
{
    const core::ByteSource &bytes;
    core::TextEncoding encoding;
};

/**
 * Writes @p text as the file's whole new content, all or nothing (see
 * writeFileAtomically), in the encoding it was read in: a UTF-16 text as
 * UTF-16 in its byte order, with its mark (gathered into one block to be
 * converted); any other byte for byte, straight from its pieces.
 *
 * Fails with "Cannot create file %s" when the target cannot be created or
 * replaced (a pipe nobody reads or a device that would block among them, a
 * file the kernel refuses to open for this user, one another save holds for
 * longer than saveLockWait), naming instead the copy of the old bytes when
 * that is what cannot be made; and with "Stream write error" when not every
 * byte could be written.
 *
 * @p progress, when given, hears of the bytes of the text taken so far.
 * Returns the saved file's identity and the checksum of the bytes written.
 */
core::journal::FileIdentity saveDocument(const QString &fileName, const DocumentText &text,
                                   const FileProgress &progress = {});

} // namespace os
