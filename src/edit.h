#pragma once

#include "platform/dialogs.h"

#include <QMainWindow>
#include <QRect>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;

namespace platform {
class Memo;
class SpeedButton;
class TextJournal;
} // namespace platform

/** The main window: the editor, its menus, tool bar, status bar and every command. */
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    QStatusBar *StatusBar = nullptr;
    QLabel *StatusText = nullptr; // the status bar's single text area
    platform::Memo *Memo = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *FileMenu = nullptr;
    QAction *New1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *SaveAs1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *PrintSetup1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Edit1 = nullptr;
    QAction *N4 = nullptr;
    QAction *PasteSpecial1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *N5 = nullptr;
    QAction *EditUndo = nullptr;
    QMenu *Help1 = nullptr;
    QAction *HelpAbout = nullptr;
    QAction *EditSelectAll = nullptr;
    QAction *WordWrap = nullptr;
    platform::FileDialog OpenDialog{false};
    platform::FileDialog SaveDialog{true};
    QMenu *MemoPopup = nullptr;
    QAction *Iseciumemoriju1 = nullptr;
    QAction *Kopirajumemoriju1 = nullptr;
    QAction *Vratiizmemorije1 = nullptr;
    QAction *Font1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    platform::SpeedButton *SaveButton = nullptr;
    platform::SpeedButton *speedNew = nullptr;
    platform::SpeedButton *SpeedOpen = nullptr;
    QWidget *ToolButton1 = nullptr;
    QWidget *ToolButton2 = nullptr;
    platform::FontDialog FontDialog;
    platform::SpeedButton *SpeedButton1 = nullptr;
    platform::SpeedButton *SpeedButton2 = nullptr;
    platform::SpeedButton *SpeedButton3 = nullptr;
    platform::SpeedButton *SpeedButton4 = nullptr;
    platform::SpeedButton *SpeedButton5 = nullptr;
    platform::ColorDialog ColorDialog;
    QMenu *Boja = nullptr;
    QAction *Pozadine = nullptr;
    QAction *Slova = nullptr;

    void Exit1Click(QObject *Sender);
    void Cut1Click(QObject *Sender);
    void Copy1Click(QObject *Sender);
    void Paste1Click(QObject *Sender);
    void New1Click(QObject *Sender);
    void Open1Click(QObject *Sender);
    void Save1Click(QObject *Sender);
    void SaveAs1Click(QObject *Sender);
    void WordWrapClick(QObject *Sender);
    void EditUndoClick(QObject *Sender);
    void EditSelectAllClick(QObject *Sender);
    void MemoKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void Print1Click(QObject *Sender);
    void PrintSetup1Click(QObject *Sender);
    void Font1Click(QObject *Sender);
    void HelpAboutClick(QObject *Sender);
    void FormCreate(QObject *Sender);
    void PozadineClick(QObject *Sender);
    void SlovaClick(QObject *Sender);

    /** The status bar's text. */
    QString statusText() const;

    /**
     * Keeps the text in a recovery journal from now on (unless the
     * environment turns it off), after offering back, one at a time, the
     * texts of notepads that ended without saving them.
     */
    void startRecovery();
    /** The journal the text is kept in, or nullptr. */
    platform::TextJournal *textJournal() const { return m_journal; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    using Handler = void (TMainForm::*)(QObject *);

    void createComponents();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createMemoPopup();
    void bindEvents();

    QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                     const QKeySequence &shortcut = {});
    platform::SpeedButton *addSpeedButton(const char *name, const QString &hint, const QString &icon);
    QWidget *addSeparator(const char *name);
    void bind(QAction *action, Handler handler);
    void bind(platform::SpeedButton *button, Handler handler);

    /** The save-changes prompt: true to go on, false to end the command. */
    bool saveChangesPrompt(const QString &question, QObject *Sender);
    /** Save: true once the text is written, false when Save As was cancelled. */
    bool save(QObject *Sender);
    /** Save As: true once the text is written under the chosen name, false when cancelled. */
    bool saveAs(QObject *Sender);
    void setStatusText(const QString &text);
    /** Loads the file into the editor, the progress shown; false when the user cancelled it. */
    bool readDocument(const QString &fileName);
    /** Writes the editor's text to the file, the progress shown. */
    void writeDocument(const QString &fileName);
    /** The save name changed: the journal keeps it. */
    void saveNameChanged();
    /** Offers the texts of notepads that ended without saving them. */
    void offerRecovery();
    /** Offers the old texts kept by saves over a file that were cut off. */
    void offerCutOffSaves();
    /** Draws the footer of the current page into @p band (Top and Bottom set here), with pitch @p a. */
    void PrintPageFooter(QRect &band, int a);

    bool m_closing = false; // Exit has asked already: the close goes through
    platform::TextJournal *m_journal = nullptr;
};

/** The program's main window, made and ended by the start-up; null once it is gone. */
extern TMainForm *MainForm;
/** The directory the program was started from; the settings file lives there. */
extern QString StartupDir;
