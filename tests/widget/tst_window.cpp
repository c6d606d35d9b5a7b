/*
 * Drives the main form through modal windows, button hints and its tool bar, and checks what a
 * user would see there. The form is set up anew around each test, and a test that needs the
 * toolkit's own windows first resets the fixture's modal object. Such a window blocks its caller
 * in an event loop of its own, so a timer started beforehand finds the window from inside that
 * loop, inspects it and closes it. What was seen travels out through captured locals, which the
 * test compares once the blocking call has returned.
 */
#include "edit.h"
#include "core/filenames.h"
#include "platform/errorreport.h"
#include "platform/memo.h"
#include "platform/modal.h"
#include "platform/application.h"
#include "platform/speedbutton.h"
#include "formfixture.h"
#include "scriptedmodal.h"
#include "testfiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <functional>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

// Qt Test runs each private slot as a test, apart from the reserved names: initTestCase() runs
// once before the others, init() and cleanup() run around each test and each of its data rows. A
// slot ending in _data fills the table for the test it is named after.
class tst_Window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileDialogsShowTheFilterNamesAndAllFilesListsEveryFile();
    void fileDialogReadsNoListedFile();
    void fileDialogListsNamesThatAreNotUtf8AsItsFilterSays();
    void namesWithControlCharactersStayOnOneLine();
    void bytesOfANameThatAreNotUtf8ShowAsReplacementCharacters();
    void saveAsAsksBeforeReplacingAFile();
    void everyBoxIsAsWideAsItsCaption_data();
    void everyBoxIsAsWideAsItsCaption();
    void nextButtonsHintComesAtOnceWhileAHintShows();
    void hintGoesWithThePointerAndComesBackWithIt();
    void messagesAreWrappedIntoRowsOfTheirWidth_data();
    void messagesAreWrappedIntoRowsOfTheirWidth();
    void errorReportFitsItsCaptionAndTheScreen_data();
    void errorReportFitsItsCaptionAndTheScreen();
    void toolBarHasAnEtchedTopEdgeAndLatchedButtonsAreCheckered();
    void everyModalWindowHandsTheEditorBack_data();
    void everyModalWindowHandsTheEditorBack();

private:
    /** Runs @p inspect on the modal window @p show opens, which @p inspect must close. */
    void whileModal(const std::function<void()> &show, const std::function<void(QWidget *)> &inspect);

    // One fixture serves all the tests. Its tearDown() is reached after a failed test too, as Qt
    // Test calls cleanup() in either case.
    FormFixture m_fixture;
};

void tst_Window::initTestCase()
{
    platform::prepareApplication(*qApp); // the hints' timing
    // The error report test expects this text as its box's caption, although it throws nothing but
    // a message. The title therefore has to be set before that test runs.
    core::setApplicationTitle(QStringLiteral("Ombri's Notepad v1.0"));
}

void tst_Window::init()
{
    // The window has to be on screen, since the tests move the pointer over its buttons and check
    // which window is active and which widget has the focus.
    m_fixture.setUp(FormFixture::Window::Shown);
}

void tst_Window::cleanup()
{
    m_fixture.tearDown();
}

void tst_Window::whileModal(const std::function<void()> &show, const std::function<void(QWidget *)> &inspect)
{
    // Everything here runs on one thread: the timer fires inside the event loop that show()
    // enters, so the lambda can use these locals by reference while show() is still on the stack.
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        // Ticks before the window is up do nothing. After the first window found, seen keeps later
        // ticks from inspecting another one.
        if (!w || seen)
            return;
        seen = true;
        inspect(w);
        // A failed QVERIFY in inspect returns from that lambda only, leaving the window open and
        // show() blocked. The cast requires that each window opened through here is a QDialog.
        if (w->isVisible()) // a failed check: let the test go on to report it
            static_cast<QDialog *>(w)->reject();
    });
    // Must come before show(), which does not return until the window is closed.
    poll.start();
    show();
    poll.stop();
    // Fails if show() came back without any tick having met a modal window. It leaves only this
    // function, so the calling test goes on to its own comparisons.
    QVERIFY(seen);
}

// -------------------------------------------------------------- file dialogs

