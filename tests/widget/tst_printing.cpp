#include "edit.h"
#include "core/color.h"
#include "core/filenames.h"
#include "core/pagelayout.h"
#include "platform/memo.h"
#include "platform/speedbutton.h"
#include "recordingprinter.h"
#include "formfixture.h"
#include "memotesting.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using platform::Memo;
using platform::MemoTesting;
using Item = RecordingCanvas::Item;

namespace {

QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int j = 0; j < count; ++j)
        text += "line " + QByteArray::number(j) + "\r\n";
    return text;
}

// Accepts a dialog and leaves the printer's settings as they are.
const auto confirm = [](QPrinter &) { return true; };

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its table, so every
// case starts with a new printer, with no jobs recorded, and a freshly set up form.
class tst_Printing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printsHeaderRowsAndFootersWhereTheLayoutSays();
    void headerShowsANameThatIsNotUtf8AsFarAsItCan();
    void aPrintDrawsEveryPageWhereThePageLayoutSays_data();
    void aPrintDrawsEveryPageWhereThePageLayoutSays();
    void bandTextsUseTheDeviceFontUntilARowIsDrawnOnThePage_data();
    void bandTextsUseTheDeviceFontUntilARowIsDrawnOnThePage();
    void failuresEndTheCommandBeforeAnyJob_data();
    void failuresEndTheCommandBeforeAnyJob();
    void rowsAreDecodedByTheTextsEncodingAndCut_data();
    void rowsAreDecodedByTheTextsEncodingAndCut();
    void aJobPrintsTheTextAsItStoodAndRefusesASecondJob();
    void printerSetupShowsItsDialogOnTheSelectedPrinter();

    void linesAreTheTextsOwnLinesWithoutWordWrap_data();
    void linesAreTheTextsOwnLinesWithoutWordWrap();
    void wrappedLinesAreTheRowsTheEditorShows();

private:
    FormFixture fixture;
    std::unique_ptr<RecordingPrinter> printer;
};

void tst_Printing::init()
{
    // 5100 by 6600 dots at 600 dpi is a page of 8.5 by 11 inches. The printer is made before the
    // form is set up and dropped after it is torn down, so it is there for as long as the form is
    // in use.
    printer = std::make_unique<RecordingPrinter>(5100, 6600, 600);
    fixture.setUp();
    // The font and the navy colour differ from the printer's own font and black, which lets the
    // tests tell which of the two a text was drawn with. The expected pitch of 116 depends on the
    // size of 10 set here.
    fixture.form->Memo->setFontName(QStringLiteral("Liberation Mono"));
    fixture.form->Memo->setFontSize(10);
    fixture.form->Memo->setTextColor(core::clNavy);
    fixture.form->Memo->setWordWrap(false);
}

void tst_Printing::cleanup()
{
    fixture.tearDown();
    printer.reset();
}

void tst_Printing::headerShowsANameThatIsNotUtf8AsFarAsItCan()
{
    // The byte E9 would open a longer UTF-8 sequence, but a full stop follows it, so it can't be
    // decoded and shows as U+FFFD in both the title and the header.
    fixture.form->OpenDialog.fileName = core::decodeFileName("/tmp/caf\xe9.txt");
    fixture.load(numberedLines(1));
    fixture.modal->printAnswers.append(confirm);

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->errors(), QStringList());
    const QString shown = QStringLiteral("/tmp/caf\ufffd.txt");
    QCOMPARE(printer->title, QStringLiteral("Ombri\"s notepad - ") + shown);
    QCOMPARE(printer->recorder.pages.at(0).first().text, shown);
}

