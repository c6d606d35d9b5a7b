#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

/** How a whole-file write ended, and the system's error number when it failed. */
struct WriteResult
{
    enum Stage {
        Written, // every byte is in the file
        Create,  // the file could not be created or opened for writing
        Write,   // fewer bytes than given could be written, or flushing them failed
        Replace, // the new file could not take the old one's place
    };
    Stage stage = Written;
    int error = 0;
    bool ok() const { return stage == Written; }
};

/**
 * Writes @p bytes as the whole new content of @p fileName, or nothing at all:
 * the bytes go to a new file beside the target, which is flushed to disk and
 * then renamed over it, so that a failure at any point leaves the old file
 * whole and no temporary file behind. A file without write permission is
 * refused (Create), for root too. The target's permissions (and, where
 * allowed, owner) are kept; a symbolic link is followed. Where the folder
 * takes no new file but the target may be written, the target is rewritten
 * in place instead.
 *
 * Every short write counts as a failure (a toolkit save that reports success
 * after a partial write would lose the user's text).
 */
WriteResult writeFileAtomically(const QString &fileName, QByteArrayView bytes);

} // namespace platform
