// Long loads and saves: the progress box shows only once the work has lasted
// a while, is modal for the whole program, lets a load be cancelled (as a
// failed load, without a message) and a save not at all, and the text cannot
// change while it is being written.

#include "edit.h"
#include "platform/memo.h"
#include "platform/modal.h"
#include "addressspace.h"
#include "formfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QAccessible>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

using platform::Memo;

namespace {

/** The delay before the box shows, put back when this goes. */
class ProgressDelay
{
public:
    explicit ProgressDelay(int ms) { platform::setProgressDelay(ms); }
    ~ProgressDelay() { platform::setProgressDelay(m_old); }

private:
    const int m_old = platform::progressDelay();
};

/** Runs @p check on the progress box once it shows, from inside the work, unless @p context has gone. */
void whenBoxShows(QObject *context, const std::function<void(QProgressDialog *)> &check, bool *ran)
{
    // The work lets events through once before its box shows (keys typed
    // meanwhile are held then): the check waits for the box.
    auto *poll = new QTimer(context);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, context, [poll, check, ran] {
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        *ran = true;
        check(box);
    });
    poll->start();
}

QByteArray someLines()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

} // namespace

class tst_Progress : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fixture.setUp(FormFixture::Window::Shown); }
    void cleanup() { m_fixture.tearDown(); }

    void boxPaintsWhenNoThreadCanBeMade();
    void quickWorkShowsNoBox();
    void cancelledOpenLeavesAnEmptyUnnamedText();
    void saveBoxCannotBeClosedAndBlocksTheWindow();
    void onlyEscapeOrAClickCancelsAnOpen();
    void accessibleEditWhileTheTextIsBusyIsRefused_data();
    void accessibleEditWhileTheTextIsBusyIsRefused();

private:
    FormFixture m_fixture;
};

void tst_Progress::boxPaintsWhenNoThreadCanBeMade()
{
    // The toolkit fills some shapes and converts images on its pool's threads
    // and waits for them: a thread it cannot make when memory is short would
    // be waited for forever, in the middle of painting the box.
    if (addressSanitizer)
        QSKIP("the address sanitizer's shadow memory leaves no room for an address-space limit");
    const ProgressDelay delay(0);
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->waitForDone(); // ends the pool's threads: none is left from painting the window
    auto progress = platform::modal().progress(QStringLiteral("Onotepad"), QStringLiteral("Opening a.txt"), true);
    const int count = pool->maxThreadCount();
    struct Gate {
        QSemaphore ran, go;
    };
    const auto gate = std::make_shared<Gate>(); // a task that never ran may run after this test
    {
        const AddressSpaceLimit limit(4 * 1024 * 1024); // less than a thread's stack
        QVERIFY(limit.isSet());
        for (int i = 0; i < count; ++i)
            pool->start([gate] {
                gate->ran.release();
                gate->go.acquire();
            });
        const bool allRan = gate->ran.tryAcquire(count, 5000);
        gate->go.release(count);
        QVERIFY(allRan);
        QVERIFY(progress->update(500, 1000));
    }
    auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    QVERIFY(box);
    QCOMPARE(box->value(), 500);
}