// Pins the layout to literal numbers, where aPrintDrawsEveryPageWhereThePageLayoutSays() takes its
// expectations from core::PageLayout. The 48 lines are one more than page 1 holds, so the job
// needs a second page.
void tst_Printing::printsHeaderRowsAndFootersWhereTheLayoutSays()
{
    const QString name = QStringLiteral("/home/user/letters & notes/a very long name.txt");
    fixture.form->OpenDialog.fileName = name;
    fixture.load(numberedLines(48));
    fixture.modal->printAnswers.append(confirm);

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->errors(), QStringList());
    QCOMPARE(fixture.modal->printShown, 1);
    const RecordingCanvas &job = printer->recorder;
    QCOMPARE(job.jobsFinished, 1);
    const QString title = QStringLiteral("Ombri\"s notepad - ") + name;
    QCOMPARE(printer->title, title);
    // The document name is cut to 31 characters. The text before the file name takes 18 of them,
    // which leaves 13 for the name: "/home/user/le".
    QCOMPARE(job.docName, title.left(31));
    QCOMPARE(job.pages.size(), 2);

    // 10 points at 600 dpi: pitch 116, page limit 52.
    const QColor navy(0, 0, 128);
    const QList<Item> page1 = job.pages.at(0);
    const Item header = page1.first();
    QCOMPARE(header.kind, RecordingCanvas::Band);
    // The corners of a QRect are inclusive, so 116 to 231 is exactly one pitch high.
    QCOMPARE(header.rect, QRect(QPoint(20, 116), QPoint(5099, 231)));
    QCOMPARE(header.text, name);
    QCOMPARE(header.family, RecordingCanvas::deviceFont().family());
    // The header is drawn before any row, so it still has the device font and black; the footers
    // below follow rows and have the memo's font and colour.
    QCOMPARE(header.color, QColor(Qt::black));

    const QList<Item> rows1 = job.items(0, RecordingCanvas::Row);
    QCOMPARE(rows1.size(), 47);
    for (int j = 0; j < rows1.size(); ++j) {
        // Page 1 starts at row 5, below the header, and runs to row 51, just short of the limit of
        // 52: 47 rows. Later pages start at row 4 and so hold 48.
        QCOMPARE(rows1[j].rect.topLeft(), QPoint(0, (5 + j) * 116));
        QCOMPARE(rows1[j].text, QStringLiteral("line %1").arg(j));
        QCOMPARE(rows1[j].family, QStringLiteral("Liberation Mono"));
        QCOMPARE(rows1[j].points, 10);
        QCOMPARE(rows1[j].color, navy);
    }
    const QList<Item> rows2 = job.items(1, RecordingCanvas::Row);
    QCOMPARE(rows2.size(), 1);
    QCOMPARE(rows2[0].rect.topLeft(), QPoint(0, 4 * 116));
    QCOMPARE(rows2[0].text, QStringLiteral("line 47"));

    for (int p = 0; p < 2; ++p) {
        const QList<Item> bands = job.items(p, RecordingCanvas::Band);
        const Item footer = bands.last();
        QCOMPARE(footer.text, QStringLiteral("Page %1").arg(p + 1));
        // The footer starts two pitches above the page's end, 6600 - 2 * 116 = 6368, and its rule
        // lies two dots higher.
        QCOMPARE(footer.rect, QRect(QPoint(20, 6368), QPoint(5099, 6483)));
        QCOMPARE(footer.family, QStringLiteral("Liberation Mono"));
        QCOMPARE(footer.color, navy);
        const QList<Item> rules = job.items(p, RecordingCanvas::Line);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].rect.topLeft(), QPoint(0, 6366));
        QCOMPARE(rules[0].rect.bottomRight(), QPoint(5100, 6366));
        // The footer comes last: text, then its rule.
        QCOMPARE(job.pages.at(p).last().kind, RecordingCanvas::Line);
    }
    QCOMPARE(job.items(1, RecordingCanvas::Band).size(), 1); // no header after page 1
}

