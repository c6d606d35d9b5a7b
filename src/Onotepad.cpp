#include "Unit1.h"
#include "edit.h"
#include "core/error.h"
#include "platform/process.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    platform::prepareProcess();
    QApplication app(argc, argv);
    platform::prepareApplication(app);

    platform::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
    auto *mainForm = new TMainForm;
    auto *infoForm = new Tinfo(mainForm);
    mainForm->show();
    app.exec();

    delete infoForm;
    delete mainForm;
    return 0;
}
