/*
 * Hands out the run's one printer object, an installed one if present and otherwise a QtPrinter
 * made on demand, and shows printer dialogs so that a running job keeps its device.
 */
#include "printer.h"

#include "core/error.h"
#include "printcanvas.h"
#include "qtprinter.h"

#include <QCoreApplication>
#include <QPrinter>

#include <memory>

namespace platform {

namespace {
Printer *installed = nullptr;
std::unique_ptr<QtPrinter> real;
} // namespace

Printer::~Printer() = default;

bool Printer::printing()
{
    return canvas().printing();
}

bool Printer::execute(const std::function<bool(QPrinter &)> &dialog)
{
    QPrinter &device = selected();
    if (!printing())
        return dialog(device);
    // The copy starts from the printer's name alone. A cancelled dialog falls through to false; a
    // confirmed one throws.
    QPrinter copy(QPrinter::HighResolution);
    copy.setPrinterName(device.printerName());
    if (dialog(copy))
        throw core::Error(QStringLiteral("Printing in progress"));
    return false;
}

Printer &printer()
{
    if (installed)
        return *installed;
    if (!real) {
        real = std::make_unique<QtPrinter>();
        // Released with the application, while the toolkit still runs.
        qAddPostRoutine([] { real.reset(); });
    }
    return *real;
}

void setPrinter(Printer *p)
{
    installed = p;
}

} // namespace platform
