#pragma once

#include "edit.h"
#include "core/error.h"
#include "scriptedmodal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/**
 * The main window as the program starts it, in a fresh current folder of its
 * own, with every modal interaction scripted. Start-up reports are cleared.
 */
class FormFixture
{
public:
    void setUp()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(tmp->path());
        platform::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
        modal = std::make_unique<ScriptedModal>();
        form = std::make_unique<TMainForm>();
        modal->messages.clear();
    }
    void tearDown()
    {
        form.reset();
        modal.reset();
        QDir::setCurrent(m_oldCwd);
        tmp.reset();
    }
    QString path(const QString &name) const { return tmp->filePath(name); }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<ScriptedModal> modal;
    std::unique_ptr<TMainForm> form;

private:
    QString m_oldCwd;
};
