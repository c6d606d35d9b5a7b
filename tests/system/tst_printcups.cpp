#include "edit.h"
#include "platform/memo.h"
#include "core/pagelayout.h"
#include "platform/printer.h"
#include "formfixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <memory>

using platform::Memo;

// Prints through the real printing system: run by cups_pdf_queue.sh, which
// starts a CUPS scheduler of its own with no queue; the tests add a cups-pdf
// queue and read back the PDF it writes.
namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAll());
}

bool addPdfQueue()
{
    QProcess p;
    p.start(QStringLiteral("lpadmin"),
            {"-p", "PDF", "-v", "cups-pdf:/", "-E", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "-o",
             "pdftops-renderer-default=pdftocairo", "-o", "TitlePref=1"});
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        return false;
    p.start(QStringLiteral("lpadmin"), {"-d", "PDF"});
    p.waitForFinished(60000);
    return p.exitCode() == 0;
}

// Where cups-pdf puts the jobs of this user: PDF in the home directory the
// system knows, which need not be $HOME.
QString pdfDirectory()
{
    const passwd *user = getpwuid(getuid());
    return QString::fromLocal8Bit(user ? user->pw_dir : "/root") + QStringLiteral("/PDF");
}

} // namespace

class tst_PrintCups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withNoPrinterBothCommandsFailBeforeTheirDialog();
    void printsOnThePdfQueueAsTheLayoutSays();
    void aStoppedQueueTakesTheJobWithoutAnError();
    void aQueueRemovedSinceItWasChosenIsNotValid();

private:
    FormFixture fixture;
    QString m_pdf; // the document a test printed, removed after it
};

void tst_PrintCups::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        QSKIP("needs the scheduler of cups_pdf_queue.sh");
}

void tst_PrintCups::init()
{
    fixture.setUp();
}

void tst_PrintCups::cleanup()
{
    fixture.tearDown();
    if (!m_pdf.isEmpty())
        QFile::remove(m_pdf);
    m_pdf.clear();
}

void tst_PrintCups::withNoPrinterBothCommandsFailBeforeTheirDialog()
{
    const QString destination = run("lpstat", {"-d"});
    QVERIFY2(destination.contains("no system default destination"), qPrintable(destination));
    fixture.form->Print1->trigger();
    fixture.form->PrintSetup1->trigger();
    QCOMPARE(fixture.modal->errors(), (QStringList{"There is no default printer currently selected.",
                                           "There is no default printer currently selected."}));
    QCOMPARE(fixture.modal->printShown, 0);
    QCOMPARE(fixture.modal->printerSetupShown, 0);
}

