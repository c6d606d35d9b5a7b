#include "edit.h"
#include "core/error.h"
#include "platform/process.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    platform::prepareProcess();
    platform::Application app(argc, argv);
    platform::prepareApplication(app);

    platform::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
    auto *mainForm = new TMainForm;
    mainForm->show();
    // Asked to end (SIGTERM, SIGHUP, a logout): as if the window were closed,
    // so that a modified text is asked about rather than lost.
    platform::onEndRequest(mainForm, [mainForm] { return mainForm->close(); });
    app.exec();

    delete mainForm;
    return 0;
}
