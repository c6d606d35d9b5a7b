/*
 * Finds a user's base folder from an environment variable or the home folder, makes what is
 * missing and opens the program's folder inside it. Results of mkdir are ignored: the open and the
 * checks on the opened descriptor decide, so they apply to the folder really opened.
 */
#include "ownfolder.h"

#include "filedescriptor.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

int openOwnFolder(const char *xdgVariable, const char *fallback, int &error, FolderLink link, QByteArray *path)
{
    QByteArray base = qgetenv(xdgVariable);
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            const passwd *pw = ::getpwuid(::geteuid());
            home = pw && pw->pw_dir ? QByteArray(pw->pw_dir) : QByteArray();
        }
        if (!home.startsWith('/')) {
            error = ENOENT;
            return -1;
        }
        // With home /home/u and fallback .local/state, the loop makes /home/u/.local and the mkdir
        // after it makes /home/u/.local/state.
        base = home + '/' + fallback;
        // The fallback's own parents (~/.local for ~/.local/state) too.
        for (qsizetype slash = home.size() + 1; (slash = base.indexOf('/', slash)) > 0; ++slash)
            ::mkdir(base.left(slash).constData(), 0700);
    }
    ::mkdir(base.constData(), 0700);
    const QByteArray folder = base + "/onotepad";
    if (path)
        *path = folder;
    ::mkdir(folder.constData(), 0700);
    // Followed or not, what is opened must be this user's own folder.
    const int noLink = link == FolderLink::Refused ? O_NOFOLLOW : 0;
    FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | noLink | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    // Mode 0755 has group and other bits (0755 & 077 is 055), so it becomes 0700.
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()
        || ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0)) {
        error = EACCES;
        return -1;
    }
    return fd.release();
}

} // namespace os