// The heights fit a limit b of the whole pitches on the page minus 4: 6600 gives 56 - 4 = 52, 3300
// gives 28 - 4 = 24, and 9 * 116 gives 5. Page 1 then holds b - 5 rows and later pages b - 4. So
// 95 lines fill two pages exactly (47 + 48), and 86 lines at 3300 take five pages: 19, 20, 20, 20
// and 7.
void tst_Printing::aPrintDrawsEveryPageWhereThePageLayoutSays_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");

    // 10 pt at 600 dpi: pitch 116; at height 6600, 47 rows on page 1, 48 later.
    QTest::newRow("empty text: one page") << 6600 << 0;
    QTest::newRow("a single line break: one empty row") << 6600 << 1;
    QTest::newRow("exactly b - 5 lines: page 1 only") << 6600 << 47;
    QTest::newRow("48 lines: one row on page 2") << 6600 << 48;
    QTest::newRow("100 lines: three pages") << 6600 << 100;
    QTest::newRow("page 2 exactly full: no empty page") << 6600 << 95;
    QTest::newRow("b = 5: header alone, then a row a page") << 9 * 116 << 3;
    QTest::newRow("b = 5, empty text") << 9 * 116 << 0;
    QTest::newRow("half a page high: 19 rows, then 20") << 3300 << 86;
}

void tst_Printing::aPrintDrawsEveryPageWhereThePageLayoutSays()
{
    QFETCH(int, height);
    QFETCH(int, lines);
    printer->height = height;
    fixture.load(numberedLines(lines));
    fixture.modal->printAnswers.append(confirm);

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->errors(), QStringList());
    // The 10 repeats the font size set in init(); the two must change together.
    const core::PageLayout layout = core::pageLayout(10, printer->dpi, printer->width, height);
    const RecordingCanvas &job = printer->recorder;
    const QList<int> rowsPerPage = layout.rowsPerPage(lines);
    QCOMPARE(job.pages.size(), rowsPerPage.size());
    // Counts on across pages, so a row lost or printed twice at a page break shows up as a wrong
    // text, and the check at the end catches lines missing from the last page.
    int line = 0;
    for (int p = 0; p < job.pages.size(); ++p) {
        const QList<Item> bands = job.items(p, RecordingCanvas::Band);
        // Page 1 has a header and a footer, later pages a footer alone.
        QCOMPARE(bands.size(), p == 0 ? 2 : 1);
        if (p == 0)
            QCOMPARE(bands.first().rect, layout.headerBand());
        QCOMPARE(bands.last().rect, layout.footerBand());
        const QList<Item> rules = job.items(p, RecordingCanvas::Line);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules[0].rect, QRect(QPoint(0, layout.ruleY()), QPoint(layout.width, layout.ruleY())));

        const QList<Item> rows = job.items(p, RecordingCanvas::Row);
        QCOMPARE(rows.size(), rowsPerPage.at(p));
        const int firstRow = p == 0 ? core::PageLayout::firstRowOfFirstPage : core::PageLayout::firstRowOfLaterPages;
        for (int r = 0; r < rows.size(); ++r, ++line) {
            QCOMPARE(rows[r].rect.topLeft(), QPoint(0, layout.rowTop(firstRow + r)));
            QCOMPARE(rows[r].text, QStringLiteral("line %1").arg(line));
        }
    }
    QCOMPARE(line, lines);
}

void tst_Printing::bandTextsUseTheDeviceFontUntilARowIsDrawnOnThePage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<bool>>("footerInJobFont"); // page by page

    QTest::newRow("empty text: one page, no rows") << QByteArray() << 6600 << QList<bool>{false};
    QTest::newRow("a single line break: one empty row") << QByteArray("\r\n") << 6600 << QList<bool>{true};
    // Page 1 has no room for a row, so its footer keeps the device font. Each of the two lines
    // then gets a page of its own, with a footer in the memo's font.
    QTest::newRow("b = 5: page 1 holds the header alone")
        << numberedLines(2) << 9 * 116 << QList<bool>{false, true, true};
}

