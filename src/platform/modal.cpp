#include "modal.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {

namespace {
Modal *installed = nullptr;

QWidget *owner()
{
    return QApplication::activeWindow();
}
} // namespace

Modal &modal()
{
    static QtModal qt;
    return installed ? *installed : qt;
}

void setModal(Modal *m)
{
    installed = m;
}

int QtModal::messageBox(const QString &text, const QString &caption, MessageKind kind)
{
    QMessageBox box(owner());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    if (kind == MessageKind::Error) {
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return Ok;
    }
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

bool QtModal::fileDialog(FileDialogRequest &request)
{
    QFileDialog dialog(owner());
    // NOTE: the GTK theme would otherwise substitute its own dialog, which
    // ignores the settings below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.fileName = dialog.selectedFiles().constFirst();
    request.filterIndex = qMax(0, request.filters.indexOf(dialog.selectedNameFilter()));
    return true;
}

bool QtModal::fontDialog(QFont &font)
{
    // NOTE: the dialog lists installed families only, and opens a font named
    // after a missing one (the first-use "MS Sans Serif") on some unrelated
    // family. Show the family that stands in for it, and hand back the asked
    // name when the user keeps that family.
    const QString drawn = QFontInfo(font).family();
    QFont shown = font;
    shown.setFamily(drawn);
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, shown, owner(), QString(), QFontDialog::DontUseNativeDialog);
    if (!ok)
        return false;
    if (chosen.family() == drawn)
        chosen.setFamily(font.family());
    font = chosen;
    return true;
}

bool QtModal::colorDialog(QColor &color, QList<QColor> &custom)
{
    for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, custom.at(i));
    const QColor chosen = QColorDialog::getColor(color, owner(), QString(), QColorDialog::DontUseNativeDialog);
    custom.clear();
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        custom.append(QColorDialog::customColor(i));
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
}

bool QtModal::printDialog(QPrinter &printer)
{
    QPrintDialog dialog(&printer, owner());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool QtModal::printerSetupDialog(QPrinter &printer)
{
    // The page set-up dialog cannot choose the printer; the print dialog,
    // confirmed with OK instead of Print, chooses the printer and its settings.
    QPrintDialog dialog(&printer, owner());
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    return dialog.exec() == QDialog::Accepted;
}

int QtModal::showModal(QDialog &dialog)
{
    return dialog.exec();
}

} // namespace platform
