/*
 * Runs the notepad's main window: builds its menus, tool bar and editor, and handles opening,
 * saving, printing, settings and recovery of unsaved text. Menu items and buttons reach their
 * handlers through bind, which runs them inside platform::guarded. SaveDialog.fileName is the
 * shared state behind saving: while it is empty, a save asks for a name. Commands that would drop
 * the text first call saveChangesPrompt and stop when it gives false. The constructor finishes by
 * reading the settings; startRecovery is a separate step, and until it has made m_journal the file
 * operations work without a journal.
 */
#include "edit.h"

#include "Unit1.h"
#include "platform/systemcolor.h"
#include "os/documentfile.h"
#include "platform/errorreport.h"
#include "core/filenames.h"
#include "core/ioerror.h"
#include "platform/memo.h"
#include "platform/menuaccessible.h"
#include "core/pagelayout.h"
#include "platform/pictures.h"
#include "platform/printcanvas.h"
#include "platform/printer.h"
#include "os/settingsfile.h"
#include "platform/speedbutton.h"
#include "platform/textjournal.h"
#include "os/atomicfile.h"
#include "os/currentfolder.h"
#include "core/windowsize.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <climits>
#include <memory>

TMainForm *MainForm = nullptr;
// Empty until FormCreate has run, and afterwards too if the folder could not be named;
// settingsPath then throws.
QString StartupDir;

namespace {
const QString promptCaption = QStringLiteral("Ombri\"s Notepad Message");
const QString newOpenQuestion = QStringLiteral("File modified. Save changes??");
const QString exitQuestion = QStringLiteral("File modified. Save changes?");
const QString jobTitlePrefix = QStringLiteral("Ombri\"s notepad - ");
// A printed row holds at most this many characters of its line.
constexpr int printedLineLength = 4096;

// Why the start-up folder has no name (an errno), when it has none.
int startupDirError = 0;

/**
 * The settings file in the start-up folder. A folder that cannot be named
 * (deleted, or too deep) has no settings file anywhere else: the read and
 * the write fail as the folder's own failure.
 */
QString settingsPath()
{
    // The errno was stored by FormCreate when it asked for the folder, so the error gives the
    // reason for that first failure, however much later the path is needed.
    if (StartupDir.isEmpty())
        throw core::Error(core::ioErrorText(core::ioErrorCode(startupDirError)));
    return StartupDir + QStringLiteral("/o-ini.ini");
}

/**
 * The window's own size for an outer size from the settings, kept within the
 * desktop as the window manager would.
 */
QSize windowSize(const QWidget &window, int outerWidth, int outerHeight)
{
    // In 64 bits: the design frame taken off the smallest int. Below the
    // frame's own size the window is as small as it gets.
    const qint64 width = qMax<qint64>(0, qint64(outerWidth) - core::designFrameWidth);
    // An outer size of 20 by 20 gives 12 for the width, but 20 - 27 = -7 for the height, which is
    // raised to 0.
    const qint64 height = qMax<qint64>(0, qint64(outerHeight) - core::designFrameHeight);
    // A maximised window's own size is the desktop's; it comes back the same.
    const QScreen *screen = window.screen();
    // Without a screen there is no limit to apply, and INT_MAX lets any size through.
    const QSize desktop = screen ? screen->virtualSize() : QSize(INT_MAX, INT_MAX);
    // The smaller of the two values is at most an int, so the casts lose nothing. On a desktop
    // 1920 wide, a stored width of 100000 becomes 99992 and then 1920.
    return {int(qMin<qint64>(width, desktop.width())), int(qMin<qint64>(height, desktop.height()))};
}
} // namespace

// The order of the steps matters. createMemoPopup reads the main menu's actions and needs Memo,
// bindEvents needs every item and button to exist, and FormCreate comes last so that the stored
// settings replace the defaults set before it.
TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ombri's notepad v1.1"));
    setWindowIcon(platform::applicationIcon());
    move(210, 106);
    // The outer design size of 595 by 572 gives an own size of 587 by 545. It stays in force if
    // FormCreate fails before it reaches the sizes.
    resize(core::ownSize(595, 572));

    createComponents();
    createMenus();
    createToolBar();
    createStatusBar();
    createMemoPopup();
    platform::menuaccessible::install(MainMenu1);
    platform::menuaccessible::install(MemoPopup);
    bindEvents();

    // The settings are read inside guarded, as the handlers are, because settingsPath throws when
    // the start-up folder has no name.
    platform::guarded([this] { FormCreate(this); });
}

