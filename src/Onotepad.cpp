#include "edit.h"
#include "core/error.h"
#include "platform/application.h"
#include "platform/memo.h"

#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    os::prepareProcess();
    // No argument is read: the toolkit gets the program's name alone, so
    // none of its own options (-reverse, -geometry, -qwindowtitle...) acts.
    char name[] = "onotepad";
    char *toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : name, nullptr};
    int toolkitArgc = 1;
    platform::Application app(toolkitArgc, toolkitArgv);
    platform::catchEndSignals();
    platform::prepareApplication(app);
    // For tests that need a text past the capacity without gigabytes of it:
    // only ever lowered, and read only when set.
    if (const QByteArray testCapacity = qgetenv("ONOTEPAD_TEST_CAPACITY"); !testCapacity.isEmpty()) {
        bool ok = false;
        const qsizetype bytes = testCapacity.toLongLong(&ok);
        if (ok && bytes > 0 && bytes < platform::Memo::capacity())
            platform::Memo::setCapacity(bytes);
    }

    core::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
    MainForm = new TMainForm;
    MainForm->show();
    // Asked to end (SIGTERM, SIGHUP, a logout): as if the window were closed,
    // so that a modified text is asked about rather than lost.
    platform::onEndRequest(MainForm, [] { return MainForm->close(); });
    // Once the window shows: the texts of notepads that ended unsaved are offered back.
    QTimer::singleShot(0, MainForm, [] { MainForm->startRecovery(); });
    app.exec();

    delete MainForm;
    return 0;
}
