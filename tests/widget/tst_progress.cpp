// Long loads and saves: the progress box shows only once the work has lasted
// a while, is modal for the whole program, lets a load be cancelled (as a
// failed load, without a message) and a save not at all, and the text cannot
// change while it is being written.

#include "edit.h"
#include "platform/memo.h"
#include "platform/modal.h"
#include "formfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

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
    QTimer::singleShot(0, context, [check, ran] {
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(box->isVisible());
        *ran = true;
        check(box);
    });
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

    void quickWorkShowsNoBox();
    void cancelledOpenLeavesAnEmptyUnnamedText();
    void saveBoxCannotBeClosedAndBlocksTheWindow();

private:
    FormFixture m_fixture;
};

void tst_Progress::quickWorkShowsNoBox()
{
    const ProgressDelay delay(60 * 1000);
    writeFile(m_fixture.path("a.txt"), someLines());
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
    writeFile(m_fixture.path("a.txt"), someLines());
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

void tst_Progress::saveBoxCannotBeClosedAndBlocksTheWindow()
{
    TMainForm &f = *m_fixture.form;
    const QByteArray text = someLines();
    f.Memo->beginLoad(text.size());
    f.Memo->appendLoad(text);
    f.Memo->endLoad(Memo::Encoding::Utf8);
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
