#pragma once

#include <QString>

namespace os {

/**
 * The process's current folder, or empty with @p error set (an errno) when
 * it cannot be named: deleted, or deeper than a path may be long, which is
 * ENAMETOOLONG, as opening it would say.
 */
QString currentFolder(int &error);

} // namespace os
