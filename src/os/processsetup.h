#pragma once

#include <sys/types.h>

namespace os {

/**
 * Process-wide set-up before the application object exists: a write over the
 * file-size limit must fail as a write error, not end the program.
 */
void prepareProcess();

/**
 * The process's file mode creation mask, read without changing it (setting
 * it and setting it back would race with any other thread creating a file).
 * Where the kernel does not tell it, 077: a new file is never given more
 * than the user could have wanted.
 */
mode_t processUmask();

} // namespace os
