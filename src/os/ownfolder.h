#pragma once

namespace platform {

/**
 * Opens the program's own folder under one of the user's base folders:
 * $<xdgVariable>/onotepad, or ~/<fallback>/onotepad when the variable is
 * unset or not an absolute path. Missing folders are made (mode 0700). The
 * last one is opened without following a link and must be this user's; its
 * mode is narrowed to 0700 when it is wider. Returns the descriptor, or -1
 * with @p error set (no home, a link or another user's folder in its place,
 * a read-only home).
 */
int openOwnFolder(const char *xdgVariable, const char *fallback, int &error);

} // namespace platform
