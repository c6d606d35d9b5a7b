#pragma once

#include <QString>

namespace core {

/**
 * The text of an I/O failure by its error number: 2 "File not found",
 * 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
 * 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
 * any other n "I/O error n".
 */
QString ioErrorText(int code);

/**
 * The error number for a Linux errno: ENOENT 2, ENOTDIR and ENAMETOOLONG 3,
 * EMFILE and ENFILE 4, EACCES, EPERM, EROFS and EISDIR 5, ETXTBSY 32, ENOSPC
 * and EDQUOT 112, EIO 1117; any other errno keeps its own value.
 */
int ioErrorCode(int errnoValue);

} // namespace core
