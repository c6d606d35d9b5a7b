#include "modal.h"

#include "core/filenames.h"
#include "application.h"
#include "atspibridge.h"
#include "rawnamedialog.h"
#include "errorreport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <QDateTime>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QProgressDialog>
#include <QWindow>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <memory>

// The toolkit's own entry for a key to meet the shortcuts as a typed one does
// (what its test library uses); true when a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace platform {

namespace {
Modal *installed = nullptr;

QWidget *owner()
{
    return QApplication::activeWindow();
}

int shownAfter = 500;

/**
 * NOTE: when a modal window closes, the toolkit's widgets often take no
 * window for active although the window under it has the focus again (two
 * times in three): the window is not activated, its focus widget gets no
 * focus, and assistive technologies, told of its deactivation, are never
 * told it is active again, so a screen reader loses the editor. So each
 * modal window, once closed, hands the window it was over back: where the
 * toolkit missed the focus coming back it is told (which activates the
 * window, focuses its focus widget and tells assistive technologies, as a
 * window that gets the focus does); where the focus is elsewhere, the
 * window asks for it, once.
 */
class WindowReturn : public QObject
{
public:
    static void start(QWidget *window)
    {
        if (window && !QApplication::closingDown())
            new WindowReturn(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The toolkit may deactivate the window once more after it is
        // active again: watched until it has settled.
        if (watched == m_window && e->type() == QEvent::ActivationChange)
            m_settled.start();
        return false;
    }

private:
    static constexpr int settle = 300, giveUp = 3000;

    explicit WindowReturn(QWidget *window)
        : QObject(qApp)
        , m_window(window)
    {
        window->installEventFilter(this);
        m_waited.start();
        m_settled.start();
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start();
    }

    void poll()
    {
        // Another modal window took over (it hands back in turn), the
        // window is gone or hidden, or it has been active a while.
        const bool active = m_window && QApplication::activeWindow() == m_window;
        if (!m_window || !m_window->isVisible() || QApplication::activeModalWidget()
            || m_waited.elapsed() > giveUp || (active && m_settled.elapsed() > settle)) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_poll.stop();
            deleteLater();
            return;
        }
        if (active) {
            QWidget *focus = m_window->focusWidget();
            if (focus && !focus->hasFocus())
                focus->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        if (m_window->windowHandle() && QGuiApplication::focusWindow() == m_window->windowHandle()) {
            QApplication::setActiveWindow(m_window);
        } else if (!m_asked && m_waited.elapsed() > 200) {
            m_asked = true;
            m_window->activateWindow();
        }
    }

    QPointer<QWidget> m_window;
    QTimer m_poll;
    QElapsedTimer m_waited, m_settled;
    bool m_asked = false;
};

/** The window a modal window shows over: the active one, or else the main window. */
QWidget *windowUnder()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    }
    return nullptr;
}

/** For the life of a modal window: what it shows over is handed back when it closes. */
class ModalScope
{
public:
    ModalScope()
        : m_window(windowUnder())
    {
    }
    ~ModalScope() { WindowReturn::start(m_window); }
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

private:
    QPointer<QWidget> m_window;
};

/** A progress box that only Cancel (where offered) can close. */
class ProgressBox : public QProgressDialog
{
public:
    ProgressBox(const QString &caption, const QString &text, bool cancellable, QWidget *parent)
        : QProgressDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                      | (cancellable ? Qt::WindowCloseButtonHint : Qt::WindowType(0)))
        , m_cancellable(cancellable)
    {
        setObjectName(QStringLiteral("ProgressBox"));
        setWindowTitle(caption);
        setLabelText(visibleControls(text));
        setMinimumWidth(captionWidth(*this, caption));
        setWindowModality(Qt::ApplicationModal);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
        setRange(0, steps);
        if (!cancellable) {
            setCancelButton(nullptr);
        } else if (auto *cancel = findChild<QPushButton *>()) {
            // Only Escape, a click and the close button cancel: Enter or
            // Space typed on into a long open must not (the button would
            // have the focus and be the default).
            // NOTE: the box's own button is kept: one set in its place adds
            // a second Escape shortcut, and two make Escape do nothing.
            cancel->setText(QStringLiteral("Cancel"));
            cancel->setAutoDefault(false);
            cancel->setDefault(false);
            cancel->setFocusPolicy(Qt::NoFocus);
        }
    }
    static constexpr int steps = 1000;

