#pragma once

#include <QIcon>
#include <QString>

namespace platform {

/**
 * A tool-bar picture by name ("save", "open", ...): its own drawing, and its
 * greyed twin for a disabled button.
 */
QIcon toolBarPicture(const QString &name);

/** The program's icon, for its windows. */
QIcon applicationIcon();

} // namespace platform