void tst_Progress::quickWorkShowsNoBox()
{
    const ProgressDelay delay(60 * 1000);
    QVERIFY(writeFile(m_fixture.path("a.txt"), someLines()));
    m_fixture.modal->chooseFile(m_fixture.path("a.txt"));
    bool shown = false;
    QObject context;
    QTimer::singleShot(0, &context, [&shown] { shown = true; });
    m_fixture.form->Open1->trigger();
    QCOMPARE(m_fixture.form->Memo->byteLength(), someLines().size());
    QVERIFY(!shown); // no event was taken during the load
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_Progress::cancelledOpenLeavesAnEmptyUnnamedText()
{
    TMainForm &f = *m_fixture.form;
    const ProgressDelay delay(0);
    QVERIFY(writeFile(m_fixture.path("a.txt"), someLines()));
    f.SaveDialog.fileName = m_fixture.path("earlier.txt");
    m_fixture.modal->chooseFile(m_fixture.path("a.txt"));
    bool ran = false;
    QObject context;
    whenBoxShows(&context, [](QProgressDialog *box) {
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QVERIFY(box->labelText().contains(QStringLiteral("a.txt")));
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    }, &ran);
    f.Open1->trigger();
    QVERIFY(ran);
    QVERIFY(f.Memo->isEmpty());
    QVERIFY(!f.Memo->modified());
    QVERIFY(f.SaveDialog.fileName.isEmpty());
    QCOMPARE(f.OpenDialog.fileName, m_fixture.path("a.txt"));
    QVERIFY(m_fixture.modal->errors().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_Progress::accessibleEditWhileTheTextIsBusyIsRefused_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("during a load") << false << QStringLiteral("INJECTED");
    QTest::newRow("during a save of an 8-bit text, a character it cannot hold") << true << QStringLiteral("\u20ac");
}

void tst_Progress::accessibleEditWhileTheTextIsBusyIsRefused()
{
    QFETCH(bool, saving);
    QFETCH(QString, inserted);
    TMainForm &f = *m_fixture.form;
    QByteArray text;
    while (text.size() < 48 * 1024 * 1024) // long enough for the box to let events through mid-way
        text += someLines();
    text.replace("line 7", "caf\xe9 7"); // 8-bit: not UTF-8
    QVERIFY(writeFile(m_fixture.path("a.txt"), text));
    if (saving) {
        m_fixture.modal->chooseFile(m_fixture.path("a.txt"));
        f.Open1->trigger();
        QCOMPARE(f.Memo->encoding(), Memo::Encoding::EightBit);
        f.Memo->setModified(true);
    }
    const ProgressDelay delay(0);
    bool ran = false;
    QObject context;
    // What an assistive technology's insert does, through the editor's
    // accessible text, whenever the box lets events through.
    QTimer inserting;
    QObject::connect(&inserting, &QTimer::timeout, &context, [&f, inserted] {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.Memo->focusProxy()))
            iface->editableTextInterface()->insertText(0, inserted);
    });
    whenBoxShows(&context, [&inserting](QProgressDialog *) { inserting.start(0); }, &ran);
    if (saving) {
        f.Save1->trigger();
    } else {
        m_fixture.modal->chooseFile(m_fixture.path("a.txt"));
        f.Open1->trigger();
    }
    inserting.stop();
    QVERIFY(ran);
    QVERIFY(f.Memo->bytes() == text);
    QCOMPARE(f.Memo->encoding(), Memo::Encoding::EightBit);
    QVERIFY(!f.Memo->modified());
    QVERIFY(readFile(m_fixture.path("a.txt")) == text);
    QVERIFY(m_fixture.modal->errors().isEmpty());
}

void tst_Progress::onlyEscapeOrAClickCancelsAnOpen()
{
    TMainForm &f = *m_fixture.form;
    const ProgressDelay delay(0);
    QVERIFY(writeFile(m_fixture.path("a.txt"), someLines()));
    m_fixture.modal->chooseFile(m_fixture.path("a.txt"));
    bool ran = false;
    QObject context;
    whenBoxShows(&context, [](QProgressDialog *box) {
        // The box active, as under a window manager; typed on into the open: Enter, Space, a letter.
        QApplication::setActiveWindow(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Q})
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, key);
        QVERIFY(!box->wasCanceled());
    }, &ran);
    f.Open1->trigger();
    QVERIFY(ran);
    QCOMPARE(f.SaveDialog.fileName, m_fixture.path("a.txt"));
    // The keys were held, and act once the text is in, in their order.
    QTRY_COMPARE(f.Memo->bytes().toByteArray(), QByteArray("\r\n\r\n q") + someLines());
}

void tst_Progress::saveBoxCannotBeClosedAndBlocksTheWindow()
{
    TMainForm &f = *m_fixture.form;
    const QByteArray text = someLines();
    m_fixture.load(text);
    f.Memo->setModified(true);
    f.SaveDialog.fileName = m_fixture.path("saved.txt");
    const ProgressDelay delay(0);
    bool ran = false;
    QObject context;
    whenBoxShows(&context, [&f](QProgressDialog *box) {
        QVERIFY(box->findChildren<QPushButton *>().isEmpty());
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        QVERIFY(box->isVisible());
        // Ctrl+N at the main window would empty the text; typing and an
        // assistive technology's edit would change it under the writer.
        QTest::keyClick(f.windowHandle(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(f.windowHandle(), Qt::Key_X);
        f.Memo->replaceRange(0, 4, QStringLiteral("changed"));
    }, &ran);
    f.Save1->trigger();
    QVERIFY(ran);
    QVERIFY(readFile(m_fixture.path("saved.txt")) == text);
    QVERIFY(f.Memo->bytes() == text);
    QVERIFY(!f.Memo->modified());
    QVERIFY(m_fixture.modal->questions() == 0);
    // Once saved, the text takes edits again.
    f.Memo->replaceRange(0, 0, QStringLiteral("x"));
    QCOMPARE(f.Memo->byteLength(), text.size() + 1);
}

QTEST_MAIN(tst_Progress)
#include "tst_progress.moc"