void tst_Window::fileDialogsShowTheFilterNamesAndAllFilesListsEveryFile()
{
    m_fixture.modal.reset(); // the toolkit's own dialog
    // README has no extension, so it tells All Files from the narrower filters. The other two
    // names show that the list has been filled at all.
    for (const char *name : {"README", "notes.txt", "setup.ini"}) {
        QFile f(m_fixture.path(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString readme = m_fixture.path(QStringLiteral("README"));
    QStringList shown;
    bool readmeListed = false;
    // Looks a name up in the dialog's file system model. The model gathers a folder in a thread of
    // its own, so false may just mean not yet, and callers that need a row wait with QTRY_VERIFY.
    auto listed = [](QFileDialog *dialog, const QString &name) {
        auto *model = dialog->findChild<QFileSystemModel *>();
        const QModelIndex folder = model->index(dialog->directory().absolutePath());
        for (int row = 0; row < model->rowCount(folder); ++row) {
            if (model->index(row, 0, folder).data().toString() == name)
                return true;
        }
        return false;
    };

    platform::FileDialog &open = m_fixture.form->OpenDialog;
    // The folder part decides where the dialog opens, which is how the files made above come to be
    // listed. No file x is ever created.
    open.fileName = m_fixture.path(QStringLiteral("x"));
    whileModal([&] { QVERIFY(open.execute()); }, [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QCOMPARE(types->currentIndex(), 0);
        // setCurrentIndex() alone does not filter: QComboBox sends activated() only for a user's
        // choice, and that is the signal the dialog applies its filter on. So it is emitted by
        // hand.
        types->setCurrentIndex(3);
        emit types->activated(3);
        QTRY_VERIFY(listed(dialog, QStringLiteral("README")));
        readmeListed = true;
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(readme);
        // accept() is protected in QFileDialog and public in QDialog, hence the cast. Being
        // virtual, it still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    });
    QCOMPARE(shown, (QStringList{QStringLiteral("Text files  (TXT, ASC)"), QStringLiteral("Internet pages (HTML,HTM)"),
                                 QStringLiteral("INI files"), QStringLiteral("All Files")}));
    QVERIFY(readmeListed);
    QCOMPARE(open.fileName, readme);
    // filterIndex counts from 1 and the combo box from 0: All Files is entry 3 in the box and 4
    // here. The second showing below must translate the 4 back to entry 3.
    QCOMPARE(open.filterIndex, 4);

    // The next showing opens on the filter last confirmed, found by its index.
    int current = -1;
    bool readmeHidden = false;
    whileModal([&] { QVERIFY(!open.execute()); }, [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        current = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentIndex();
        // Waits for the rows to arrive. On a list still empty, the check below that README is not
        // listed would pass without any filtering.
        QTRY_VERIFY(listed(dialog, QStringLiteral("setup.ini")));
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(0);
        emit types->activated(0);
        QTRY_VERIFY(!listed(dialog, QStringLiteral("README")));
        // With notes.txt still there, it was the filter that took README away and not an emptied
        // list.
        readmeHidden = listed(dialog, QStringLiteral("notes.txt"));
        dialog->reject();
    });
    QCOMPARE(current, 3);
    QVERIFY(readmeHidden);
    QCOMPARE(open.filterIndex, 4); // cancelled: unchanged

    QString saveShown;
    m_fixture.form->SaveDialog.fileName = m_fixture.path(QStringLiteral("y"));
    whileModal([&] { m_fixture.form->SaveDialog.execute(); }, [&](QWidget *w) {
        saveShown = w->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->itemText(0);
        static_cast<QDialog *>(w)->reject();
    });
    QCOMPARE(saveShown, QStringLiteral("Tekst (TXT)"));
}

void tst_Window::fileDialogReadsNoListedFile()
{
    // A file whose read never ends (/proc/kmsg, a stuck mount) would hang a
    // dialog that looks into files to guess their type: it must open none.
    m_fixture.modal.reset(); // the toolkit's own dialog
    const QString folder = m_fixture.path(QStringLiteral("listed"));
    QVERIFY(QDir().mkpath(folder));
    // The contents begin as files of several types do, while the names carry no extension.
    // Anything that wanted to know the type would have to open the file, and that is what the
    // watch records.
    const QByteArray kinds[] = {"#!/bin/sh\n", "%PDF-1.4\n", "\x89PNG\r\n\x1a\n", "<html></html>\n", "plain\n"};
    int n = 0;
    for (const QByteArray &content : kinds)
        QVERIFY(writeFile(folder + QStringLiteral("/noextension%1").arg(n++), content));
    QVERIFY(writeFile(folder + QStringLiteral("/notes.txt"), "text\n"));
    // Non-blocking, so that the read() loop at the end stops with -1 once the queue is empty,
    // where a blocking one would wait for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Added only after the files were written, so the test's own opening of them is not counted.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) >= 0);

    platform::FileDialog &open = m_fixture.form->OpenDialog;
    open.fileName = folder + QStringLiteral("/x");
    whileModal([&] { open.execute(); }, [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(3); // All Files
        emit types->activated(3);
        auto *model = dialog->findChild<QFileSystemModel *>();
        const QModelIndex index = model->index(folder);
        // Five files without an extension and notes.txt. The loops below need all six rows to be
        // there.
        QTRY_COMPARE(model->rowCount(index), 6);
        // Everything a view shows of each: name, size, type, icon.
        for (int row = 0; row < model->rowCount(index); ++row) {
            for (int column = 0; column < model->columnCount(index); ++column) {
                // The values are thrown away. Asking is enough, as a role that needed a file's
                // contents would open the file and leave an event.
                model->index(row, column, index).data(Qt::DisplayRole);
                model->index(row, column, index).data(Qt::DecorationRole);
            }
        }
        QTest::qWait(500); // the model's own thread gathers meanwhile
        dialog->reject();
    });
    QStringList opened;
    // Events lie back to back in the buffer, each a fixed header followed by len bytes of name.
    // The buffer is aligned for the header, and each step adds the header's size and len.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            // Listing the folder opens the folder itself, which is allowed. Those events carry
            // IN_ISDIR or no name and are passed over, so only files remain.
            if (!(e->mask & IN_ISDIR) && e->len > 0)
                opened << QString::fromLocal8Bit(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(u' ')));
}

void tst_Window::fileDialogListsNamesThatAreNotUtf8AsItsFilterSays()
{
    m_fixture.modal.reset(); // the toolkit's own dialog
    const QString folder = m_fixture.path(QStringLiteral("raw"));
    QVERIFY(QDir().mkpath(folder));
    // The names are built as bytes and handed straight to the POSIX calls, since a QString name
    // would be encoded on its way to the file system.
    const QByteArray at = QFile::encodeName(folder) + '/';
    const QByteArray files[] = {"\xe9t\xe9.txt", "\xff.dat", ".\xe9hidden.txt"};
    // Set up before the files are made, so a QVERIFY that fails half way still has them removed.
    // It refers to the two arrays above, which outlive it because they were declared first.
    const auto removeRaw = qScopeGuard([&] {
        for (const QByteArray &name : files)
            ::unlink(at + name);
        ::rmdir(at + "\xe8" "folder.txt");
    });
    // close() of -1 fails, so the one comparison covers a failed open() as well.
    for (const QByteArray &name : files)
        QVERIFY(::close(::open(at + name, O_WRONLY | O_CREAT, 0644)) == 0);
    // The literal is split because f is a hexadecimal digit: written in one piece, the escape
    // would run on into the word folder.
    QCOMPARE(::mkdir(at + "\xe8" "folder.txt", 0755), 0);
    QVERIFY(writeFile(folder + QStringLiteral("/plain.txt"), "text\n"));

    // The extra rows' names, as the list shows them, once they are there.
    const auto shown = [](QFileDialog *dialog, int count) {
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QStringList names;
        // After five seconds the loop gives up and returns what it has, so that a wrong count
        // shows up in the caller's comparison and does not hang the test.
        QDeadlineTimer deadline(5000);
        do {
            QTest::qWait(20);
            // Each pass collects from scratch, as the rows may still be changing between two
            // looks.
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex i = view->model()->index(row, 0, root);
                // Rows are chosen by their stored file name but collected by their display text.
                // The two differ here, since undecodable bytes are displayed as U+FFFD.
                if (core::hasRawBytes(i.data(QFileSystemModel::FileNameRole).toString()))
                    names << i.data().toString();
            }
        } while (names.size() != count && !deadline.hasExpired());
        return names;
    };
    platform::FileDialog &open = m_fixture.form->OpenDialog;
    open.fileName = folder + QStringLiteral("/x");
    QStringList text, all;
    whileModal([&] { open.execute(); }, [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(0); // Text files
        emit types->activated(0);
        // A choice made by hand sends both activated() and textActivated(), so both are sent here
        // and a listener to either one hears of it.
        emit types->textActivated(types->currentText());
        // One row: of the raw names only the first is a visible file ending in .txt. All Files
        // adds the .dat one, which makes the two expected below.
        text = shown(dialog, 1);
        types->setCurrentIndex(3); // All Files
        emit types->activated(3);
        emit types->textActivated(types->currentText());
        all = shown(dialog, 2);
        dialog->reject();
    });
    // Hidden ones as the others are; no folder, as none of those can be entered.
    QCOMPARE(text, QStringList{QStringLiteral("\ufffdt\ufffd.txt")});
    QCOMPARE(all, (QStringList{QStringLiteral("\ufffd.dat"), QStringLiteral("\ufffdt\ufffd.txt")}));
}

void tst_Window::saveAsAsksBeforeReplacingAFile()
{
    m_fixture.modal.reset(); // the toolkit's own dialog and its question
    const QString existing = m_fixture.path(QStringLiteral("existing.txt"));
    QVERIFY(writeFile(existing, "kept"));
    platform::FileDialog &save = m_fixture.form->SaveDialog;
    save.fileName = m_fixture.path(QStringLiteral("new.txt"));
    // Confirms the name, answers the question No (back in the dialog), then
    // confirms again and answers Yes.
    QStringList steps;
    // whileModal() inspects a single window, while here the dialog and its question take turns, so
    // this test polls for itself.
    QTimer poll;
    poll.setInterval(20);
    QFileDialog *dialog = nullptr;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<QFileDialog *>(w)) {
            dialog = d;
            // The length of steps is the state: 0 confirms, 1 answers No, 2 confirms again, 3
            // answers Yes. At 1 and 3 the dialog is left alone, as it is the question's turn.
            if (steps.size() == 0 || steps.size() == 2) {
                steps << QStringLiteral("confirm");
                d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(existing);
                // Queued, so that this handler returns first. accept() blocks in the question's
                // own event loop, and Qt does not deliver a timer's event while that timer's
                // handler is still running, so a direct call would leave the question unanswered.
                QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            // Only a question that names the file is answered.
            if (!box->text().contains(QStringLiteral("existing.txt")))
                return;
            const bool yes = steps.size() == 3;
            steps << (yes ? QStringLiteral("yes") : QStringLiteral("no"));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        }
    });
    poll.start();
    const bool chosen = save.execute();
    poll.stop();
    QCOMPARE(steps, (QStringList{QStringLiteral("confirm"), QStringLiteral("no"), QStringLiteral("confirm"), QStringLiteral("yes")}));
    QVERIFY(chosen);
    QCOMPARE(save.fileName, existing);
    QCOMPARE(readFile(existing), QByteArray("kept")); // the dialog only chooses; nothing is written yet
}

void tst_Window::namesWithControlCharactersStayOnOneLine()
{
    // A file may be named with a line break or a tab in it.
    platform::ErrorBox box(QStringLiteral("Cannot open file /tmp/a\nb\tc.txt."), QStringLiteral("Ombri's Notepad v1.0"));
    const auto *text = box.findChild<QLabel *>(QStringLiteral("text"));
    // Control characters become the Unicode pictures at U+2400 plus their code: line feed, 0x0a,
    // gives U+240A and tab, 0x09, gives U+2409.
    QCOMPARE(text->text(), QStringLiteral("Cannot open file /tmp/a\u240ab\u2409c.txt."));
    // DEL does not follow that sum: 0x7f has its picture at U+2421. Carriage return, 0x0d, does
    // and gives U+240D.
    QCOMPARE(platform::visibleControls(QStringLiteral("\x7f\r")), QStringLiteral("\u2421\u240d"));
}

void tst_Window::bytesOfANameThatAreNotUtf8ShowAsReplacementCharacters()
{
    const QString name = core::decodeFileName("/tmp/\xe9t\xe9\n.txt");
    platform::ErrorBox box(QStringLiteral("Cannot open file %1.").arg(name), QStringLiteral("Ombri's Notepad v1.0"));
    const auto *text = box.findChild<QLabel *>(QStringLiteral("text"));
    // Each undecodable byte gives one U+FFFD, and the line feed in the same name still becomes its
    // picture, so the two replacements work together.
    QCOMPARE(text->text(), QStringLiteral("Cannot open file /tmp/\ufffdt\ufffd\u240a.txt."));
}

// --------------------------------------------------------------------- hints

void tst_Window::nextButtonsHintComesAtOnceWhileAHintShows()
{
    auto *open = m_fixture.form->findChild<platform::SpeedButton *>(QStringLiteral("SpeedOpen"));
    auto *print = m_fixture.form->findChild<platform::SpeedButton *>(QStringLiteral("SpeedButton2"));
    QTest::mouseMove(open, QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Open"), 3000);
    // Past the toolkit's own two seconds, while the hint still shows.
    QTest::qWait(2150);
    // The rest of the test depends on this: had the hint gone by now, the next button's would be a
    // first hint again, with the full wait.
    QVERIFY(QToolTip::isVisible());
    QTest::mouseMove(print, QPoint(10, 10));
    // At once: well before the half second a first hint waits.
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("Print"), 350);
}

void tst_Window::hintGoesWithThePointerAndComesBackWithIt()
{
    auto *open = m_fixture.form->findChild<platform::SpeedButton *>(QStringLiteral("SpeedOpen"));
    QTest::mouseMove(open, QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Open"), 3000);
    // Out: gone at once, not a moment later.
    QTest::mouseMove(m_fixture.form->Memo, QPoint(50, 50));
    // sendEvent() delivers before it returns, so the check that follows needs no turn of the event
    // loop. It does not wait either, and a hint taken down by a timer would fail it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(open, &leave);
    QVERIFY(!QToolTip::isVisible());
    // Back, and resting there: the hint comes again.
    QTest::mouseMove(open, QPoint(12, 10));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Open"), 3000);
}

// -------------------------------------------------------------- error report

void tst_Window::messagesAreWrappedIntoRowsOfTheirWidth_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("short") << QStringLiteral("File not found.");
    // The name has no blank in it, so it can be brought within the width only by breaking inside
    // the word.
    QTest::newRow("a 254-character name") << QStringLiteral("Cannot create file /tmp/") + QString(254, u'n') + u'.';
    QTest::newRow("many words") << QStringLiteral("word ").repeated(80).trimmed();
    QTest::newRow("line breaks kept") << QStringLiteral("one\ntwo\n\nthree");
}

void tst_Window::messagesAreWrappedIntoRowsOfTheirWidth()
{
    QFETCH(QString, text);
    const QFont font;
    const QFontMetrics metrics(font);
    const int width = 300;
    const QString wrapped = platform::wrapMessage(text, font, width);
    // A blank at a break stays in its row, as the comparison below finds no character lost. It is
    // trimmed here so that it does not count towards the width.
    for (const QString &row : wrapped.split(u'\n'))
        QVERIFY2(metrics.horizontalAdvance(row.trimmed()) <= width, qPrintable(row));
    // Nothing lost, nothing added: only breaks, at blanks or inside a long word.
    QString joined = wrapped;
    joined.remove(u'\n');
    QString original = text;
    original.remove(u'\n');
    QCOMPARE(joined, original);
    // A text that fits must come back unchanged, its own line breaks included. The comparison
    // above cannot tell, having dropped the breaks from both sides.
    if (metrics.horizontalAdvance(text) <= width)
        QCOMPARE(wrapped, text);
}

void tst_Window::errorReportFitsItsCaptionAndTheScreen_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("short") << QStringLiteral("File not found");
    QTest::newRow("Cannot create file with a 254-byte name")
        << QStringLiteral("Cannot create file %1/%2").arg(QDir::tempPath(), QString(254, u'x'));
}