protected:
    void reject() override
    {
        if (m_cancellable)
            cancel(); // Escape
    }
    void closeEvent(QCloseEvent *e) override
    {
        if (m_cancellable)
            QProgressDialog::closeEvent(e);
        else
            e->ignore();
    }

private:
    bool m_cancellable;
};

/**
 * The toolkit hands some fills and image conversions to its global thread
 * pool and waits for them; a pool thread it cannot make (the address space
 * used up in the middle of a big load) is waited for forever, with the window
 * half painted. So the pool's threads are all made before long work begins,
 * while there is room, and kept from then on (once made, this costs a few
 * microseconds).
 */
void makeToolkitThreadsAhead()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Every task holds its thread until all have started, so each gets its own.
    struct Gate {
        QSemaphore started, go;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < count; ++i)
        pool->start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
    gate->started.tryAcquire(count, 2000);
    gate->go.release(count);
}

/**
 * Keys typed while long work runs, held and handed on after it, in the order
 * they came, as if typed then: to the menus' shortcuts, then to whatever the
 * display would give a typed key (a dialog one of them opened, its name box's
 * list of completions). Escape still reaches the progress box, which it
 * cancels; clicks and closes elsewhere stay refused.
 */
class HeldKeys : public QObject
{
public:
    static HeldKeys &instance()
    {
        static auto *keys = new HeldKeys(qApp);
        return *keys;
    }

    bool working() const { return m_depth > 0; }
    bool holding() const { return !m_held.empty(); }

    void begin()
    {
        if (m_depth == 0)
            m_window = workWindow();
        if (m_depth++ == 0)
            watch();
    }
    void end()
    {
        if (--m_depth > 0)
            return;
        if (m_held.empty())
            stopWatching();
        else
            schedule(0);
    }

protected:
    bool eventFilter(QObject *target, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
        if (!key && type != QEvent::ShortcutOverride && !isClick(type) && type != QEvent::Close)
            return false;
        if (e == m_sending)
            return false;
        const bool working = m_depth > 0;
        if (!working && m_held.empty())
            return false;
        if (!target->isWidgetType())
            return key && e->spontaneous() && target->isWindowType() && toAssistiveTechnologies(target, e);
        const bool inBox = qobject_cast<QProgressDialog *>(static_cast<QWidget *>(target)->window()) != nullptr;
        if (type == QEvent::Close) {
            if (!working || inBox)
                return false;
            e->ignore(); // a window is not closed under the work
            return true;
        }
        if (isClick(type))
            return working && !inBox; // elsewhere refused while the work runs, as the box's modality does
        auto *k = static_cast<QKeyEvent *>(e);
        if (working && inBox && k->key() == Qt::Key_Escape)
            return false; // the box's own: it cancels an open
        if (type == QEvent::ShortcutOverride) {
            // A held key being handed on meets the shortcuts; the first
            // override after it is sent is its own (a completer's list
            // passes the same one on to its name box).
            if (e == m_override)
                return false;
            if (m_overrideDue) {
                m_overrideDue = false;
                m_override = e;
                return false;
            }
            e->accept(); // no shortcut now, nor ahead of held keys: the key comes as a press, to be held
            return true;
        }
        hold(k);
        return true;
    }

    /** A key that the bridge sent back: held behind those before it. */
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::event(e);
        watch();
        hold(static_cast<QKeyEvent *>(e));
        if (m_depth == 0)
            schedule(0);
        return true;
    }

