// Big texts in the editor: lines wrapped only as they are shown still give
// exactly the rows of a text wrapped at once, a jump to the end shows the
// caret, a line of megabytes stays whole and editable, and the widths the
// editor measures are the widths Qt draws the text at.

#include "formfixture.h"
#include "memotesting.h"
#include "platform/memo.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <memory>

using platform::Memo;
using platform::MemoTesting;

namespace {

QByteArray wordyText(int lines, quint32 first)
{
    static const char *words[] = {"a", "wrap", "notepad", "of", "Zygote", "AVAWA", "\t", "x", "longerwordhere"};
    QByteArray text;
    quint32 state = first;
    for (int l = 0; l < lines; ++l) {
        state = state * 1103515245 + 12345;
        const int count = int((state >> 16) % 60);
        for (int w = 0; w < count; ++w) {
            state = state * 1103515245 + 12345;
            text += words[(state >> 16) % 9];
            text += ' ';
        }
        text += "\r\n";
    }
    return text;
}

void key(Memo &memo, int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, mods, text);
    QKeyEvent release(QEvent::KeyRelease, code, mods, text);
    QApplication::sendEvent(&memo, &press);
    QApplication::sendEvent(&memo, &release);
}

bool caretShown(Memo &memo)
{
    const MemoTesting view(memo);
    return view.viewport()->rect().contains(view.pointOf(view.caretPosition()));
}

void show(Memo &memo)
{
    memo.resize(420, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
}

} // namespace

class tst_BigText : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_limits = std::make_unique<SavedMemoLimits>(); }
    void cleanup()
    {
        m_limits.reset();
        FormFixture::verifyNoWindowLeft();
    }
    void rowsWrappedAsShownAreTheRowsOfAWholeWrap();
    void longLineIsWholeAndEditable_data();
    void longLineIsWholeAndEditable();
    void measuredWidthsAreTheDrawnWidths_data();
    void measuredWidthsAreTheDrawnWidths();
    void heldTextIsTheTwoHalvesAroundTheGapAndCannotChange();
    void nothingIsPaintedWhileATextLoads();
    void rowsKeepTheTextAsItStoodWhateverHappensAfter_data();
    void rowsKeepTheTextAsItStoodWhateverHappensAfter();
    void lineIndexFollowsEveryBreakHoweverTheTextArrives_data();
    void lineIndexFollowsEveryBreakHoweverTheTextArrives();
    void bigPasteIsWrappedAsShownAndUndoneInOneStep();

private:
    const qsizetype m_limit = Memo::backgroundWrapLimit();
    std::unique_ptr<SavedMemoLimits> m_limits;
};