void tst_Window::errorReportFitsItsCaptionAndTheScreen()
{
    QFETCH(QString, message);
    m_fixture.modal.reset(); // the real box
    const QRect screen = m_fixture.form->screen()->availableGeometry();
    QString caption, shown, button;
    Qt::WindowFlags flags;
    QSize size;
    bool plainButton = false;
    // The test only throws. Catching the error, choosing the caption and opening the box are all
    // left to guarded().
    whileModal([&] { platform::guarded([&] { throw core::Error(message); }); }, [&](QWidget *w) {
        auto *box = qobject_cast<platform::ErrorBox *>(w);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        caption = box->windowTitle();
        flags = box->windowFlags();
        size = box->frameGeometry().size();
        shown = box->findChild<QLabel *>(QStringLiteral("text"))->text();
        button = box->OkButton->text();
        plainButton = box->OkButton->icon().isNull() && box->OkButton->hasFocus();
        // Closes the box by the key, so Return on the focused button is tested as well. If it had
        // no effect, whileModal() would reject the box.
        QTest::keyClick(box->OkButton, Qt::Key_Return);
    });
    QCOMPARE(caption, QStringLiteral("Ombri's Notepad v1.0"));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(button, QStringLiteral("OK"));
    QVERIFY(plainButton);
    QString joined = shown;
    // The message is thrown without a full stop and shown with one. Breaks put in by wrapping are
    // taken out before comparing.
    QCOMPARE(joined.remove(u'\n'), message + u'.');
    QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // The caption in a bold title font, with room for the frame's buttons.
    QFont title = QApplication::font();
    title.setBold(true);
    QVERIFY(size.width() >= QFontMetrics(title).horizontalAdvance(caption) + 80);
}