void tst_Printing::bandTextsUseTheDeviceFontUntilARowIsDrawnOnThePage()
{
    QFETCH(QByteArray, text);
    QFETCH(int, height);
    QFETCH(QList<bool>, footerInJobFont);
    printer->height = height;
    fixture.load(text);
    fixture.modal->printAnswers.append(confirm);

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->errors(), QStringList());
    const RecordingCanvas &job = printer->recorder;
    QCOMPARE(job.pages.size(), footerInJobFont.size());
    QCOMPARE(job.items(0, RecordingCanvas::Band).first().family, RecordingCanvas::deviceFont().family());
    for (int p = 0; p < job.pages.size(); ++p) {
        const Item footer = job.items(p, RecordingCanvas::Band).last();
        QCOMPARE(footer.text, QStringLiteral("Page %1").arg(p + 1));
        const bool jobFont = footerInJobFont.at(p);
        QCOMPARE(footer.family, jobFont ? QStringLiteral("Liberation Mono") : RecordingCanvas::deviceFont().family());
        QCOMPARE(footer.color, jobFont ? QColor(0, 0, 128) : QColor(Qt::black));
        // The expected count is 0 on the first page of the low paper and for the empty text, and
        // otherwise 1, as each text in the table puts at most one row on a page.
        QCOMPARE(job.items(p, RecordingCanvas::Row).size(), p == 0 && height == 9 * 116 ? 0 : (text.isEmpty() ? 0 : 1));
    }
}

void tst_Printing::failuresEndTheCommandBeforeAnyJob_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("dialog cancelled") << 10 << 6600 << true << false << QStringList();
    QTest::newRow("font size 0") << 0 << 6600 << true << true << QStringList{"Division by zero."};
    QTest::newRow("printer not valid") << 10 << 6600 << false << true << QStringList{"Printer selected is not valid."};
    // A height of 1043 holds only eight whole pitches, which leaves a limit of 4. That is one less
    // than the lowest page that still prints, so even later pages would have no row.
    QTest::newRow("page too small for one row")
        << 10 << 9 * 116 - 1 << true << true
        << QStringList{"The page is too small for a 10-point font: "
                       "no row of text fits between the header and the footer."};
}

// Starts the command from the speed button instead of the menu action. The dialog is shown once in
// every case, even with a font size of 0 or an invalid printer, so these errors are raised after
// it is confirmed; a cancelled dialog ends the command without an error.
void tst_Printing::failuresEndTheCommandBeforeAnyJob()
{
    QFETCH(int, fontSize);
    QFETCH(bool, confirmed);
    QFETCH(bool, valid);
    QFETCH(int, height);
    fixture.form->Memo->setFontSize(fontSize);
    printer->height = height;
    printer->valid = valid;
    fixture.load(numberedLines(3));
    fixture.modal->printAnswers.append([confirmed](QPrinter &) { return confirmed; });

    fixture.form->SpeedButton2->click();

    QCOMPARE(fixture.modal->printShown, 1);
    QTEST(fixture.modal->errors(), "errors");
    QCOMPARE(printer->recorder.jobsStarted, 0);
    QVERIFY(!printer->printing());
}

void tst_Printing::rowsAreDecodedByTheTextsEncodingAndCut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QStringList>("rows");

    // In 8-bit text each byte becomes the Latin-1 character of the same value, and the tab stays
    // in the row as it is.
    QTest::newRow("8-bit text") << QByteArray("caf\xe9\r\n\xa9 a\tb") << false
                                << QStringList{QString::fromLatin1("caf\xe9"), QString::fromLatin1("\xa9 a\tb")};
    QTest::newRow("UTF-8 text") << QByteArray("\xc5\xbe\xc4\x87\r\n") << true
                                << QStringList{QString::fromUtf8("\xc5\xbe\xc4\x87")};
    // The 904 characters past the cut are dropped and not carried over to a row of their own: the
    // next row is already the next line.
    QTest::newRow("a line longer than 4096 characters")
        << QByteArray(5000, 'w') + "\r\nnext" << true << QStringList{QString(4096, u'w'), QStringLiteral("next")};
}

