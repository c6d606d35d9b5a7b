#include "currentfolder.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace platform {

QString currentFolder(int &error)
{
    char name[PATH_MAX];
    if (::getcwd(name, sizeof name)) {
        error = 0;
        return QFile::decodeName(name);
    }
    error = errno == ERANGE ? ENAMETOOLONG : errno;
    return QString();
}

} // namespace platform
