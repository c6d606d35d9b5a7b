#pragma once

namespace platform {

/**
 * Process-wide set-up before the application object exists: a write over the
 * file-size limit must fail as a write error, not end the program.
 */
void prepareProcess();

} // namespace platform