private:
    struct Held
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        int count;
        quint32 scanCode, virtualKey, nativeModifiers;
    };

    explicit HeldKeys(QObject *parent)
        : QObject(parent)
    {
    }

    /** The window the work is for: the active one, or (a dialog just closed) the main window. */
    static QWidget *workWindow()
    {
        if (QWidget *active = QApplication::activeWindow(); active && !qobject_cast<QDialog *>(active))
            return active;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->inherits("QMainWindow"))
                return w;
        }
        return QApplication::activeWindow();
    }

    /**
     * A key typed now is heard by assistive technologies now, not when it is
     * handed on. The toolkit's accessibility bridge takes a typed key as it
     * reaches a window, tells them, and later, unless one of them takes the
     * key, hands it back to that window, which may be a progress box gone by
     * then: here it is given to the bridge with this object to hand it back
     * to, and held when it comes (event()).
     */
    bool toAssistiveTechnologies(QObject *window, QEvent *e)
    {
        QObject *listener = atspibridge::keyListener();
        if (!listener)
            return false;
        if (m_depth > 0 && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->windowHandle() == window && qobject_cast<QProgressDialog *>(w))
                    return false; // the box's own, as below
            }
        }
        return listener->eventFilter(this, e);
    }

    void hold(const QKeyEvent *k)
    {
        m_held.push_back({k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count(),
                          k->nativeScanCode(), k->nativeVirtualKey(), k->nativeModifiers()});
    }

    /**
     * Every event of the application passes here first: ahead of the
     * toolkit's accessibility bridge too, which would otherwise take a typed
     * key first and hand it back later to where it was typed (a progress box
     * gone by then).
     */
    void watch()
    {
        if (m_installed)
            return;
        m_installed = true;
        m_first = filterFirst(this);
        if (!m_first)
            qApp->installEventFilter(this);
    }

    /** Nothing to hold or hand on: no event of the application passes here. */
    void stopWatching()
    {
        if (!m_installed)
            return;
        m_installed = false;
        if (m_first)
            filterFirst(nullptr);
        else
            qApp->removeEventFilter(this);
    }

    static bool isClick(QEvent::Type type)
    {
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
    }

    /**
     * The next key in @p ms at the earliest, after a turn of the event loop.
     * A timer of its own each time: the one whose key opened a dialog is
     * still running then, and the dialog's loop would not turn it again.
     */
    void schedule(int ms)
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(std::max(ms, 1), Qt::PreciseTimer, this, [this] {
            m_scheduled = false;
            replayOne();
        });
    }

    /** Where the keys go now: a dialog that one of them opened, or the window the work was for. */
    QWidget *keyWindow() const
    {
        if (QWidget *dialog = QApplication::activeModalWidget())
            return dialog;
        return m_window ? m_window.data() : QApplication::activeWindow();
    }

    /** Active, and its focus settled in it (or in a list it opened): typing acts as it would on it. */
    static bool ready(QWidget *window)
    {
        if (QApplication::activePopupWidget())
            return true;
        const QWidget *focus = QApplication::focusWidget();
        return QApplication::activeWindow() == window && focus && focus->window() == window;
    }

    /** What the display gives a typed key to: a grab, an open list (a completer's), else the focus. */
    static QWidget *receiver(QWidget *window)
    {
        if (QWidget *grabber = QWidget::keyboardGrabber())
            return grabber;
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup->focusWidget() ? popup->focusWidget() : popup;
        if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == window)
            return focus;
        return window->focusWidget() ? window->focusWidget() : window;
    }

    void replayOne()
    {
        if (m_depth > 0 || m_held.empty()) {
            m_waitedFor = nullptr;
            if (m_depth == 0)
                stopWatching();
            return; // the work's end starts again
        }
        QWidget *window = keyWindow();
        if (!window) {
            m_held.clear(); // no window left to type into
            stopWatching();
            return;
        }
        // The shortcuts answer only in the active window, and a name box
        // without the focus takes typing otherwise (the file dialog puts a
        // file it finds there): wait until the window manager has made the
        // window active and the focus is in it, a second at most; without
        // one, the keys go as they are.
        if (ready(window)) {
            m_waitedFor = nullptr;
        } else {
            if (m_waitedFor != window) {
                m_waitedFor = window;
                m_waiting.start();
                window->activateWindow();
            }
            if (m_waiting.elapsed() < 1000) {
                schedule(10);
                return;
            }
        }
        QWidget *target = receiver(window);
        const Held h = m_held.front();
        m_held.pop_front();
        // Before it is sent: a dialog it opens takes the next ones in its own loop.
        schedule(0);
        QKeyEvent event(h.type, h.key, h.modifiers, h.scanCode, h.virtualKey, h.nativeModifiers, h.text, h.autoRepeat,
                        quint16(h.count));
        QKeyEvent *previous = std::exchange(m_sending, &event);
        // A press goes to the shortcuts first, as a typed one does.
        bool shortcut = false;
        if (h.type == QEvent::KeyPress) {
            const bool due = std::exchange(m_overrideDue, true);
            QEvent *override = std::exchange(m_override, nullptr);
            shortcut = qt_sendShortcutOverrideEvent(target, ulong(QDateTime::currentMSecsSinceEpoch()), h.key,
                                                    h.modifiers, h.text, h.autoRepeat, quint16(h.count));
            m_overrideDue = due;
            m_override = override;
        }
        if (!shortcut)
            QApplication::sendEvent(target, &event);
        m_sending = previous;
    }

    int m_depth = 0;
    bool m_installed = false;
    bool m_first = false; // ahead of the application's event filters
    std::deque<Held> m_held;
    bool m_scheduled = false;
    QKeyEvent *m_sending = nullptr;
    bool m_overrideDue = false; // the next shortcut override is a held key's
    QEvent *m_override = nullptr; // that one, as it passes
    QPointer<QWidget> m_window; // active as the work began
    QPointer<QWidget> m_waitedFor; // to become active before the next key
    QElapsedTimer m_waiting;
};

