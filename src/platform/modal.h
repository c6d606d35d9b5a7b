#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;

namespace platform {

enum class MessageKind {
    Error,       // stop icon, one OK button
    YesNoCancel, // no icon, Yes / No / Cancel
    YesNo,       // no icon, Yes / No; closing it is No
};

/** The button that ended a message box, numbered as the program's callers expect. */
enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

/** What a file dialog shows and what it hands back when confirmed. */
struct FileDialogRequest
{
    bool save = false;
    QString title;             // empty: the toolkit's default title
    QString fileName;          // the name box at showing; the chosen full name after OK
    QStringList filters;       // "Name (patterns)" entries for the toolkit, in order
    QStringList filterNames;   // the names shown for them, exactly as given
    int filterIndex = 0;       // preselected filter; the last one chosen after OK
};

/** The progress of a long load or save, as the user sees it. */
class Progress
{
public:
    virtual ~Progress() = default;
    /** @p done of @p total (0: not known); false once the user has cancelled, where cancelling is offered. */
    virtual bool update(qint64 done, qint64 total) = 0;
    /** This box as what a load or a save reports its progress to. */
    std::function<bool(qint64, qint64)> reporter()
    {
        return [this](qint64 done, qint64 total) { return update(done, total); };
    }
};

/**
 * The one seam through which every modal interaction passes. Production shows
 * the real Qt dialogs; tests install a scripted implementation.
 */
class Modal
{
public:
    virtual ~Modal() = default;
    virtual int messageBox(const QString &text, const QString &caption, MessageKind kind) = 0;
    /** True when confirmed; the request then holds the chosen name and filter. */
    virtual bool fileDialog(FileDialogRequest &request) = 0;
    virtual bool fontDialog(QFont &font) = 0;
    /** @p custom holds the user's custom colours between showings. */
    virtual bool colorDialog(QColor &color, QList<QColor> &custom) = 0;
    virtual bool printDialog(QPrinter &printer) = 0;
    virtual bool printerSetupDialog(QPrinter &printer) = 0;
    /** Shows a window modally and returns its result code. */
    virtual int showModal(QDialog &dialog) = 0;
    /**
     * A progress box for work that may take long: application-modal, shown
     * only once the work has lasted progressDelay(); with a Cancel button
     * when @p cancellable, and no way to close it otherwise. It goes when the
     * returned object goes. Events are processed only while it shows, so no
     * other command can run meanwhile.
     */
    virtual std::unique_ptr<Progress> progress(const QString &caption, const QString &text, bool cancellable);
};

/**
 * Long work (a load or a save, with its progress) is running: keys typed
 * meanwhile are held for after it, clicks and closes refused, and a request
 * to end waits for it.
 */
bool longWorkRunning();
/** Keys typed during long work are still waiting to be handed on. */
bool keysHeld();

/** How long work runs before its progress box shows, in milliseconds (500 unless a test sets it). */
int progressDelay();
void setProgressDelay(int milliseconds);

/** The implementation in force: the Qt one unless a test installed another. */
Modal &modal();
/** Installs @p m (not owned); nullptr restores the Qt implementation. */
void setModal(Modal *m);

/**
 * @p text with each control character (a line break or tab in a file's name,
 * say) shown as its picture: every box shows what it names on one line.
 */
QString visibleControls(const QString &text);

/**
 * @p text broken into rows no wider than @p width in @p font: between words
 * where it can, anywhere inside a word longer than a row. Line breaks kept.
 */
QString wrapMessage(const QString &text, const QFont &font, int width);

/**
 * The width @p box needs for its whole @p caption in a window manager's
 * title bar, never wider than the screen.
 */
int captionWidth(const QWidget &box, const QString &caption);

/** Shows the toolkit's real dialogs. */
class QtModal : public Modal
{
public:
    int messageBox(const QString &text, const QString &caption, MessageKind kind) override;
    bool fileDialog(FileDialogRequest &request) override;
    bool fontDialog(QFont &font) override;
    bool colorDialog(QColor &color, QList<QColor> &custom) override;
    bool printDialog(QPrinter &printer) override;
    bool printerSetupDialog(QPrinter &printer) override;
    int showModal(QDialog &dialog) override;
};

} // namespace platform
