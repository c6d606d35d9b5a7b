#pragma once

#include "platform/modal.h"

#include <QStringList>

/**
 * Answers every modal interaction of a benchmark without a person: file
 * dialogs with one name (cancelled while it is empty), questions with No,
 * the print dialog with OK; error reports are kept in errors.
 */
class BenchModal : public platform::Modal
{
public:
    QString file;
    QStringList errors;

    int messageBox(const QString &text, const QString &, platform::MessageKind kind) override
    {
        if (kind == platform::MessageKind::Error) {
            errors.append(text);
            return platform::Ok;
        }
        return platform::No;
    }
    bool fileDialog(platform::FileDialogRequest &r) override
    {
        if (file.isEmpty())
            return false;
        r.fileName = file;
        return true;
    }
    bool fontDialog(QFont &) override { return false; }
    bool colorDialog(QColor &, QList<QColor> &) override { return false; }
    bool printDialog(QPrinter &) override { return true; }
    bool printerSetupDialog(QPrinter &) override { return false; }
    int showModal(QDialog &) override { return 0; }
};
