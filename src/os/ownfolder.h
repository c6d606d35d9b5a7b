#pragma once

#include <QByteArray>

namespace os {

/** Whether the program's own folder may be a symbolic link. */
enum class FolderLink {
    Refused,  // the folder itself, never a link
    Followed, // a link is followed to a folder that is this user's
};

/**
 * Opens the program's own folder under one of the user's base folders:
 * $<xdgVariable>/onotepad, or ~/<fallback>/onotepad when the variable is
 * unset or not an absolute path. Missing folders are made (mode 0700). The
 * last one must be this user's (reached through a link only when @p link
 * allows it); its mode is narrowed to 0700 when it is wider. Returns the
 * descriptor, or -1 with @p error set (no home, a link where none is taken,
 * another user's folder in its place, a read-only home). @p path, when
 * given, receives the folder's name, also when it cannot be opened (empty
 * only when there is no home).
 */
int openOwnFolder(const char *xdgVariable, const char *fallback, int &error, FolderLink link = FolderLink::Refused,
                  QByteArray *path = nullptr);

} // namespace os
