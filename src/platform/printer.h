#pragma once

#include <QString>

#include <functional>

class QPrinter;

namespace platform {

class PrintCanvas;

/**
 * The printer object: one for the run. It holds the selected printer with its
 * settings (until a dialog selects another, the system's default printer,
 * chosen at the first use), the job title and the canvas a job draws on.
 */
class Printer
{
public:
    virtual ~Printer();

    /**
     * The selected printer and its settings, which the dialogs change. The
     * first use selects the system's default printer, and fails with "There
     * is no default printer currently selected" when there is none.
     */
    virtual QPrinter &selected() = 0;

    /**
     * Shows @p dialog for the selected printer. A dialog confirmed while a job
     * runs fails with "Printing in progress" and changes nothing: it was shown
     * on a copy, so the running job keeps its printer.
     */
    bool execute(const std::function<bool(QPrinter &)> &dialog);

    /** Device measures of the selected printer, in device pixels and dots
     *  per inch; "Printer selected is not valid" when it cannot be used. */
    virtual int pageWidth() = 0;
    virtual int pageHeight() = 0;
    virtual int resolution() = 0;

    virtual PrintCanvas &canvas() = 0;
    bool printing();

    /** The job's name; the printing system receives its first 31 characters. */
    QString title;
};

/** The printer object of the run, made at the first call unless a test installed another. */
Printer &printer();
/** Installs @p p (not owned); nullptr restores the real one. */
void setPrinter(Printer *p);

} // namespace platform
