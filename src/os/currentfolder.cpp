#include "currentfolder.h"

#include "core/filenames.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace os {

QString currentFolder(int &error)
{
    char name[PATH_MAX];
    if (::getcwd(name, sizeof name)) {
        error = 0;
        return core::decodeFileName(name);
    }
    // Deeper than a path may be long is a name too long, as opening it would say.
    error = errno == ERANGE ? ENAMETOOLONG : errno;
    return QString();
}

} // namespace os
