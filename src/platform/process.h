#pragma once

class QApplication;

namespace platform {

/**
 * Process-wide set-up before the application object exists: a write over the
 * file-size limit must fail as a write error, not end the program.
 */
void prepareProcess();

/** Application-wide set-up: version, icon, the tool-bar hints' timing, fonts. */
void prepareApplication(QApplication &app);

/**
 * Makes the Windows font names the windows ask for ("Comic Sans MS", "Arial",
 * "Arial Black", "MS Sans Serif") resolve to installed look-alikes.
 */
void substituteFonts();

} // namespace platform
