/*
 * Maps a Linux errno to the program's own error number, and such a number to its text, in two
 * separate tables; a number without a text of its own is shown as a number.
 */
#include "ioerror.h"

#include <cerrno>

namespace core {

QString ioErrorText(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Invalid filename");
    case 4:
        return QStringLiteral("Too many open files");
    case 5:
        return QStringLiteral("File access denied");
    case 100:
        return QStringLiteral("Read beyond end of file");
    case 101:
        return QStringLiteral("Disk full");
    case 106:
        return QStringLiteral("Invalid numeric input");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

int ioErrorCode(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case ETXTBSY:
        // 32, 112 and 1117 have no case in ioErrorText(), which shows them as "I/O error 32" and
        // so on.
        return 32; // in use: the sharing violation
    case ENOSPC:
    case EDQUOT:
        return 112;
    case EIO:
        return 1117; // device I/O error; its errno (5) would read as access denied
    default:
        return errnoValue;
    }
}

} // namespace core
