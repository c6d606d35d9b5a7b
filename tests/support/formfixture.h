#pragma once

#include "edit.h"
#include "core/error.h"
#include "platform/memo.h"
#include "scriptedmodal.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/** The editor's process-wide limits as they were, put back when this goes. */
class SavedMemoLimits
{
public:
    SavedMemoLimits() = default;
    SavedMemoLimits(const SavedMemoLimits &) = delete;
    SavedMemoLimits &operator=(const SavedMemoLimits &) = delete;
    ~SavedMemoLimits()
    {
        platform::Memo::setCapacity(m_capacity);
        platform::Memo::setBackgroundWrapLimit(m_wrapLimit);
    }

private:
    const qsizetype m_capacity = platform::Memo::capacity();
    const qsizetype m_wrapLimit = platform::Memo::backgroundWrapLimit();
};

/**
 * The main window as the program starts it, in a fresh current folder of its
 * own, with every modal interaction scripted. Start-up reports are cleared.
 * The editor's limits are restored and no window may outlive a test.
 */
class FormFixture
{
public:
    enum class Window {
        Made,  // built, not shown: enough for commands and the offscreen painter
        Shown, // shown and active, for real key and mouse events
        None,  // only the folder and the limits: the test builds its windows itself
    };

    void setUp(Window window = Window::Made)
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(tmp->path());
        m_limits = std::make_unique<SavedMemoLimits>();
        core::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
        if (window == Window::None)
            return;
        modal = std::make_unique<ScriptedModal>();
        form = std::make_unique<TMainForm>();
        modal->messages.clear();
        if (window == Window::Shown) {
            form->show();
            QApplication::setActiveWindow(form.get());
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        }
    }
    void tearDown()
    {
        // Keys a test typed into long work are handed on before its window goes.
        (void)QTest::qWaitFor([] { return !platform::keysHeld(); }, 5000);
        form.reset();
        modal.reset();
        m_limits.reset();
        QDir::setCurrent(m_oldCwd);
        tmp.reset();
        verifyNoWindowLeft();
    }
    QString path(const QString &name) const { return tmp->filePath(name); }

    /** Puts @p bytes into the window's editor as one whole load, as Open does. */
    void load(QByteArrayView bytes, core::TextEncoding encoding = core::TextEncoding::Utf8)
    {
        load(*form->Memo, bytes, encoding);
    }
    /** The same for an editor of the test's own. */
    static void load(platform::Memo &memo, QByteArrayView bytes,
                     core::TextEncoding encoding = core::TextEncoding::Utf8)
    {
        memo.beginLoad(bytes.size());
        memo.appendLoad(bytes);
        memo.endLoad(encoding);
    }

    /** Every top-level window a test made is gone once it ends (deferred deletions included). */
    static void verifyNoWindowLeft()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList left;
        for (const QWidget *w : QApplication::topLevelWidgets())
            left.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("windows left: ") + left.join(QStringLiteral(", "))));
    }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<ScriptedModal> modal;
    std::unique_ptr<TMainForm> form;

private:
    std::unique_ptr<SavedMemoLimits> m_limits;
    QString m_oldCwd;
};