void tst_Window::everyBoxIsAsWideAsItsCaption_data()
{
    QTest::addColumn<int>("kind"); // a platform::MessageKind, or -1 for the progress box
    QTest::newRow("the save-changes question") << int(platform::MessageKind::YesNoCancel);
    QTest::newRow("the recovery question") << int(platform::MessageKind::YesNo);
    QTest::newRow("the progress box") << -1;
}

void tst_Window::everyBoxIsAsWideAsItsCaption()
{
    QFETCH(int, kind);
    m_fixture.modal.reset(); // the real boxes
    // Much longer than the texts inside the boxes, so a box sized by its contents alone would come
    // out too narrow.
    const QString caption = QStringLiteral("Ombri\"s Notepad Message, and then some more of it");
    int width = 0;
    if (kind < 0) {
        const int delay = platform::progressDelay();
        // With no delay the first update() is enough to bring the box up. The guard puts the old
        // value back even when a check below returns early.
        platform::setProgressDelay(0);
        const auto restore = qScopeGuard([delay] { platform::setProgressDelay(delay); });
        const std::unique_ptr<platform::Progress> progress = platform::modal().progress(caption, QStringLiteral("x"), true);
        progress->update(1, 2);
        // progress() does not block as the other boxes do, so its window can be examined right
        // here without whileModal().
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        width = box->frameGeometry().width();
    } else {
        whileModal([&] { platform::modal().messageBox(QStringLiteral("Short?"), caption, platform::MessageKind(kind)); },
                   [&](QWidget *w) {
                       QTRY_VERIFY(w->isVisible());
                       width = w->frameGeometry().width();
                       static_cast<QDialog *>(w)->reject();
                   });
    }
    // The caption in a bold title font, with room for the frame's buttons.
    QFont title = QApplication::font();
    title.setBold(true);
    QVERIFY2(width >= QFontMetrics(title).horizontalAdvance(caption) + 80, qPrintable(QString::number(width)));
}