void tst_Printing::rowsAreDecodedByTheTextsEncodingAndCut()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, utf8);
    fixture.load(text, utf8 ? Memo::Encoding::Utf8 : Memo::Encoding::EightBit);
    fixture.modal->printAnswers.append(confirm);

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->errors(), QStringList());
    QTEST(printer->recorder.rowTexts(), "rows");
}

// Triggers both printing commands and replaces the text while a job is running. The first job must
// still print all its 200 lines, on pages of 47, 48, 48, 48 and 9 rows.
void tst_Printing::aJobPrintsTheTextAsItStoodAndRefusesASecondJob()
{
    fixture.load(numberedLines(200)); // five pages
    // Two answers are needed because the second print command also shows its dialog, and is
    // refused only once that is confirmed. Printer setup likewise shows its dialog before its
    // error.
    fixture.modal->printAnswers = {confirm, confirm};
    fixture.modal->printerSetupAnswers = {confirm};
    // Runs at the job's first page change, while the job waits for the program's events.
    QTimer::singleShot(0, fixture.form.get(), [this] {
        // A failed check in here leaves only this lambda, and the outer function carries on with
        // its own checks.
        QVERIFY(printer->printing());
        fixture.form->Print1->trigger();
        fixture.form->PrintSetup1->trigger();
        fixture.load("changed\r\n");
    });

    fixture.form->Print1->trigger();

    QCOMPARE(fixture.modal->printShown, 2);
    QCOMPARE(fixture.modal->printerSetupShown, 1);
    QCOMPARE(fixture.modal->errors(), (QStringList{"Printing in progress.", "Printing in progress."}));
    const RecordingCanvas &job = printer->recorder;
    QCOMPARE(job.jobsStarted, 1);
    QCOMPARE(job.jobsFinished, 1);
    QCOMPARE(job.pages.size(), 5);
    QStringList expected;
    for (int j = 0; j < 200; ++j)
        expected.append(QStringLiteral("line %1").arg(j));
    QCOMPARE(job.rowTexts(), expected);
    QVERIFY(!printer->printing());
}

void tst_Printing::printerSetupShowsItsDialogOnTheSelectedPrinter()
{
    // Stays null if the dialog is never asked, which fails the comparison at the end.
    QPrinter *shown = nullptr;
    fixture.modal->printerSetupAnswers.append([&shown](QPrinter &p) {
        shown = &p;
        return true;
    });
    fixture.form->PrintSetup1->trigger();
    QCOMPARE(fixture.modal->errors(), QStringList());
    QCOMPARE(shown, &printer->device);
}

// A break ends a line and doesn't open a new one, so text after the last break counts only if
// there is some. "a\r\n\r\n" therefore gives "a" and one empty line, not two.
void tst_Printing::linesAreTheTextsOwnLinesWithoutWordWrap_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("empty text: no lines") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("a single line break: one empty line") << QByteArray("\r\n") << QList<QByteArray>{""};
    QTest::newRow("no line for the break at the end") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("empty lines inside and a last line without break")
        << QByteArray("a\r\n\r\n\r\nb") << QList<QByteArray>{"a", "", "", "b"};
    QTest::newRow("two breaks at the end: one empty line")
        << QByteArray("a\r\n\r\n") << QList<QByteArray>{"a", ""};
    QTest::newRow("a long line stays one line")
        << QByteArray(3000, 'x') + " y" << QList<QByteArray>{QByteArray(3000, 'x') + " y"};
}

// The memo offers its rows one at a time through rowCount() and row(), and all together through
// rows(). Both must give the same lines, without their breaks.
void tst_Printing::linesAreTheTextsOwnLinesWithoutWordWrap()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);
    fixture.load(text);
    Memo *memo = fixture.form->Memo;
    QCOMPARE(memo->rowCount(), lines.size());
    const core::TextRows rows = memo->rows();
    QCOMPARE(rows.count(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(memo->row(i), lines.at(i));
        QCOMPARE(rows.line(i).toByteArray(), lines.at(i));
    }
}

