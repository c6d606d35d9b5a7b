/*
 * Answers the program's modal calls from queues instead of showing windows. Each call first
 * records itself, in a list or a counter, then takes the oldest entry of its own queue. Entries
 * for messages are plain return codes, while entries for dialogs are functions that may edit the
 * request or object passed in before they return the result. A test therefore queues its answers
 * before it triggers the action, and reads the records afterwards.
 */
#pragma once

#include "platform/modal.h"

#include <QDialog>
#include <QList>
#include <QPrinter>

#include <functional>

/**
 * Stands in for every modal interaction while it lives: records what was
 * shown and answers from scripts queued by the test. An unscripted question
 * is answered Cancel and an unscripted dialog is cancelled.
 */
class ScriptedModal : public platform::Modal
{
public:
    struct Message
    {
        QString text;
        QString caption;
        platform::MessageKind kind;
    };

    ScriptedModal() { platform::setModal(this); }
    /* Clears the modal and does not bring back an earlier one, so two instances should not
       overlap. */
    ~ScriptedModal() override { platform::setModal(nullptr); }

    QList<Message> messages;
    QList<int> answers;
    QList<platform::FileDialogRequest> fileRequests;
    QList<std::function<bool(platform::FileDialogRequest &)>> fileAnswers;
    QList<std::function<bool(QFont &)>> fontAnswers;
    QList<std::function<bool(QColor &)>> colorAnswers;
    QList<std::function<bool(QPrinter &)>> printAnswers;
    QList<std::function<bool(QPrinter &)>> printerSetupAnswers;
    QList<std::function<int(QDialog &)>> modalAnswers;
    int fontShown = 0;
    int colorShown = 0;
    int printShown = 0;
    int printerSetupShown = 0;
    int modalShown = 0;

    /** Queues a file dialog confirmed with @p name. */
    void chooseFile(const QString &name)
    {
        fileAnswers.append([name](platform::FileDialogRequest &r) {
            r.fileName = name;
            return true;
        });
    }
    void cancelFile()
    {
        fileAnswers.append([](platform::FileDialogRequest &) { return false; });
    }

    QStringList errors() const
    {
        QStringList out;
        for (const Message &m : messages) {
            if (m.kind == platform::MessageKind::Error)
                out.append(m.text);
        }
        return out;
    }
    int questions() const
    {
        int n = 0;
        /* The comparison adds 1 for a match and 0 otherwise. */
        for (const Message &m : messages)
            n += m.kind == platform::MessageKind::YesNoCancel;
        return n;
    }

    int messageBox(const QString &text, const QString &caption, platform::MessageKind kind) override
    {
        messages.append({text, caption, kind});
        /* An error takes nothing from the answers, so a test queues answers for the other kinds of
           message alone. */
        if (kind == platform::MessageKind::Error)
            return platform::Ok;
        return answers.isEmpty() ? platform::Cancel : answers.takeFirst();
    }
    bool fileDialog(platform::FileDialogRequest &request) override
    {
        /* Stored before the script runs, so the record shows what the program asked for and not
           the name the script fills in. */
        fileRequests.append(request);
        /* An empty queue ends the expression before takeFirst(), which needs a non-empty list. */
        return !fileAnswers.isEmpty() && fileAnswers.takeFirst()(request);
    }
    bool fontDialog(QFont &font) override
    {
        ++fontShown;
        return !fontAnswers.isEmpty() && fontAnswers.takeFirst()(font);
    }
    bool colorDialog(QColor &color, QList<QColor> &) override
    {
        ++colorShown;
        return !colorAnswers.isEmpty() && colorAnswers.takeFirst()(color);
    }
    bool printDialog(QPrinter &printer) override
    {
        ++printShown;
        return !printAnswers.isEmpty() && printAnswers.takeFirst()(printer);
    }
    bool printerSetupDialog(QPrinter &printer) override
    {
        ++printerSetupShown;
        return !printerSetupAnswers.isEmpty() && printerSetupAnswers.takeFirst()(printer);
    }
    int showModal(QDialog &dialog) override
    {
        ++modalShown;
        return modalAnswers.isEmpty() ? int(QDialog::Rejected) : modalAnswers.takeFirst()(dialog);
    }
};