void tst_BigText::rowsWrappedAsShownAreTheRowsOfAWholeWrap()
{
    const QByteArray original = wordyText(3000, 7);
    Memo::setBackgroundWrapLimit(0); // every line waits until it is shown
    Memo lazy;
    show(lazy);
    FormFixture::load(lazy, original);
    lazy.setWordWrap(true);
    lazy.setFocus();

    // Jumps and edits far apart, each wrapping only around itself.
    key(lazy, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(caretShown(lazy));
    key(lazy, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    MemoTesting(lazy).moveCaretToLine(1500);
    QVERIFY(caretShown(lazy));
    key(lazy, Qt::Key_Return);
    key(lazy, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(caretShown(lazy));
    key(lazy, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    key(lazy, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(caretShown(lazy));
    const QByteArray edited = lazy.bytes().toByteArray();
    QCOMPARE(edited.size(), original.size() + 4);

    Memo::setBackgroundWrapLimit(m_limit);
    Memo whole;
    show(whole);
    FormFixture::load(whole, edited);
    whole.setWordWrap(true);

    const core::TextRows expected = whole.rows();
    const core::TextRows got = lazy.rows();
    QVERIFY(expected.count() > 3001); // the text really wraps
    QCOMPARE(got.count(), expected.count());
    for (int r = 0; r < expected.count(); ++r)
        QCOMPARE(got.line(r), expected.line(r));
    QCOMPARE(lazy.rowCount(), whole.rowCount());
}

void tst_BigText::longLineIsWholeAndEditable_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("wrap on") << true;
    QTest::newRow("wrap off") << false;
}

void tst_BigText::longLineIsWholeAndEditable()
{
    QFETCH(bool, wrap);
    QByteArray line;
    while (line.size() < 3 * 1024 * 1024)
        line += "words in one line without a break, ";
    Memo memo;
    show(memo);
    FormFixture::load(memo, line);
    memo.setWordWrap(wrap);
    memo.setFocus();
    QCOMPARE(memo.bytes(), line);

    key(memo, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(caretShown(memo));
    key(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    key(memo, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(caretShown(memo));
    key(memo, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    MemoTesting(memo).viewport()->repaint();
    QCOMPARE(memo.bytes(), "y" + line + "x");
    QVERIFY(memo.modified());
}

void tst_BigText::measuredWidthsAreTheDrawnWidths_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("kerning pairs") << QStringLiteral("AVAWA To. Ty WAVE LT 'A' fi ffl");
    QTest::newRow("narrow and wide") << QStringLiteral("iiil|1 MMMWW @@ ~~");
    QTest::newRow("beyond ASCII") << QStringLiteral("caf\u00e9 AV\u00c5 na\u00efve AVA");
}

void tst_BigText::measuredWidthsAreTheDrawnWidths()
{
    QFETCH(QString, text);
    Memo memo;
    show(memo);
    FormFixture::load(memo, text.toUtf8());
    memo.setWordWrap(false);
    MemoTesting(memo).viewport()->repaint();

    // The editor draws each run with its font as Qt lays it out: each
    // character's position must be where that layout puts it.
    // It draws with kerning and optional shaping off.
    QFont font = memo.displayFont();
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font, MemoTesting(memo).viewport());
    const long x0 = MemoTesting(memo).pointOf(0).x();
    long pos = 0;
    for (int i = 1; i <= text.size(); ++i) {
        pos = long(MemoTesting(memo).positionAfter(pos));
        const long x = MemoTesting(memo).pointOf(pos).x() - x0;
        QVERIFY2(std::abs(x - metrics.horizontalAdvance(text.left(i))) < 1.0,
                 qPrintable(QStringLiteral("at %1: %2 vs %3").arg(i).arg(x).arg(metrics.horizontalAdvance(text.left(i)))));
    }
}

void tst_BigText::nothingIsPaintedWhileATextLoads()
{
    // A load's progress box lets the window repaint, and each piece loaded
    // drops the widget's layouts: a first line of 64 MiB, measured again for
    // every repaint, made a 1 GiB load take two minutes.
    Memo memo;
    show(memo);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    MemoTesting(memo).viewport()->installEventFilter(&counter);
    memo.beginLoad(2 * 1024 * 1024);
    memo.appendLoad(QByteArray(1024 * 1024, 'y'));
    MemoTesting(memo).viewport()->update();
    QTest::qWait(50);
    memo.appendLoad(QByteArray(1024 * 1024, 'z'));
    MemoTesting(memo).viewport()->update();
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    memo.endLoad(Memo::Encoding::Utf8);
    QTRY_VERIFY(counter.paints > 0);
    QCOMPARE(memo.byteLength(), 2 * 1024 * 1024);
}

void tst_BigText::heldTextIsTheTwoHalvesAroundTheGapAndCannotChange()
{
    const QByteArray original = wordyText(2000, 3);
    Memo memo;
    FormFixture::load(memo, original);
    // An edit in the middle leaves the widget's gap there.
    const qsizetype middle = original.size() / 2;
    memo.replaceRange(middle, middle, QStringLiteral("EDIT"));
    const QByteArray expected = original.left(middle) + "EDIT" + original.mid(middle);
    {
        const std::unique_ptr<core::ByteSource> held = memo.heldText();
        QCOMPARE(held->size(), expected.size());
        QByteArray gathered;
        int pieces = 0;
        while (gathered.size() < held->size()) {
            const QByteArrayView piece = held->piece(gathered.size(), held->size());
            QVERIFY(!piece.isEmpty());
            gathered += piece;
            ++pieces;
        }
        QCOMPARE(pieces, 2);
        QVERIFY(gathered == expected);
        // The bytes already handed out stay where they are and as they are.
        const QByteArrayView first = held->piece(0, 16);
        memo.replaceRange(0, 10, QStringLiteral("changed"));
        key(memo, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QVERIFY(memo.bytes() == expected);
        QVERIFY(first == expected.left(16));
    }
    memo.replaceRange(0, 0, QStringLiteral("x"));
    QCOMPARE(memo.byteLength(), expected.size() + 1);
}

void tst_BigText::rowsKeepTheTextAsItStoodWhateverHappensAfter_data()
{
    QTest::addColumn<int>("after");
    QTest::newRow("an edit") << 0;
    QTest::newRow("an undo") << 1;
    QTest::newRow("a new text loaded") << 2;
    QTest::newRow("the editor gone") << 3;
}

void tst_BigText::rowsKeepTheTextAsItStoodWhateverHappensAfter()
{
    QFETCH(int, after);
    const QByteArray original = wordyText(300, 5);
    auto memo = std::make_unique<Memo>();
    memo->setWordWrap(false);
    FormFixture::load(*memo, original);
    memo->replaceRange(0, 0, QStringLiteral("first "));
    const QByteArray shown = "first " + original;
    const core::TextRows rows = memo->rows();
    const core::TextRows again = memo->rows(); // a second holder shares the bytes
    switch (after) {
    case 0:
        memo->replaceRange(0, shown.size() / 2, QStringLiteral("gone"));
        break;
    case 1:
        memo->undo();
        break;
    case 2:
        FormFixture::load(*memo, "other");
        break;
    default:
        memo.reset();
    }
    const QList<QByteArray> lines = shown.split('\n');
    QCOMPARE(rows.count(), lines.size() - 1); // no row after the final break
    for (int j = 0; j < rows.count(); ++j) {
        QVERIFY(rows.line(j) == lines[j].chopped(1));
        QVERIFY(again.line(j) == rows.line(j));
    }
}

void tst_BigText::lineIndexFollowsEveryBreakHoweverTheTextArrives_data()
{
    QTest::addColumn<qsizetype>("piece");
    // Pieces that cut the text anywhere (a CR LF too), around the sixteen
    // bytes the widget looks at at once, and past the size at which it
    // counts the breaks of a piece first.
    QTest::newRow("1") << qsizetype(1);
    QTest::newRow("15") << qsizetype(15);
    QTest::newRow("16") << qsizetype(16);
    QTest::newRow("17") << qsizetype(17);
    QTest::newRow("5000") << qsizetype(5000);
    QTest::newRow("whole") << qsizetype(1 << 20);
}

void tst_BigText::lineIndexFollowsEveryBreakHoweverTheTextArrives()
{
    QFETCH(qsizetype, piece);
    // Breaks of every kind the widget may hold, at every distance apart.
    QByteArray text;
    const char *breaks[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    for (int i = 0; i < 600; ++i)
        text += QByteArray(i % 41, char('a' + i % 26)) + breaks[i % 5] + (i % 7 ? "" : "\xc3\xa9");
    Memo memo;
    memo.beginLoad(text.size());
    for (qsizetype at = 0; at < text.size(); at += piece)
        memo.appendLoad(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
    memo.endLoad(Memo::Encoding::Utf8);
    // And once more into the middle of the text, between a CR and its LF.
    const qsizetype middle = text.indexOf("\r\n", text.size() / 2) + 1;
    MemoTesting(memo).insertRaw(middle, text);
    const QByteArray now = text.left(middle) + text + text.mid(middle);
    QCOMPARE(memo.bytes(), QByteArrayView(now));
    // A line starts after each LF and after each CR without its LF.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i] == '\n' || (now[i] == '\r' && (i + 1 == now.size() || now[i + 1] != '\n')))
            starts << i + 1;
    }
    QCOMPARE(MemoTesting(memo).lineStarts(), starts);
}


void tst_BigText::bigPasteIsWrappedAsShownAndUndoneInOneStep()
{
    // A paste bigger than the limit goes in unwrapped and is wrapped again
    // after: the rows are those of a whole wrap, the caret shows at its end.
    const QByteArray head = "head line\r\ntail";
    const QByteArray pasted = wordyText(3000, 11);
    Memo::setBackgroundWrapLimit(1024);
    Memo memo;
    show(memo);
    FormFixture::load(memo, head);
    memo.setWordWrap(true);
    memo.setFocus();
    key(memo, Qt::Key_Down);
    key(memo, Qt::Key_Home);
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    memo.paste();
    const QByteArray expected = "head line\r\n" + pasted + "tail";
    QCOMPARE(memo.bytes().toByteArray(), expected);
    QCOMPARE(MemoTesting(memo).caretPosition(), qsizetype(11 + pasted.size()));
    QVERIFY(caretShown(memo));
    QVERIFY(memo.wordWrap());

    Memo::setBackgroundWrapLimit(m_limit);
    Memo whole;
    show(whole);
    FormFixture::load(whole, expected);
    whole.setWordWrap(true);
    const core::TextRows want = whole.rows();
    const core::TextRows got = memo.rows();
    QVERIFY(want.count() > 3002);
    QCOMPARE(got.count(), want.count());
    for (int r = 0; r < want.count(); r += 97)
        QCOMPARE(got.line(r), want.line(r));

    memo.undo();
    QCOMPARE(memo.bytes().toByteArray(), head);
}

QTEST_MAIN(tst_BigText)
#include "tst_bigtext.moc"
