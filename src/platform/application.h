#pragma once

#include "os/processsetup.h"

#include <QApplication>

#include <functional>

namespace platform {

/**
 * The application object. A failure in an event the toolkit delivers that no
 * handler of ours caught (painting a widget, say) is shown by the error
 * report once the event loop is back, instead of ending the program.
 */
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/**
 * Catches the signals that ask the program to end politely (SIGTERM, SIGHUP,
 * SIGINT) from now on; they wait for onEndRequest(). Called before any box
 * of the start-up can show.
 */
void catchEndSignals();

/**
 * Calls @p request from the event loop when the program is asked to end
 * politely: on SIGTERM, SIGHUP and SIGINT (the handler only writes to a pipe that
 * the event loop watches) and on the session manager's request to save
 * before a logout. @p request returns false when the user kept the program
 * running; the session manager is then told the logout is cancelled. A
 * signal that comes while a dialog is open waits until it is closed.
 */
void onEndRequest(QObject *context, std::function<bool()> request);

/**
 * Calls @p hook after every event the application delivers (while
 * @p context lives): the end of whatever the event changed.
 */
void afterEachEvent(QObject *context, std::function<void()> hook);

/**
 * Gives every event to @p filter's eventFilter() before anything else sees
 * it, the application's event filters included (they run in the order of
 * their latest install, which others renew at will); an event it takes goes
 * no further. One filter at a time; null removes it. False where the
 * application object is not an Application: nothing was set.
 */
bool filterFirst(QObject *filter);

/** Application-wide set-up: version, icon, the tool-bar hints' timing, fonts. */
void prepareApplication(QApplication &app);

/**
 * Makes the Windows font names the windows ask for ("Comic Sans MS", "Arial",
 * "Arial Black", "MS Sans Serif") resolve to installed look-alikes.
 */
void substituteFonts();

} // namespace platform
