#include "edit.h"
#include "core/error.h"
#include "platform/process.h"

#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    platform::prepareProcess();
    platform::Application app(argc, argv);
    platform::catchEndSignals();
    platform::prepareApplication(app);

    platform::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
    auto *mainForm = new TMainForm;
    mainForm->show();
    // Asked to end (SIGTERM, SIGHUP, a logout): as if the window were closed,
    // so that a modified text is asked about rather than lost.
    platform::onEndRequest(mainForm, [mainForm] { return mainForm->close(); });
    // Once the window shows: the texts of notepads that ended unsaved are offered back.
    QTimer::singleShot(0, mainForm, [mainForm] { mainForm->startRecovery(); });
    app.exec();

    delete mainForm;
    return 0;
}