// ------------------------------------------------------- focus after a box

void tst_Window::everyModalWindowHandsTheEditorBack_data()
{
    QTest::addColumn<QString>("window");
    // The row's name is also the value the test branches on. A name that has no branch there falls
    // through to the info window.
    for (const char *w : {"error report", "question", "file dialog", "font dialog", "colour dialog", "info window",
                          "progress box"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void tst_Window::everyModalWindowHandsTheEditorBack()
{
    // The toolkit leaves the window under a closed modal one inactive where
    // it misses the focus coming back: here the window is made inactive as
    // the box closes, as happens then. (What assistive technologies are
    // told then is checked with a screen reader, in the system tests.)
    QFETCH(QString, window);
    m_fixture.modal.reset(); // the real windows
    TMainForm &form = *m_fixture.form;
    // Focus given to the memo goes to its proxy, so that is the widget to watch.
    QWidget *editor = form.Memo->focusProxy();
    editor->setFocus();
    QVERIFY(editor->hasFocus());
    const auto closeAsToolkitDoes = [](QWidget *w) {
        static_cast<QDialog *>(w)->reject();
        // Leaves the application without an active window, so the checks at the end pass only if
        // the form is activated again after the box has closed.
        QApplication::setActiveWindow(nullptr);
    };
    platform::Modal &m = platform::modal();
    if (window == u"progress box") {
        const int delay = platform::progressDelay();
        platform::setProgressDelay(0);
        const auto restoreDelay = qScopeGuard([delay] { platform::setProgressDelay(delay); });
        {
            // The inner block ends the progress object before the window is made inactive, the
            // same order as in the lambda above.
            const std::unique_ptr<platform::Progress> progress = m.progress(u"Caption"_qs, u"x"_qs, false);
            progress->update(1, 2);
            QVERIFY(QApplication::activeModalWidget());
        }
        QApplication::setActiveWindow(nullptr);
    } else {
        const std::function<void()> show = [&] {
            // Throwaway values for the dialogs to work on. Each dialog is rejected and only the
            // focus afterwards matters, so they are not looked at.
            QFont font;
            QColor colour;
            QList<QColor> custom;
            platform::FileDialogRequest request;
            if (window == u"error report")
                m.messageBox(u"File not found."_qs, u"Ombri's Notepad v1.0"_qs, platform::MessageKind::Error);
            else if (window == u"question")
                m.messageBox(u"Save?"_qs, u"Caption"_qs, platform::MessageKind::YesNoCancel);
            else if (window == u"file dialog")
                m.fileDialog(request);
            else if (window == u"font dialog")
                m.fontDialog(font);
            else if (window == u"colour dialog")
                m.colorDialog(colour, custom);
            else {
                QDialog info(&form); // the info window is shown as any window
                m.showModal(info);
            }
        };
        whileModal(show, closeAsToolkitDoes);
    }
    // Activation and focus come back through the event loop, so both checks wait.
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    QTRY_VERIFY(editor->hasFocus());
}

// ------------------------------------------------------------------ tool bar

void tst_Window::toolBarHasAnEtchedTopEdgeAndLatchedButtonsAreCheckered()
{
    QToolBar *bar = m_fixture.form->ToolBar1;
    const QImage strip = bar->grab().toImage();
    // The bar's plain colour, taken near the right end at half height, clear of the edges. The
    // dark line is judged against it.
    const QColor face = strip.pixelColor(strip.width() - 5, strip.height() / 2);
    // Two lines along the top edge, a dark one over a light one, across the bar.
    for (int x : {2, strip.width() / 2, strip.width() - 3}) {
        const QColor dark = strip.pixelColor(x, 0), light = strip.pixelColor(x, 1);
        // The dark line must be darker than the face, while the light one is compared with the
        // dark line only.
        QVERIFY2(dark.lightness() < face.lightness() && light.lightness() > dark.lightness(),
                 qPrintable(QStringLiteral("x %1: %2 %3 on %4").arg(x).arg(dark.name(), light.name(), face.name())));
    }

    auto *open = m_fixture.form->findChild<platform::SpeedButton *>(QStringLiteral("SpeedOpen"));
    // Grabbed before the click, since afterwards the button stays down and there is no raised edge
    // left to compare with.
    const QImage up = open->grab().toImage();
    QTest::mouseClick(open, Qt::LeftButton); // Open's dialog is cancelled; the button stays down
    QVERIFY(open->isLatched());
    const QImage down = open->grab().toImage();
    // The face beside the picture: a checker of two colours, pixel by pixel.
    const QColor a = down.pixelColor(3, 3), b = down.pixelColor(4, 3);
    // In a checker the colour goes by whether x + y is even or odd: (3,3) and (4,4) add up to 6
    // and 8 and match, (4,3) and (3,4) both give 7 and have the other colour.
    QVERIFY2(a != b, qPrintable(a.name()));
    QCOMPARE(down.pixelColor(4, 4), a);
    QCOMPARE(down.pixelColor(3, 4), b);
    // Pressed in: its top-left edge dark where the raised button's is light.
    QVERIFY(down.pixelColor(0, 10).lightness() < up.pixelColor(0, 10).lightness()
            || down.pixelColor(1, 10).lightness() < up.pixelColor(1, 10).lightness());
}

// Creates the QApplication that initTestCase() reaches as qApp, then runs the slots. The moc
// output is included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(tst_Window)
#include "tst_window.moc"