void tst_PrintCups::printsOnThePdfQueueAsTheLayoutSays()
{
    QVERIFY(addPdfQueue());
    // Digits only: letter pairs such as "fl" come back from the PDF as one
    // ligature glyph.
    const QString token = QString::number(QRandomGenerator::global()->generate());
    const QString opened = QStringLiteral("/%1/notes && more.txt").arg(token);
    fixture.form->OpenDialog.fileName = opened;
    Memo *memo = fixture.form->Memo;
    memo->setFontName(QStringLiteral("Liberation Mono"));
    memo->setFontSize(10);
    memo->setWordWrap(false);

    // The layout for this queue's page, to fill two pages and a bit of a third.
    platform::Printer &printer = platform::printer();
    fixture.modal->printAnswers.append([&printer](QPrinter &device) {
        return &device == &printer.selected(); // the dialog edits the selected printer
    });
    const int W = printer.pageWidth();
    const int H = printer.pageHeight();
    const int R = printer.resolution();
    const core::PageLayout layout = core::pageLayout(10, R, W, H);
    qInfo("PDF queue: %d x %d device pixels at %d dpi; pitch %d, page limit %d", W, H, R, layout.pitch,
          layout.pageLimit);
    const int lines = layout.rowsOnFirstPage() + layout.rowsOnLaterPages() + 5;
    QByteArray text;
    for (int j = 0; j < lines; ++j)
        text += QStringLiteral("row %1 of the text\r\n").arg(j, 4, 10, QChar(u'0')).toUtf8();
    FormFixture::load(*memo, text);

    const QString title = QStringLiteral("Ombri\"s notepad - ") + opened;
    const QDir out(pdfDirectory());
    const QString pattern = QStringLiteral("Ombri_s_notepad_-__%1*.pdf").arg(token);
    fixture.form->Print1->trigger();
    QCOMPARE(fixture.modal->errors(), QStringList());
    QCOMPARE(fixture.modal->printShown, 1);

    // The document is complete once the queue is empty. Each look asks the
    // scheduler, so the wait counts real time rather than looks.
    QDeadlineTimer deadline(60000);
    QString queue;
    while (!(queue = run("lpstat", {"-l", "-o"}).trimmed()).isEmpty() && !queue.contains("failed")
           && !deadline.hasExpired())
        QTest::qWait(200);
    QVERIFY2(queue.isEmpty(), qPrintable(queue));
    const QStringList found = out.entryList({pattern});
    QCOMPARE(found.size(), 1);
    const QString pdf = out.filePath(found.first());
    m_pdf = pdf;
    // The document name is the title's first 31 characters: the name's start only.
    QString docName = title.left(31);
    docName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    QVERIFY2(found.first().startsWith(docName + QStringLiteral("-job_")), qPrintable(found.first()));

    const QString info = run("pdfinfo", {pdf});
    qInfo("pdfinfo: %s", qPrintable(info.simplified()));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+\\(?%1\\)?\\n")
                                                  .arg(QRegularExpression::escape(title.left(31))))),
             qPrintable(info));
    const QList<int> rows = layout.rowsPerPage(lines);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));

    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split(u'\f');
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QCOMPARE(pages.size(), 3);
    int next = 0;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList content;
        for (const QString &l : pages.at(p).split(u'\n')) {
            if (!l.trimmed().isEmpty())
                content.append(l.simplified());
        }
        if (p == 0) // the header, "&&" printed as one "&"
            QCOMPARE(content.takeFirst(), QStringLiteral("/%1/notes & more.txt").arg(token));
        QCOMPARE(content.takeLast(), QStringLiteral("Page %1").arg(p + 1));
        QCOMPARE(content.size(), rows.at(p));
        for (const QString &row : content)
            QCOMPARE(row, QStringLiteral("row %1 of the text").arg(next++, 4, 10, QChar(u'0')));
    }
    QCOMPARE(next, lines);
}

void tst_PrintCups::aStoppedQueueTakesTheJobWithoutAnError()
{
    // The printing system's own troubles are its to report: the job waits in
    // the stopped queue and the program carries on.
    QCOMPARE(run("cupsdisable", {"PDF"}), QString());
    fixture.load("a line\r\n");
    fixture.modal->printAnswers.append([](QPrinter &) { return true; });
    fixture.form->Print1->trigger();
    QCOMPARE(fixture.modal->errors(), QStringList());
    QVERIFY(!run("lpstat", {"-o", "PDF"}).trimmed().isEmpty()); // held, not lost
    run("cancel", {"-a", "PDF"});
    QCOMPARE(run("cupsenable", {"PDF"}), QString());
}

void tst_PrintCups::aQueueRemovedSinceItWasChosenIsNotValid()
{
    // The printer object of the run still holds the queue chosen above.
    QCOMPARE(run("lpadmin", {"-x", "PDF"}), QString());
    fixture.modal->printAnswers.append([](QPrinter &) { return true; });
    fixture.form->Print1->trigger();
    QCOMPARE(fixture.modal->errors(), QStringList{"Printer selected is not valid."});
}

QTEST_MAIN(tst_PrintCups)
#include "tst_printcups.moc"