TMainForm::~TMainForm()
{
    // Clears the global only when it points to this window, so destroying another instance leaves
    // it alone.
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::createComponents()
{
    Memo = new platform::Memo(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    setCentralWidget(Memo);
    Memo->setFocus();

    // A filter is a run of label and pattern pairs parted by bars, with semicolons between the
    // patterns of one pair.
    OpenDialog.filter = QStringLiteral("Text files  (TXT, ASC)|*.txt;*.asc;*.diz;*.nfo|"
                                       "Internet pages (HTML,HTM)|*.html;*.htm|INI files|*.ini|All Files|*.*");
    SaveDialog.filter = QStringLiteral("Tekst (TXT)|*.txt");
    FontDialog.font = QFont(QStringLiteral("MS Sans Serif"), 8);
}

// The menu owns the new action. An empty shortcut is allowed and matters later: createMemoPopup
// leaves such items out of the editor's key list.
QAction *TMainForm::addItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    return item;
}

void TMainForm::createMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    FileMenu = MainMenu1->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    New1 = addItem(FileMenu, "New1", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Open1 = addItem(FileMenu, "Open1", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    Save1 = addItem(FileMenu, "Save1", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs1 = addItem(FileMenu, "SaveAs1", QStringLiteral("Save &As"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    N1 = FileMenu->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Print1 = addItem(FileMenu, "Print1", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PrintSetup1 = addItem(FileMenu, "PrintSetup1", QStringLiteral("Printer Set&up"),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    N2 = FileMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Exit1 = addItem(FileMenu, "Exit1", QStringLiteral("E&xit"));

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    EditUndo = addItem(Edit1, "EditUndo", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EditSelectAll = addItem(Edit1, "EditSelectAll", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N5 = Edit1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    Cut1 = addItem(Edit1, "Cut1", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = addItem(Edit1, "Copy1", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = addItem(Edit1, "Paste1", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    // The context menu's items take Ctrl+X, C and V first; these show the
    // keys but answer them only while their own menu is open.
    for (QAction *item : {Cut1, Copy1, Paste1})
        item->setShortcutContext(Qt::WidgetShortcut);
    PasteSpecial1 = addItem(Edit1, "PasteSpecial1", QStringLiteral("Paste &Special..."));
    N4 = Edit1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    Font1 = addItem(Edit1, "Font1", QStringLiteral("Font"));
    WordWrap = addItem(Edit1, "WordWrap", QStringLiteral("&Word Wrap"));
    WordWrap->setCheckable(true);
    // Sets only the tick. WordWrapClick takes the state from Memo and sets the tick again after
    // each change.
    WordWrap->setChecked(true);

    Boja = MainMenu1->addMenu(QStringLiteral("&Colour"));
    Boja->setObjectName(QStringLiteral("Boja"));
    Pozadine = addItem(Boja, "Pozadine", QStringLiteral("Background"));
    Slova = addItem(Boja, "Slova", QStringLiteral("Text"));

    Help1 = MainMenu1->addMenu(QStringLiteral("&Info"));
    Help1->setObjectName(QStringLiteral("Help1"));
    HelpAbout = addItem(Help1, "HelpAbout", QStringLiteral("&Info about program"));
}

// The hint doubles as the accessible name, since a button with only a picture has no text for a
// screen reader. An empty icon name leaves the button without a picture, and the caller then sets
// a text, as for the "F" of SpeedButton1.
platform::SpeedButton *TMainForm::addSpeedButton(const char *name, const QString &hint, const QString &icon)
{
    auto *button = new platform::SpeedButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setToolTipDuration(2500);
    button->setAccessibleName(hint);
    if (!icon.isEmpty()) {
        button->setIcon(platform::toolBarPicture(icon));
    }
    ToolBar1->addWidget(button);
    button->setAutoRaise(false); // the tool bar makes its buttons flat; these are raised
    return button;
}

// The gap is a plain empty widget of fixed size, not a QToolBar separator, so its width does not
// depend on the style.
QWidget *TMainForm::addSeparator(const char *name)
{
    auto *gap = new QWidget(ToolBar1);
    gap->setObjectName(QString::fromLatin1(name));
    gap->setFixedSize(26, 22);
    ToolBar1->addWidget(gap);
    return gap;
}

void TMainForm::createToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Tool bar"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setFixedHeight(29);
    // An etched line along the top edge; the buttons stand 2 pixels below it.
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 2px 0px 0px 0px;"
                                           " border: none; border-top: 2px groove palette(dark); }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    // QMainWindow's own context menu lists the tool bars and could hide this one, so it is turned
    // off for the window as well as for the bar.
    setContextMenuPolicy(Qt::NoContextMenu);

    SaveButton = addSpeedButton("SaveButton", QStringLiteral("Quick Save"), QStringLiteral("save"));
    SaveButton->setEnabled(false);
    ToolButton1 = addSeparator("ToolButton1");
    SpeedOpen = addSpeedButton("SpeedOpen", QStringLiteral("Open"), QStringLiteral("open"));
    SpeedOpen->setGroupIndex(1);
    speedNew = addSpeedButton("speedNew", QStringLiteral("New text"), QStringLiteral("new"));
    speedNew->setGroupIndex(1);
    SpeedButton2 = addSpeedButton("SpeedButton2", QStringLiteral("Print"), QStringLiteral("print"));
    ToolButton2 = addSeparator("ToolButton2");
    SpeedButton4 = addSpeedButton("SpeedButton4", QStringLiteral("Copy"), QStringLiteral("copy"));
    SpeedButton3 = addSpeedButton("SpeedButton3", QStringLiteral("Cut"), QStringLiteral("cut"));
    SpeedButton5 = addSpeedButton("SpeedButton5", QStringLiteral("Paste"), QStringLiteral("paste"));
    SpeedButton1 = addSpeedButton("SpeedButton1", QStringLiteral("Change Font"), QString());
    SpeedButton1->setText(QStringLiteral("F"));
    QFont f(QStringLiteral("Arial Black"), 10);
    f.setBold(true);
    SpeedButton1->setFont(f);
}

void TMainForm::createStatusBar()
{
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAccessibleName(QStringLiteral("Status"));
    StatusBar->setSizeGripEnabled(true);
    StatusText = new QLabel(StatusBar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusBar->addWidget(StatusText, 1);
    setStatusBar(StatusBar);
}

// Must run after createMenus and createComponents, because it walks MainMenu1 and hands its
// results to Memo.
void TMainForm::createMemoPopup()
{
    MemoPopup = new QMenu(this);
    MemoPopup->setObjectName(QStringLiteral("MemoPopup"));
    Iseciumemoriju1 = addItem(MemoPopup, "Iseciumemoriju1", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    Kopirajumemoriju1 =
        addItem(MemoPopup, "Kopirajumemoriju1", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Vratiizmemorije1 =
        addItem(MemoPopup, "Vratiizmemorije1", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    // The menu is shown only on demand; its keys work through the window.
    addActions(MemoPopup->actions());
    Memo->setPopupMenu(MemoPopup);

    // A key is matched against the context menu's items first, then the main menu's, in menu order.
    QList<QAction *> items = MemoPopup->actions();
    // The list is gathered once, from the top-level menus in order. Ctrl+X therefore finds
    // Iseciumemoriju1 before Cut1. An item or shortcut added after this point would be missing
    // from it.
    for (QAction *menu : MainMenu1->actions()) {
        if (menu->menu())
            items += menu->menu()->actions();
    }
    // This drops the separators too, as they have no shortcut.
    items.removeIf([](const QAction *item) { return item->shortcut().isEmpty(); });
    Memo->setMenuItems(items);
}

// The action is captured by value and passed on as the handler's Sender. Qt does not support
// exceptions leaving a slot, so the handler runs inside guarded. Having this window as the context
// ends the connection when the window is destroyed.
void TMainForm::bind(QAction *action, Handler handler)
{
    connect(action, &QAction::triggered, this,
            [this, action, handler] { platform::guarded([&] { (this->*handler)(action); }); });
}

void TMainForm::bind(platform::SpeedButton *button, Handler handler)
{
    connect(button, &platform::SpeedButton::click, this,
            [this, button, handler] { platform::guarded([&] { (this->*handler)(button); }); });
}

// A menu item, its twin in the context menu and its button share one handler, so a change to the
// handler covers all the ways to give the command. The argument's type picks the bind overload.
// The pointers are copied here, so a control replaced later would need binding again.
void TMainForm::bindEvents()
{
    bind(New1, &TMainForm::New1Click);
    bind(speedNew, &TMainForm::New1Click);
    bind(Open1, &TMainForm::Open1Click);
    bind(SpeedOpen, &TMainForm::Open1Click);
    bind(Save1, &TMainForm::Save1Click);
    bind(SaveButton, &TMainForm::Save1Click);
    bind(SaveAs1, &TMainForm::SaveAs1Click);
    bind(Print1, &TMainForm::Print1Click);
    bind(SpeedButton2, &TMainForm::Print1Click);
    bind(PrintSetup1, &TMainForm::PrintSetup1Click);
    bind(Exit1, &TMainForm::Exit1Click);
    bind(EditUndo, &TMainForm::EditUndoClick);
    bind(EditSelectAll, &TMainForm::EditSelectAllClick);
    bind(Cut1, &TMainForm::Cut1Click);
    bind(Iseciumemoriju1, &TMainForm::Cut1Click);
    bind(SpeedButton3, &TMainForm::Cut1Click);
    bind(Copy1, &TMainForm::Copy1Click);
    bind(Kopirajumemoriju1, &TMainForm::Copy1Click);
    bind(SpeedButton4, &TMainForm::Copy1Click);
    bind(Paste1, &TMainForm::Paste1Click);
    bind(Vratiizmemorije1, &TMainForm::Paste1Click);
    bind(SpeedButton5, &TMainForm::Paste1Click);
    bind(Font1, &TMainForm::Font1Click);
    bind(SpeedButton1, &TMainForm::Font1Click);
    bind(WordWrap, &TMainForm::WordWrapClick);
    bind(Pozadine, &TMainForm::PozadineClick);
    bind(Slova, &TMainForm::SlovaClick);
    bind(HelpAbout, &TMainForm::HelpAboutClick);
    connect(Memo, &platform::Memo::keyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
        platform::guarded([&] { MemoKeyDown(Memo, key, shift); });
    });
    // An editor emptied by a failure holds nothing to save over the file.
    connect(Memo, &platform::Memo::textLost, this, [this] { SaveDialog.fileName.clear(); });
}

QString TMainForm::statusText() const
{
    return StatusText->text();
}

void TMainForm::setStatusText(const QString &text)
{
    StatusText->setText(text);
}

// True means the caller may go on and drop the text: it was unmodified, has been saved, or was
// given up with No. False means Cancel, or a Save As that was cancelled. An exception from the
// save passes through, so the caller does not go on either.
bool TMainForm::saveChangesPrompt(const QString &question, QObject *Sender)
{
    if (!Memo->modified())
        return true;
    switch (platform::modal().messageBox(question, promptCaption, platform::MessageKind::YesNoCancel)) {
    case platform::Yes:
        // A cancelled Save As wrote nothing: the command ends rather than lose the text.
        return save(Sender);
    case platform::No:
        return true;
    default:
        return false;
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // m_closing is set by Exit1Click, which has already asked; without it the user would get the
    // same question twice. If the prompt throws, close keeps its false and the window stays open
    // with its text.
    bool close = m_closing;
    if (!close)
        platform::guarded([&] { close = saveChangesPrompt(exitQuestion, this); });
    if (close) {
        // Saved or given up: nothing is left to recover.
        if (m_journal)
            m_journal->remove();
        event->accept();
    } else {
        event->ignore();
    }
}

// Reads six lines in the order Exit1Click writes them: font name, font size, text colour,
// background, outer width, outer height. Each value is applied before the next is converted, so a
// failure part way keeps those already set. The list must hold at least six entries, as the
// indexes are not checked.
void TMainForm::FormCreate(QObject *)
{
    // Fixed once here, so the settings are written at exit to the folder they were read from, even
    // if the current folder changes meanwhile.
    StartupDir = os::currentFolder(startupDirError);
    const QList<QByteArray> lines = os::readSettingsFile(settingsPath());
    // An empty name line keeps the editor's own font.
    if (!lines[0].isEmpty())
        Memo->setFontName(core::settingsFontName(lines[0]));
    Memo->setFontSize(core::strToInt(lines[1]));
    Memo->setTextColor(core::strToInt(lines[2]));
    Memo->setColor(core::strToInt(lines[3]));
    // Width and height are set one at a time, each call passing the other dimension through the
    // outer size and back unchanged. With 700 stored and a height of 545, the height goes to 572
    // and back to 545, while the width becomes 692.
    resize(windowSize(*this, core::strToInt(lines[4]), core::outerHeight(size())));
    resize(windowSize(*this, core::outerWidth(size()), core::strToInt(lines[5])));
}

void TMainForm::New1Click(QObject *Sender)
{
    if (!saveChangesPrompt(newOpenQuestion, Sender))
        return;
    if (!Memo->isEmpty())
        Memo->clear();
    // With no name, the next save opens Save As instead of writing over the previous file; the
    // journal is then told of the empty name.
    SaveDialog.fileName.clear();
    saveNameChanged();
    speedNew->setLatched(false);
}

void TMainForm::Open1Click(QObject *Sender)
{
    if (!saveChangesPrompt(newOpenQuestion, Sender))
        return;
    OpenDialog.fileName.clear();
    if (!OpenDialog.execute())
        return;
    if (!Memo->isEmpty())
        Memo->clear();
    // Save writes back to the opened file; a load that fails leaves no target.
    SaveDialog.fileName.clear();
    saveNameChanged();
    if (!readDocument(OpenDialog.fileName))
        return; // cancelled: left as a failed load leaves it, without a message
    // Reached only after a completed load. On a cancel or an exception the name stays empty, so a
    // partly loaded text cannot be saved over the file without Save As.
    SaveDialog.fileName = OpenDialog.fileName;
}

void TMainForm::Save1Click(QObject *Sender)
{
    save(Sender);
}

void TMainForm::SaveAs1Click(QObject *Sender)
{
    saveAs(Sender);
}

// Gives false only when a Save As was needed and its dialog was cancelled. A failed write leaves
// by exception.
bool TMainForm::save(QObject *Sender)
{
    bool saved = true;
    if (!SaveDialog.fileName.isEmpty()) {
        writeDocument(SaveDialog.fileName);
        // Comes after the write, so a write that throws leaves the text marked as modified and the
        // user is still asked before losing it.
        Memo->setModified(false);
        setStatusText(QString());
    } else {
        saved = saveAs(Sender);
    }
    SaveButton->setEnabled(false);
    return saved;
}

bool TMainForm::saveAs(QObject *)
{
    speedNew->setLatched(false);
    SaveDialog.title = QStringLiteral("Save As");
    if (!SaveDialog.execute())
        return false;
    // The journal learns the chosen name before the write starts, so it already has it if the
    // write is cut short.
    saveNameChanged();
    writeDocument(SaveDialog.fileName);
    Memo->setModified(false);
    setStatusText(QString());
    return true;
}

// Gives false when the load was cancelled. The journal starts from the file only after a full
// load, with the identity the load filled in.
bool TMainForm::readDocument(const QString &fileName)
{
    const std::unique_ptr<platform::Progress> progress =
        platform::modal().progress(windowTitle(), QStringLiteral("Opening %1").arg(fileName), true);
    core::journal::FileIdentity identity;
    const bool loaded = os::loadDocument(fileName, *Memo, progress->reporter(), &identity);
    if (loaded && m_journal)
        m_journal->startFromFile(fileName, identity);
    return loaded;
}

void TMainForm::writeDocument(const QString &fileName)
{
    // Declared outside the block because the journal needs it after the held text and the progress
    // display are gone.
    core::journal::FileIdentity identity;
    {
        // Straight from the editor's memory; the text stays as it is until written.
        const std::unique_ptr<core::ByteSource> text = Memo->heldText();
        // Declared after text, so it is destroyed first; text must outlive saveDocument, which is
        // given a reference to it.
        const std::unique_ptr<platform::Progress> progress =
            platform::modal().progress(windowTitle(), QStringLiteral("Saving %1").arg(fileName), false);
        identity = os::saveDocument(fileName, {*text, Memo->encoding()}, progress->reporter());
    }
    // The saved file is the text now: the journal starts again from it.
    if (m_journal)
        m_journal->startFromFile(fileName, identity);
}

void TMainForm::saveNameChanged()
{
    if (m_journal)
        m_journal->setSaveName(SaveDialog.fileName);
}

// With ONOTEPAD_RECOVERY set to "off", m_journal stays null, which is why its other users test it.
// offerRecovery does not test it and so must run after the journal is made here.
void TMainForm::startRecovery()
{
    if (qEnvironmentVariable("ONOTEPAD_RECOVERY") == QLatin1String("off"))
        return;
    // Ours first, locked: a notepad starting meanwhile never takes it for a dead one's.
    m_journal = new platform::TextJournal(*Memo, std::make_unique<os::RecoveryJournal>(), this);
    m_journal->setSaveName(SaveDialog.fileName);
    platform::guarded([this] { offerRecovery(); });
}

namespace {
QString recoveredTextName(const QString &saveName)
{
    return saveName.isEmpty() ? QStringLiteral("A text without a name") : QStringLiteral("The text of %1").arg(saveName);
}
} // namespace

// Goes through the journals left behind until one text is restored, and then returns. Cut-off
// saves are offered only when the loop ends without a restored text, so the two never compete for
// the editor.
void TMainForm::offerRecovery()
{
    const os::FileDescriptor folder(os::openJournalFolder());
    if (folder.get() < 0)
        return;
    for (os::LeftJournal &left : os::findLeftJournals(folder.get())) {
        const os::RecoveredText text = os::recoverText(left);
        const QString when = QLocale().toString(left.lastChanged, QLocale::ShortFormat);
        switch (text.outcome) {
        case os::RecoveredText::Nothing:
            os::discardJournal(folder.get(), left);
            continue;
        case os::RecoveredText::Unsure:
            os::keepAside(folder.get(), left);
            continue;
        case os::RecoveredText::Lost:
            os::keepAside(folder.get(), left);
            platform::modal().messageBox(
                QStringLiteral("%1, last changed %2, was not saved when the notepad ended and cannot be recovered. %3 "
                               "What was kept of it is in %4.kept")
                    .arg(recoveredTextName(text.saveName), when, text.why, left.fileName),
                promptCaption, platform::MessageKind::Error);
            continue;
        case os::RecoveredText::Whole:
            break;
        }
        const QString question =
            QStringLiteral("%1, last changed %2, was not saved when the notepad ended. Recover it?")
                .arg(recoveredTextName(text.saveName), when);
        if (platform::modal().messageBox(question, promptCaption, platform::MessageKind::YesNo) != platform::Yes) {
            os::discardJournal(folder.get(), left);
            continue;
        }
        // The restore comes before the old journal is discarded or put aside, so if it throws,
        // that journal is still there.
        m_journal->restore(text, left);
        if (text.damaged)
            os::keepAside(folder.get(), left); // the rest of it may still matter to somebody
        else
            os::discardJournal(folder.get(), left);
        // May be empty for a text that never had a name; the next save then opens Save As.
        SaveDialog.fileName = text.saveName;
        SaveButton->setEnabled(true);
        setStatusText(QStringLiteral("Modified"));
        // One text at a time: the others wait for the next start.
        return;
    }
    offerCutOffSaves();
}

// Refusing a copy deletes it and moves on to the next. Accepting one loads it, removes it and ends
// the loop, so further copies remain.
void TMainForm::offerCutOffSaves()
{
    const os::FileDescriptor folder(os::openSaveCopyFolder());
    if (folder.get() < 0)
        return;
    for (const os::LeftCopy &copy : os::findLeftCopies(folder.get())) {
        const QString when = QLocale().toString(copy.cutOff, QLocale::ShortFormat);
        const QString question =
            copy.target.isEmpty()
                ? QStringLiteral("A save was cut off at %1; the old text of its file was kept in %2. "
                                 "Put that old text in the editor?")
                      .arg(when, copy.fileName)
                : QStringLiteral("The save of %1 was cut off at %2: the file may hold only part of the new text. "
                                 "Its old text was kept. Put that old text in the editor?")
                      .arg(copy.target, when);
        if (platform::modal().messageBox(question, promptCaption, platform::MessageKind::YesNo) != platform::Yes) {
            os::removeLeftCopy(folder.get(), copy);
            continue;
        }
        os::loadDocument(copy.fileName, *Memo);
        os::removeLeftCopy(folder.get(), copy); // the editor and its journal hold it now
        // The editor now holds the old text, which may differ from what is in the target file.
        // Marking it modified makes closing or opening another file ask first.
        Memo->setModified(true);
        SaveDialog.fileName = copy.target;
        saveNameChanged();
        SaveButton->setEnabled(true);
        setStatusText(QStringLiteral("Modified"));
        return;
    }
}

// Turns the save button and the "Modified" text on but never off; save and saveAs clear the text,
// and save disables the button.
void TMainForm::MemoKeyDown(QObject *, int &, Qt::KeyboardModifiers)
{
    if (Memo->modified()) {
        SaveButton->setEnabled(true);
        setStatusText(QStringLiteral("Modified"));
    }
}

void TMainForm::Exit1Click(QObject *Sender)
{
    if (!saveChangesPrompt(exitQuestion, Sender))
        return;
    // Written before m_closing is set, so if this throws, the window stays open and a later close
    // asks as usual. The sizes go out as outer sizes: an own size of 587 by 545 is stored as 595
    // and 572.
    os::writeSettingsFile(settingsPath(), {
        core::settingsLineBytes(Memo->fontName()),
        QByteArray::number(Memo->fontSize()),
        QByteArray::number(Memo->textColor()),
        QByteArray::number(Memo->color()),
        QByteArray::number(core::outerWidth(size())),
        QByteArray::number(core::outerHeight(size())),
    });
    m_closing = true;
    close();
}

void TMainForm::EditUndoClick(QObject *)
{
    Memo->undo();
}

void TMainForm::EditSelectAllClick(QObject *)
{
    Memo->selectAll();
}

void TMainForm::Cut1Click(QObject *)
{
    Memo->cut();
}

void TMainForm::Copy1Click(QObject *)
{
    Memo->copy();
}

void TMainForm::Paste1Click(QObject *)
{
    Memo->paste();
}

void TMainForm::WordWrapClick(QObject *)
{
    // The item is checkable, so Qt has already flipped its tick when this runs. The new state is
    // taken from Memo, and the tick is then set to match it.
    Memo->setWordWrap(!Memo->wordWrap());
    WordWrap->setChecked(Memo->wordWrap());
}

void TMainForm::Font1Click(QObject *)
{
    if (!FontDialog.execute())
        return;
    const QFont &f = FontDialog.font;
    Memo->setFontName(f.family());
    Memo->setFontSize(f.pointSize());
    Memo->setFontStyle(f.bold(), f.italic(), f.underline(), f.strikeOut());
}

void TMainForm::PozadineClick(QObject *)
{
    if (!ColorDialog.execute())
        return;
    Memo->setColor(platform::fromQColor(ColorDialog.color));
}

void TMainForm::SlovaClick(QObject *)
{
    if (!ColorDialog.execute())
        return;
    Memo->setTextColor(platform::fromQColor(ColorDialog.color));
}

void TMainForm::Print1Click(QObject *)
{
    platform::Printer &Printer = platform::printer();
    if (!Printer.execute([](QPrinter &device) { return platform::modal().printDialog(device); }))
        return;
    // The title and the page header come from the Open dialog's name, not from the save name.
    Printer.title = jobTitlePrefix + core::shownFileName(OpenDialog.fileName);
    platform::PrintCanvas &Canvas = Printer.canvas();
    Canvas.setFont(Memo->displayFont(), platform::toQColor(Memo->textColor()));

    const int R = Printer.resolution();
    const int P = Memo->fontSize();
    const core::PageLayout layout = core::pageLayout(P, R, Printer.pageWidth(), Printer.pageHeight());
    // Tested before beginDoc, so no job is open when it throws. The message shows the size without
    // its sign, and the widening to 64 bits is needed because the smallest int has no positive
    // counterpart.
    if (!layout.fitsBodyRow())
        throw core::Error(QStringLiteral("The page is too small for a %1-point font: "
                                             "no row of text fits between the header and the footer")
                                  .arg(qAbs(qint64(P))));
    const int a = layout.pitch;
    const int b = layout.pageLimit;
    // One below the first row, because the loop raises i before it uses it.
    int i = core::PageLayout::firstRowOfFirstPage - 1;
    // The job prints the text as it stands now, whatever is edited meanwhile.
    const core::TextRows Lines = Memo->rows();

    // The guard below is made after this call and also runs on a normal return, after endDoc, so
    // abortDoc must leave a finished job alone.
    Canvas.beginDoc(Printer.title);
    // A job that cannot go on is dropped rather than left open.
    struct JobGuard {
        platform::PrintCanvas &canvas;
        ~JobGuard() { canvas.abortDoc(); }
    } guard{Canvas};
    QRect band = layout.headerBand();
    Canvas.drawText(core::shownFileName(OpenDialog.fileName), band);
    const int n = Lines.count();
    for (int j = 0; j < n; ++j) {
        ++i;
        // Row b itself is never printed on. If the first row were 3 and b were 60, rows 3 to 59
        // would hold 57 lines, and the next line would start a new page. The footer must come
        // before newPage, because it reads the number of the current page.
        if (i == b) {
            PrintPageFooter(band, a);
            i = core::PageLayout::firstRowOfLaterPages;
            Canvas.newPage();
        }
        Canvas.textOut(0, layout.rowTop(i), Lines.text(j, printedLineLength));
    }
    // The last page gets its footer here, as the loop draws one only when a page is full. An empty
    // text still prints one page with header and footer.
    PrintPageFooter(band, a);
    Canvas.endDoc();
}

// Moves the caller's band down to the footer, changing only its top and bottom so that its width
// still serves for the next page.
void TMainForm::PrintPageFooter(QRect &band, int a)
{
    platform::Printer &Printer = platform::printer();
    platform::PrintCanvas &Canvas = Printer.canvas();
    const QString text = QStringLiteral("Page %1").arg(Canvas.pageNumber());
    // QRect::right() is one less than left plus width, so a band from 0 that is 4800 wide gives
    // 4799, and adding 1 restores the page width.
    const core::PageLayout layout = core::pageLayoutForPitch(a, band.right() + 1, Printer.pageHeight());
    const QRect footer = layout.footerBand();
    band.setTop(footer.top());
    band.setBottom(footer.bottom());
    Canvas.drawText(text, band);
    Canvas.moveTo(0, layout.ruleY());
    Canvas.lineTo(layout.width, layout.ruleY());
}

void TMainForm::PrintSetup1Click(QObject *)
{
    platform::printer().execute([](QPrinter &device) { return platform::modal().printerSetupDialog(device); });
}

void TMainForm::HelpAboutClick(QObject *)
{
    // Made when first asked for: its fonts and labels cost the start.
    if (!info)
        new Tinfo(this);
    // Uses info straight after the construction above, which does not assign it, so Tinfo's
    // constructor has to set it.
    platform::modal().showModal(*info);
}