class QtProgress : public Progress
{
public:
    QtProgress(const QString &caption, const QString &text, bool cancellable)
        : m_caption(caption)
        , m_text(text)
        , m_cancellable(cancellable)
    {
        makeToolkitThreadsAhead();
        HeldKeys::instance().begin();
        m_started.start();
    }
    ~QtProgress() override
    {
        // Keys typed since the box last took events (a long end of a load,
        // an open being cancelled) are on their way to it; once it is gone
        // they would be dropped with its window. So it goes first, and what
        // the display sent it until then is held. Only the display's events:
        // no timer or other source may act before the command ends.
        if (m_box) {
            m_box->hide();
            for (int i = 0; i < 2; ++i)
                QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        }
        HeldKeys::instance().end();
    }

    bool update(qint64 done, qint64 total) override
    {
        // Until the box shows no event is taken: a key or click meanwhile
        // waits, rather than run a command in the middle of the work.
        if (!m_box) {
            if (m_started.elapsed() < shownAfter)
                return true;
            // What was typed meanwhile is held now, while the window still
            // takes it; once the box shows, the window would drop it.
            QCoreApplication::processEvents();
            m_scope = std::make_unique<ModalScope>();
            m_box = std::make_unique<ProgressBox>(m_caption, m_text, m_cancellable, owner());
            m_box->show();
        } else if (m_lastEvents.isValid() && m_lastEvents.elapsed() < 40) {
            return !m_box->wasCanceled();
        }
        if (total > 0)
            m_box->setValue(int(std::clamp<qint64>(done * ProgressBox::steps / total, 0, ProgressBox::steps)));
        QCoreApplication::processEvents();
        m_lastEvents.start();
        return !m_box->wasCanceled();
    }

private:
    QString m_caption, m_text;
    bool m_cancellable;
    QElapsedTimer m_started, m_lastEvents;
    std::unique_ptr<ModalScope> m_scope; // goes after the box
    std::unique_ptr<ProgressBox> m_box;
};
} // namespace

bool longWorkRunning()
{
    return HeldKeys::instance().working();
}

bool keysHeld()
{
    return HeldKeys::instance().holding();
}

int progressDelay()
{
    return shownAfter;
}

void setProgressDelay(int milliseconds)
{
    shownAfter = milliseconds;
}

std::unique_ptr<Progress> Modal::progress(const QString &caption, const QString &text, bool cancellable)
{
    return std::make_unique<QtProgress>(caption, text, cancellable);
}

