#pragma once

#include "core/bytesource.h"
#include "filedescriptor.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace os {

/** How a whole-file write ended, and the system's error number when it failed. */
struct WriteResult
{
    enum Stage {
        Written, // every byte is in the file
        Create,  // the file could not be created or opened for writing
        Write,   // fewer bytes than given could be written, or flushing them failed
        Replace, // the new file could not take the old one's place
    };
    WriteResult() = default;
    WriteResult(Stage how, int errorNumber, QString name = QString())
        : stage(how)
        , error(errorNumber)
        , failedName(std::move(name))
    {
    }

    Stage stage = Written;
    int error = 0;
    // The file that could not be made, when it is not the target itself (the
    // copy of the old bytes in the cache folder); empty otherwise.
    QString failedName;
    bool ok() const { return stage == Written; }
};

/** How long a save waits for another save of the same file to end, in milliseconds. */
constexpr int saveLockWait = 5000;

/**
 * Writes @p bytes as the whole new content of @p fileName, or nothing at all:
 * the bytes go to a new unnamed file beside the target (or one of a short
 * random name of our own where the file system has no unnamed files), which
 * is flushed, named and then renamed over it, so that a failure at any point
 * leaves the old file whole. A later save into the folder removes what a
 * killed save left there. A file without write permission is refused
 * (Create), for root too.
 *
 * The target is opened by its name as the kernel opens it for any program
 * that creates or writes a file: a symbolic link is followed by the kernel
 * (never resolved here), so a link or a file the kernel refuses to this
 * user (another user's, in a shared sticky folder) is refused (Create); a
 * link to nothing yet creates what it points to; the link itself stays. The
 * new file is made in the folder of the file the kernel opened.
 *
 * Two saves of one file never write it at once: each holds a lock on it
 * (an open file description lock) while it writes, and a second save waits
 * for the first, at most saveLockWait milliseconds, then fails (Create).
 *
 * The new file gets the old one's owner and group, mode, ACL and extended
 * attributes. Where that cannot be done, where the file has a second name
 * (hard link), where the folder takes no new file or lets none be replaced
 * (append-only), where something is mounted on the file, or where the folder
 * cannot be known (its name is longer than a path may be), the old file is
 * written over instead: the file-size limit and the room on the disk are checked
 * first, a copy of the old bytes waits in the user's cache folder
 * ($XDG_CACHE_HOME or ~/.cache, then "onotepad") until the new bytes are
 * flushed, and the file is cut to its new size only at the end. When that
 * copy cannot be made, the result names it (failedName).
 *
 * A pipe, terminal or other device is written as it is, without waiting: one
 * that would block fails (Create) at once.
 *
 * Every short write counts as a failure (a toolkit save that reports success
 * after a partial write would lose the user's text).
 */
WriteResult writeFileAtomically(const QString &fileName, QByteArrayView bytes);
/** The same for bytes handed out piece by piece (an editor's text, without a copy). */
WriteResult writeFileAtomically(const QString &fileName, const core::ByteSource &bytes);

/**
 * A copy of a file's old bytes left in the cache folder by a save over the
 * file that was cut off (killed, or the machine went down), its process gone.
 */
struct LeftCopy
{
    FileDescriptor fd{-1}; // open and locked while it is looked at
    QByteArray name;       // in the cache folder
    QString fileName;      // the copy's full name
    QString target;        // the file it is the old bytes of; empty when not known
    QDateTime cutOff;      // when that save began
};

/** Opens the cache folder the copies are kept in, or -1. */
int openSaveCopyFolder();
/**
 * The copies in @p cacheFd that may hold what would be lost otherwise,
 * newest first, each locked by this process. A copy of a save that is still
 * going on is left alone; one whose file holds its bytes or all of the new
 * ones is removed here.
 */
std::vector<LeftCopy> findLeftCopies(int cacheFd);
void removeLeftCopy(int cacheFd, const LeftCopy &copy);

} // namespace os