// With word wrap on, the rows depend on the window's width, so the expected ones are read back
// from the painted editor at two widths and compared with what the memo reports.
void tst_Printing::wrappedLinesAreTheRowsTheEditorShows()
{
    Memo *memo = fixture.form->Memo;
    memo->setFontName(QStringLiteral("Liberation Sans"));
    memo->setWordWrap(true);
    fixture.form->resize(420, 600);
    fixture.form->show();
    // The rows are found by position on the screen, so the window must really be shown before
    // anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(fixture.form.get()));
    QByteArray paragraph;
    // The multiplication gives numbers of one to three digits that look random but are the same in
    // each run: word0, word919, word838. Words of uneven width make the wrap points fall
    // irregularly.
    for (int w = 0; w < 60; ++w)
        paragraph += "word" + QByteArray::number(w * 7919 % 1000) + (w % 5 ? " " : ", and ");
    const QByteArray text = "title\r\n" + paragraph + "\r\n\r\nend\r\n";
    FormFixture::load(*memo, text);

    // The editor's own rows: where each row on the screen starts, read back from the screen.
    auto shownRows = [memo] {
        // Repaints at once, so that the positions read below belong to the width just set and not
        // to the one before.
        MemoTesting(memo).viewport()->repaint();
        const long height = MemoTesting(memo).rowHeight();
        const int count = MemoTesting(memo).rowsOnScreen();
        QList<QByteArray> rows;
        long previous = -1;
        for (int r = 0; r < count; ++r) {
            // Aims at the middle of the row's height, at the far left for its start and far beyond
            // the right edge for its end.
            const long start = long(MemoTesting(memo).positionAt(QPoint(0, int(r * height + height / 2))));
            const long end = long(MemoTesting(memo).positionAt(QPoint(10000, int(r * height + height / 2))));
            // Each further row starts later in the text than the one above, so a start that
            // doesn't advance means the points have passed the end of the text. The initial -1
            // lets the first row, at position 0, through.
            if (start <= previous)
                break; // below the last row
            previous = start;
            rows.append(memo->bytes().sliced(start, end - start).toByteArray());
        }
        return rows;
    };

    for (int width : {420, 260}) {
        // Only rows on the screen are read back, so the window has to stay high enough for the
        // whole text at the narrower width too.
        fixture.form->resize(width, 600);
        QList<QByteArray> shown = shownRows();
        // Here the editor and the memo differ on purpose: the editor shows an empty row after the
        // final break, while rowCount() leaves it out.
        QCOMPARE(shown.takeLast(), QByteArray()); // the empty line after the final break
        // The title, the empty line and "end" take three rows, so more than six means that the
        // paragraph fills at least four.
        QVERIFY2(shown.size() > 6, "the paragraph wraps");
        QCOMPARE(memo->rowCount(), shown.size());
        const core::TextRows rows = memo->rows();
        QCOMPARE(rows.count(), shown.size());
        QByteArray joined;
        for (int i = 0; i < shown.size(); ++i) {
            // The editor's row ends where the next begins: the blank at the wrap point stays with its row.
            QCOMPARE(memo->row(i).trimmed(), shown.at(i).trimmed());
            QCOMPARE(rows.line(i).toByteArray(), memo->row(i));
            // Skips the title in front and the empty line and "end" behind, which leaves the
            // paragraph's rows. Joined, they must give it back byte for byte, so no blank may be
            // lost or doubled at a wrap point, which the trimmed comparison above would miss.
            if (i > 0 && i < shown.size() - 2)
                joined += memo->row(i);
        }
        QCOMPARE(joined, paragraph);
    }
}

QTEST_MAIN(tst_Printing)
#include "tst_printing.moc"