Modal &modal()
{
    static QtModal qt;
    return installed ? *installed : qt;
}

void setModal(Modal *m)
{
    installed = m;
}

QString visibleControls(const QString &text)
{
    QString shown = core::shownFileName(text);
    for (QChar &c : shown) {
        // Their pictures (U+2400 on): a name with a line break stays on one line, and shows it has one.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
    }
    return shown;
}

QString wrapMessage(const QString &text, const QFont &font, int width)
{
    QStringList rows;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int made = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++made) {
            line.setLineWidth(width);
            rows.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (made == 0)
            rows.append(QString());
    }
    return rows.join(u'\n');
}

/**
 * The width a box needs for its whole caption in a window manager's title
 * bar: a bold title font a little larger than the text's, with room for the
 * frame's icon and buttons; never wider than the screen.
 */
int captionWidth(const QWidget &box, const QString &caption)
{
    QFont title = box.font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.25);
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    return qMin(screen->availableGeometry().width() - 40, QFontMetrics(title).horizontalAdvance(caption) + 120);
}

int QtModal::messageBox(const QString &text, const QString &caption, MessageKind kind)
{
    const ModalScope scope;
    if (kind == MessageKind::Error) {
        ErrorBox box(text, caption, owner());
        box.exec();
        return Ok;
    }
    QMessageBox box(owner());
    box.setWindowTitle(caption);
    box.setText(visibleControls(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    if (kind == MessageKind::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setDefaultButton(QMessageBox::Yes);
    // Wide enough for its caption: a window manager cuts a caption that is
    // wider than its box.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(box, caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

namespace {
/**
 * Icons and types by kind only (folder, file, link...): the toolkit's own
 * provider guesses a file's type from its content, and a file whose read
 * never ends (/proc/kmsg, a stuck network mount) would hang the dialog.
 */
class KindOnlyIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        if (info.isSymLink())
            return QStringLiteral("Link");
        return info.isFile() ? QStringLiteral("File") : QStringLiteral("Special file");
    }
};
} // namespace

bool QtModal::fileDialog(FileDialogRequest &request)
{
    const ModalScope scope;
    KindOnlyIcons icons; // outlives the dialog and its model
    RawNameFileDialog dialog(owner());
    dialog.setIconProvider(&icons);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    // NOTE: the GTK theme would otherwise substitute its own dialog, which
    // ignores the settings below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::AnyFile);
    // Replacing an existing file is asked first (the dialog's own question):
    // one slip of the mouse would otherwise destroy a file.
    dialog.setDefaultSuffix(QString());
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex));
    // NOTE: the dialog shows each filter with its patterns appended, and
    // hiding them also squeezes runs of spaces in the names. The list shows
    // the names as given instead; the dialog filters by the row's index.
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (types && types->count() == request.filterNames.size()) {
        for (int i = 0; i < types->count(); ++i)
            types->setItemText(i, request.filterNames.at(i));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Keys typed on after OK may reach the window before the command goes
    // on (the dialog's loop takes what came with the OK): they are held for
    // after the command and the work it starts, as if typed then.
    bool holding = false;
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&holding] {
        if (!std::exchange(holding, true))
            HeldKeys::instance().begin();
    });
    const auto release = qScopeGuard([&holding] {
        if (holding)
            HeldKeys::instance().end();
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.fileName = dialog.selectedFiles().constFirst();
    if (types)
        request.filterIndex = qMax(0, types->currentIndex());
    return true;
}

bool QtModal::fontDialog(QFont &font)
{
    // NOTE: the dialog lists installed families only, and opens a font named
    // after a missing one (the first-use "MS Sans Serif") on some unrelated
    // family. Show the family that stands in for it, and hand back the asked
    // name when the user keeps that family.
    const ModalScope scope;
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
    const ModalScope scope;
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
    const ModalScope scope;
    QPrintDialog dialog(&printer, owner());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool QtModal::printerSetupDialog(QPrinter &printer)
{
    const ModalScope scope;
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
    const ModalScope scope;
    return dialog.exec();
}

} // namespace platform
