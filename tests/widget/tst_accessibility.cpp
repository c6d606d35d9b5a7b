// The editor's own accessible text, read directly through the toolkit's text
// interface: offsets in UTF-16 units for 8-bit and UTF-8 texts (NUL, invalid
// bytes, characters beyond U+FFFF), lines as the rows shown, events with the
// right offsets and no text in bulk, and nothing done while no assistive
// technology listens. The tool-bar group buttons read as toggle buttons, the
// error report as an alert, menu items with their keys.

#include "formfixture.h"
#include "memotesting.h"
#include "platform/errorreport.h"
#include "platform/memo.h"
#include "platform/memoaccessible.h"
#include "platform/menuaccessible.h"
#include "platform/modal.h"
#include "platform/speedbutton.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

using platform::Memo;
using platform::MemoTesting;

namespace {

// One recorded event, its values copied out so that they outlast the handler's call. The offset
// stays -1 and the strings stay empty where the event's type doesn't carry them.
struct Event
{
    QObject *object = nullptr;
    QAccessible::Event type = QAccessible::InvalidEvent;
    int offset = -1;
    QString inserted;
    QString removed;
};

// Shared by the recorder and the tests. It is emptied before each test, and again inside a test
// where the next step's events are to be counted alone.
QList<Event> events;

// Takes events either as the editor's test sink or as the toolkit's update handler. The type
// decides which subclass the event is cast to, so each cast must stay under its matching case.
void recordEvent(QAccessibleEvent *e)
{
    Event ev;
    ev.object = e->object();
    ev.type = e->type();
    switch (e->type()) {
    case QAccessible::TextInserted: {
        auto *t = static_cast<QAccessibleTextInsertEvent *>(e);
        ev.offset = t->changePosition();
        ev.inserted = t->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto *t = static_cast<QAccessibleTextRemoveEvent *>(e);
        ev.offset = t->changePosition();
        ev.removed = t->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto *t = static_cast<QAccessibleTextUpdateEvent *>(e);
        ev.offset = t->changePosition();
        ev.inserted = t->textInserted();
        ev.removed = t->textRemoved();
        break;
    }
    case QAccessible::TextCaretMoved:
        ev.offset = static_cast<QAccessibleTextCursorEvent *>(e)->cursorPosition();
        break;
    default:
        // Other types are dropped, so the exact counts in the tests are of text changes and caret
        // moves only.
        return;
    }
    events << ev;
}

// Sends one key press per UTF-16 unit, with key code 0 so that only the text says what was typed.
// The events are delivered before this returns. A character beyond U+FFFF would arrive as two
// halves, so pass only text without such characters.
void type(Memo &memo, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&memo, &press);
    }
}

/** What a screen reader reads: the accessible object of the widget that has the focus for the editor. */
QAccessibleInterface *accessibleOf(Memo &memo)
{
    return QAccessible::queryAccessibleInterface(memo.focusProxy());
}

// Null when the widget has no accessible object, so a missing one can be reported by a check in
// the test.
QAccessibleTextInterface *textOf(Memo &memo)
{
    QAccessibleInterface *iface = accessibleOf(memo);
    return iface ? iface->textInterface() : nullptr;
}

// The cast is unchecked and relies on the editor's accessible object being a MemoAccessible, which
// editorReadsThroughItsOwnAccessible proves with a dynamic_cast.
bool indexHeld(Memo &memo)
{
    return static_cast<platform::MemoAccessible *>(accessibleOf(memo))->indexed();
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editorReadsThroughItsOwnAccessible();
    void textReadsWholeInUtf16Units_data();
    void textReadsWholeInUtf16Units();
    void boundariesFollowWordsLinesAndParagraphs_data();
    void boundariesFollowWordsLinesAndParagraphs();
    void linesAreTheRowsShown();
    void eventsCarryOffsetsAndBoundedText();
    void nothingIsDoneWhileNoOneListens();
    void editsAndSelectionsGoThroughOffsets();
    void aLongRangeReadsCutShort();
    void groupButtonsReadAsToggleButtons();
    void errorReportIsAnAlert();
    void menuItemsGiveTheirKeysAsScreenReadersReadThem_data();
    void menuItemsGiveTheirKeysAsScreenReadersReadThem();
};

// The sink is set before a test makes its editor, so events are recorded from the first load on.
void tst_Accessibility::init()
{
    events.clear();
    platform::MemoAccessible::setEventSinkForTests(recordEvent);
}

// Runs after the test's local widgets are destroyed, so a window still found here has outlived its
// test.
void tst_Accessibility::cleanup()
{
    platform::MemoAccessible::setEventSinkForTests(nullptr);
    FormFixture::verifyNoWindowLeft();
}

void tst_Accessibility::editorReadsThroughItsOwnAccessible()
{
    Memo memo;
    QAccessibleInterface *iface = accessibleOf(memo);
    QVERIFY(dynamic_cast<platform::MemoAccessible *>(iface));
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->state().editable);
    QVERIFY(iface->editableTextInterface());
    // No name of its own, as the plain edit control: its role says what it is.
    memo.setAccessibleName(u"Text"_qs);
    QVERIFY(iface->text(QAccessible::Name).isEmpty());
    // The outer widget and the one with the focus have separate accessible objects. The name was
    // set on the outer one, and neither may read it out.
    QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(&memo);
    QVERIFY(frame && frame != iface);
    QVERIFY(frame->text(QAccessible::Name).isEmpty());
}

void tst_Accessibility::textReadsWholeInUtf16Units_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("eightBit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii lines") << QByteArray("one\r\ntwo\r\n") << false << u"one\r\ntwo\r\n"_qs;
    QTest::newRow("utf-8") << QByteArray("na\xC3\xAFve \xE2\x82\xAC\r\nx") << false << u"na\u00EFve \u20AC\r\nx"_qs;
    // The expected text has 8 units for 12 bytes: each of the two characters beyond U+FFFF is four
    // bytes in UTF-8 and two units here.
    QTest::newRow("beyond U+FFFF") << QByteArray("a\xF0\x9F\x98\x80" "b\r\n\xF0\x9F\x98\x80") << false
                                   << u"a\U0001F600b\r\n\U0001F600"_qs;
    // Each NUL reads as the visible sign U+2400, one unit for one byte, so it neither ends the
    // text nor shifts the offsets after it.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0\0c\r\n\0", 9) << false << u"a\u2400b\u2400\u2400c\r\n\u2400"_qs;
    // The mark stays in the text as one unit, so "h" is at offset 1.
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBFhi") << false << u"\uFEFFhi"_qs;
    // Every invalid byte becomes its own U+FFFD, also where several belong to one broken sequence:
    // the cut-off E2 82 gives two, and the surrogate ED A0 80 gives three. The 14 bytes therefore
    // read as 14 units.
    QTest::newRow("invalid bytes in utf-8")
        << QByteArray("a\xC0\x80z\xE2\x82\r\n\xED\xA0\x80\xF5\x80\xFF") << false
        << u"a\uFFFD\uFFFDz\uFFFD\uFFFD\r\n\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"_qs;
    // Each byte from 80 to FF reads as the code point of the same number, so 80 is U+0080 and not
    // the euro sign of cp1252.
    QTest::newRow("8-bit") << QByteArray("caf\xE9 \x80\x9F\xFF\0.", 10) << true << u"caf\u00E9 \u0080\u009F\u00FF\u2400."_qs;
    QTest::newRow("empty") << QByteArray() << false << QString();
}

void tst_Accessibility::textReadsWholeInUtf16Units()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, eightBit);
    QFETCH(QString, expected);
    Memo memo;
    FormFixture::load(memo, bytes, eightBit ? Memo::Encoding::EightBit : Memo::Encoding::Utf8);
    QAccessibleTextInterface *text = textOf(memo);
    QVERIFY(text);
    QCOMPARE(text->characterCount(), expected.size());
    QCOMPARE(text->text(0, -1), expected);
    // Every offset between characters is a caret place, read back as itself,
    // and every piece reads as that piece of the whole.
    for (int i = 0; i <= expected.size(); ++i) {
        // The end of the text is a caret place too, so the size is tested before the character is
        // looked at. An offset on a low surrogate lies inside a character and is skipped: offset 2
        // in "a\U0001F600b".
        if (i < expected.size() && expected.at(i).isLowSurrogate())
            continue;
        text->setCursorPosition(i);
        QCOMPARE(text->cursorPosition(), i);
        QCOMPARE(text->text(i, int(expected.size())), expected.mid(i));
        QCOMPARE(text->text(0, i), expected.left(i));
    }
}

// Each row gives the piece at an offset and its neighbours on both sides. An empty neighbour means
// either that there is none or that it is an empty paragraph.
void tst_Accessibility::boundariesFollowWordsLinesAndParagraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // Offsets in this text: "first line" starts at 0 and its CR is at 10, "second one" starts at
    // 12, the empty paragraph is at 24 and "last" runs from 26 to 29.
    const QString two = u"first line\r\nsecond one\r\n\r\nlast"_qs;
    QTest::newRow("char") << two << int(QAccessible::CharBoundary) << 1 << u"i"_qs << u"f"_qs << u"r"_qs;
    QTest::newRow("char beyond U+FFFF") << u"a\U0001F600b"_qs << int(QAccessible::CharBoundary) << 1
                                        << u"\U0001F600"_qs << u"a"_qs << u"b"_qs;
    // A word with the spaces and marks after it, as screen readers read words.
    QTest::newRow("word") << two << int(QAccessible::WordBoundary) << 13 << u"second "_qs << u"line"_qs << u"one"_qs;
    // The word before is "line" without the CR LF, although the break lies between the two words.
    QTest::newRow("word at a line's start") << two << int(QAccessible::WordBoundary) << 12 << u"second "_qs
                                            << u"line"_qs << u"one"_qs;
    QTest::newRow("word at the text's start") << u"Alpha bravo"_qs << int(QAccessible::WordBoundary) << 0
                                              << u"Alpha "_qs << QString() << u"bravo"_qs;
    // Offset 5 is the space itself, which belongs to the word before it, so "Alpha " is still the
    // word at the offset and nothing precedes it.
    QTest::newRow("word on its space") << u"Alpha bravo"_qs << int(QAccessible::WordBoundary) << 5 << u"Alpha "_qs
                                       << QString() << u"bravo"_qs;
    QTest::newRow("accented words") << u"Caf\u00e9 na\u00efve d\u00e9j\u00e0"_qs << int(QAccessible::WordBoundary)
                                    << 6 << u"na\u00efve "_qs << u"Caf\u00e9 "_qs << u"d\u00e9j\u00e0"_qs;
    QTest::newRow("word before punctuation") << u"One, two"_qs << int(QAccessible::WordBoundary) << 1 << u"One, "_qs
                                             << QString() << u"two"_qs;
    // The paragraph after is the empty one at 24, hence the empty string. The last-paragraph row
    // meets the same one from the other side.
    QTest::newRow("paragraph") << two << int(QAccessible::ParagraphBoundary) << 15 << u"second one"_qs
                               << u"first line"_qs << QString();
    // Offset 10 is the CR. It counts as part of the paragraph it ends, but the text returned
    // leaves the break out.
    QTest::newRow("paragraph on its break") << two << int(QAccessible::ParagraphBoundary) << 10 << u"first line"_qs
                                            << QString() << u"second one"_qs;
    QTest::newRow("last paragraph") << two << int(QAccessible::ParagraphBoundary) << 28 << u"last"_qs << QString()
                                    << QString();
    QTest::newRow("line without wrap") << two << int(QAccessible::LineBoundary) << 3 << u"first line"_qs << QString()
                                       << u"second one"_qs;
    QTest::newRow("sentence") << u"One two. Three four. Five"_qs << int(QAccessible::SentenceBoundary) << 11
                              << u"Three four. "_qs << u"One two. "_qs << u"Five"_qs;
    QTest::newRow("whole") << two << int(QAccessible::NoBoundary) << 5 << two << QString() << QString();
}

void tst_Accessibility::boundariesFollowWordsLinesAndParagraphs()
{
    QFETCH(QString, text);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Memo memo;
    // With wrapping off, a line is a line of the text, so the line row doesn't depend on the font
    // or the window's width.
    memo.setWordWrap(false);
    FormFixture::load(memo, text.toUtf8());
    QAccessibleTextInterface *iface = textOf(memo);
    const auto type = QAccessible::TextBoundaryType(boundary);
    int start = -1, end = -1;
    QCOMPARE(iface->textAtOffset(offset, type, &start, &end), at);
    // The offsets must describe the same range as the string returned, so that range is read back.
    // For the neighbours this is done only where some text is expected.
    QCOMPARE(iface->text(start, end), at);
    QCOMPARE(iface->textBeforeOffset(offset, type, &start, &end), before);
    if (!before.isEmpty())
        QCOMPARE(iface->text(start, end), before);
    QCOMPARE(iface->textAfterOffset(offset, type, &start, &end), after);
    if (!after.isEmpty())
        QCOMPARE(iface->text(start, end), after);
}

void tst_Accessibility::linesAreTheRowsShown()
{
    Memo memo;
    // Narrow enough to wrap the twelve words below into at least three rows, which is checked
    // before the rows are used.
    memo.resize(220, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QString paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += u"w\u00F6rd%1 "_qs.arg(i);
    const QString text = u"short\r\n"_qs + paragraph + u"\r\nend"_qs;
    FormFixture::load(memo, text.toUtf8());
    MemoTesting(memo).viewport()->repaint(); // wraps the lines shown, as the first paint after a load does
    QAccessibleTextInterface *iface = textOf(memo);
    // "short" is five units and its CR LF two, so the long line starts at 7.
    const int first = 7;

    // The rows of the long line, one after the other, put together give it.
    QStringList rows;
    // The end starts where the long line does, so the first pass asks for its first row.
    int start = -1, end = first;
    while (end < first + paragraph.size()) {
        // Each row is asked for at the end of the one before and must start exactly there, so the
        // rows neither overlap nor leave a gap. The last must stop before the line break, or the
        // joined rows would differ from the paragraph.
        const int from = end;
        rows << iface->textAtOffset(from, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, from);
    }
    QVERIFY2(rows.size() > 2, qPrintable(rows.join(u'|')));
    QCOMPARE(rows.join(QString()), paragraph);
    // Worked out from the first row's length, since the font decides where the line wraps.
    const int secondRow = first + int(rows.first().size());
    QCOMPARE(iface->textAfterOffset(first, QAccessible::LineBoundary, &start, &end), rows.at(1));
    QCOMPARE(start, secondRow);
    QCOMPARE(iface->textBeforeOffset(secondRow, QAccessible::LineBoundary, &start, &end), rows.first());
    // This offset is the CR after the long line. It still belongs to that line's last row, so the
    // row after it is "end".
    QCOMPARE(iface->textAfterOffset(first + int(paragraph.size()), QAccessible::LineBoundary, &start, &end), u"end"_qs);
    // The first character of the second row lies below the first row, at its left.
    const QRect r1 = iface->characterRect(first);
    const QRect r2 = iface->characterRect(secondRow);
    // QRect::bottom() is the last pixel row inside the rectangle, so rows that touch pass as well
    // as rows with space between them.
    QVERIFY2(r2.top() >= r1.bottom(), qPrintable(u"%1 %2"_qs.arg(r1.top()).arg(r2.top())));
    QCOMPARE(r2.left(), r1.left());
    // The way back from a point to an offset: the middle of a character must give that character.
    QCOMPARE(iface->offsetAtPoint(r2.center()), secondRow);

    // Without wrapping, the same offset lies in one row that holds the whole paragraph.
    memo.setWordWrap(false);
    QCOMPARE(iface->textAtOffset(secondRow, QAccessible::LineBoundary, &start, &end), paragraph);
}

void tst_Accessibility::eventsCarryOffsetsAndBoundedText()
{
    Memo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Eight units in ten bytes, since each accented letter takes two. A byte position given as an
    // offset would show from the second character on.
    FormFixture::load(memo, "\xC3\xA9t\xC3\xA9\r\nabc");
    QAccessibleTextInterface *iface = textOf(memo);
    QAccessibleEditableTextInterface *edit = accessibleOf(memo)->editableTextInterface();
    iface->setCursorPosition(8);
    // The caret's move arrives later than the call that causes it. Without this wait it could land
    // in the list after the clear and upset the count below.
    QTRY_VERIFY(!events.isEmpty() && events.last().type == QAccessible::TextCaretMoved && events.last().offset == 8);
    events.clear();
    type(memo, u"\u20ACx"_qs);
    // One insertion for each key, both told at once, while the caret's move is still to come. The
    // euro sign is three bytes but one unit, so "x" goes in at 9.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].type, QAccessible::TextInserted);
    QCOMPARE(events[0].offset, 8);
    QCOMPARE(events[0].inserted, u"\u20AC"_qs);
    QCOMPARE(events[1].offset, 9);
    QCOMPARE(events[1].inserted, u"x"_qs);
    // Told of the object a screen reader reads: the one with the focus.
    QCOMPARE(events[0].object, memo.focusProxy());
    // The caret's move is told once the editor has caught up.
    QTRY_VERIFY(events.size() > 2);
    QCOMPARE(events.last().type, QAccessible::TextCaretMoved);
    QCOMPARE(events.last().offset, 10);

    events.clear();
    // Units 1 to 3 are "t", the accented letter and the CR, so the deletion parts a CR from its
    // LF. The removed text must still be told exactly as it was.
    edit->deleteText(1, 4);
    QCOMPARE(events.first().type, QAccessible::TextRemoved);
    QCOMPARE(events.first().offset, 1);
    QCOMPARE(events.first().removed, u"t\u00E9\r"_qs);

    // Megabytes in: one change without its text.
    events.clear();
    // One unit over the limit is enough for the event to carry the place of the change but not its
    // text.
    edit->insertText(2, QString(platform::MemoAccessible::eventTextLimit + 1, u'z'));
    QCOMPARE(events.first().type, QAccessible::TextUpdated);
    QCOMPARE(events.first().offset, 2);
    QVERIFY(events.first().inserted.isEmpty());

    // A whole-text load: one change without the text, and the caret.
    events.clear();
    FormFixture::load(memo, QByteArray(3 * 1024 * 1024, 'y'));
    // Both events are there as soon as the load returns, unlike the caret moves above, which had
    // to be waited for.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].type, QAccessible::TextUpdated);
    QVERIFY(events[0].inserted.isEmpty() && events[0].removed.isEmpty());
    QCOMPARE(events[1].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[1].offset, 0);
}

void tst_Accessibility::nothingIsDoneWhileNoOneListens()
{
    // init() has set the sink, which makes the editor tell its events even with no assistive
    // technology running. It has to go for this test.
    platform::MemoAccessible::setEventSinkForTests(nullptr);
    // The test means something only while the toolkit itself counts accessibility as off.
    QVERIFY(!QAccessible::isActive());
    QAccessible::installUpdateHandler(recordEvent);
    Memo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // The accessible object exists from here on, so what follows shows that having one is not by
    // itself a reason to do the work.
    QVERIFY(accessibleOf(memo));
    FormFixture::load(memo, "a\r\n\xC3\xA9");
    MemoTesting(memo).moveCaretToEnd();
    type(memo, u"xyz"_qs);
    // A paint is where the widget tells of the caret's move.
    MemoTesting(memo).viewport()->repaint();
    QCoreApplication::processEvents();
    // The handler is global to the process. It is taken out before the checks because a failing
    // check returns from the test at once and would leave it in place.
    QAccessible::installUpdateHandler(nullptr);
    QVERIFY(events.isEmpty());
    // The loads, typing and painting above must not have made the accessible object build its
    // index.
    QVERIFY(!indexHeld(memo));
}

void tst_Accessibility::editsAndSelectionsGoThroughOffsets()
{
    Memo memo;
    FormFixture::load(memo, "caf\xE9\r\nb", Memo::Encoding::EightBit);
    QAccessibleEditableTextInterface *edit = accessibleOf(memo)->editableTextInterface();
    QAccessibleTextInterface *text = textOf(memo);
    // "!" fits the 8-bit text, so the encoding must stay as it was.
    edit->insertText(4, u"!"_qs);
    QCOMPARE(memo.encoding(), Memo::Encoding::EightBit);
    // A character the 8-bit text cannot hold turns it into UTF-8 first; offsets stay.
    edit->replaceText(0, 1, u"\u20AC"_qs);
    QCOMPARE(memo.encoding(), Memo::Encoding::Utf8);
    // The conversion rewrites what was there too: the single byte E9 becomes C3 A9. The literal is
    // split because "a" would continue the hex escape.
    QCOMPARE(memo.bytes().toByteArray(), QByteArray("\xE2\x82\xAC" "af\xC3\xA9!\r\nb"));
    QCOMPARE(text->text(0, -1), u"\u20ACaf\u00E9!\r\nb"_qs);
    QVERIFY(memo.modified());

    text->setSelection(0, 1, 5);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 5);
    QCOMPARE(text->cursorPosition(), 5);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    // Removes "!", CR and LF, units 4 to 6, which joins the two lines.
    edit->deleteText(4, 7);
    QCOMPARE(text->text(0, -1), u"\u20ACaf\u00E9b"_qs);

    int aStart = -1, aEnd = -1;
    // The whole text has one format, so the range given for offset 2 runs from 0 to the end.
    const QString attrs = text->attributes(2, &aStart, &aEnd);
    QCOMPARE(aStart, 0);
    QCOMPARE(aEnd, text->characterCount());
    QVERIFY2(attrs.contains(u"font-size:11pt;"_qs), qPrintable(attrs));
    // "color:" also ends the name "background-color:". Black text on a white background keeps this
    // check from matching the wrong one.
    QVERIFY2(attrs.contains(u"color:rgb(0,0,0);"_qs), qPrintable(attrs));
    QVERIFY2(attrs.contains(u"background-color:rgb(255,255,255);"_qs), qPrintable(attrs));
}

void tst_Accessibility::aLongRangeReadsCutShort()
{
    // A character beyond U+FFFF straddles the cut: it is left out whole.
    const int limit = platform::MemoAccessible::textLimit;
    // In units: limit - 1 of "a", two for the character beyond U+FFFF, limit of "b" and three for
    // "end", which makes 2 * limit + 4.
    const QByteArray bytes = QByteArray(limit - 1, 'a') + "\xF0\x9F\x98\x80" + QByteArray(limit, 'b') + "end";
    Memo memo;
    FormFixture::load(memo, bytes, Memo::Encoding::Utf8);
    QAccessibleTextInterface *text = textOf(memo);
    const int count = text->characterCount();
    QCOMPARE(count, 2 * limit + 4);
    // A cut at the limit would fall between the two surrogates, so the text stops one unit
    // earlier.
    QCOMPARE(text->text(0, -1), QString(limit - 1, u'a'));
    // This range starts at the first "b" and is limit + 3 units long, so the cut takes off exactly
    // "end".
    QCOMPARE(text->text(limit + 1, count), QString(limit, u'b'));
    // A range of exactly the limit is returned whole: the three units of "end" leave limit - 3 for
    // "b".
    QCOMPARE(text->text(count - limit, count), QString(limit - 3, u'b') + u"end"_qs);
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end).size(), limit - 1);
    QCOMPARE(start, 0);
    // The offsets describe the whole range, not the shortened string, so a reader can tell that
    // more follows and ask for the rest.
    QCOMPARE(end, count);
}

void tst_Accessibility::groupButtonsReadAsToggleButtons()
{
    QWidget bar;
    auto *plain = new platform::SpeedButton(&bar);
    plain->setAccessibleName(u"Print"_qs);
    auto *group = new platform::SpeedButton(&bar);
    // The group index is what makes this button checkable; the plain one without it must not claim
    // to be.
    group->setGroupIndex(1);
    group->setAccessibleName(u"Open"_qs);
    QAccessibleInterface *p = QAccessible::queryAccessibleInterface(plain);
    QAccessibleInterface *g = QAccessible::queryAccessibleInterface(group);
    QCOMPARE(p->role(), QAccessible::Button);
    QCOMPARE(g->role(), QAccessible::Button);
    QVERIFY(!p->state().checkable);
    QVERIFY(g->state().checkable);
    QVERIFY(!g->state().checked);
    QCOMPARE(g->text(QAccessible::Name), u"Open"_qs);
    // Toggled through the accessible action, not by a click, so this shows that an assistive
    // technology can latch the button. The new state reads as both checked and pressed.
    g->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(group->isLatched());
    QVERIFY(g->state().checked);
    QVERIFY(g->state().pressed);
}

void tst_Accessibility::errorReportIsAnAlert()
{
    // As the question box: its caption the name, its whole message the text.
    platform::ErrorBox box(u"Cannot open file /tmp/a\nb.txt."_qs, u"Ombri's Notepad v1.0"_qs);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), u"Ombri's Notepad v1.0"_qs);
    // The line feed in the file name reads as the visible sign U+240A, so the message stays on one
    // line and the odd name can be noticed.
    QCOMPARE(iface->text(QAccessible::Value), u"Cannot open file /tmp/a\u240Ab.txt."_qs);
    QMessageBox question(QMessageBox::NoIcon, u"Ombri's Notepad Message"_qs, u"File modified. Save changes?"_qs,
                         QMessageBox::Yes | QMessageBox::No);
    // The toolkit's own message box sets the role that the error report has to match.
    QCOMPARE(QAccessible::queryAccessibleInterface(&question)->role(), QAccessible::AlertMessage);
}

void tst_Accessibility::menuItemsGiveTheirKeysAsScreenReadersReadThem_data()
{
    // Access key; keys from the menu bar; shortcut, as the GTK menus give them.
    QTest::addColumn<QString>("item");
    // Three fields joined by ";": the key while the menu is open, the keys from the menu bar
    // joined by ":", and the shortcut. Empty fields keep their ";", so "E&xit" without a shortcut
    // gives "x;<Alt>f:x;" and "Undo" without an access key starts with ";;".
    QTest::addColumn<QString>("binding");
    // An item of the bar itself is reached in one step, so its first two fields are the same.
    QTest::newRow("menu bar item") << u"&File"_qs << u"<Alt>f;<Alt>f;"_qs;
    QTest::newRow("item with a shortcut") << u"&New"_qs << u"n;<Alt>f:n;<Primary>n"_qs;
    QTest::newRow("two modifiers") << u"Save &As"_qs << u"a;<Alt>f:a;<Primary><Alt>s"_qs;
    QTest::newRow("no shortcut") << u"E&xit"_qs << u"x;<Alt>f:x;"_qs;
    QTest::newRow("no access key") << u"Undo"_qs << u";;<Primary>z"_qs;
    QTest::newRow("context menu item") << u"Cut"_qs << u";;<Primary>x"_qs;
}

void tst_Accessibility::menuItemsGiveTheirKeysAsScreenReadersReadThem()
{
    QFETCH(QString, item);
    QFETCH(QString, binding);
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(u"&File"_qs);
    file->addAction(u"&New"_qs)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addAction(u"Save &As"_qs)->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    file->addAction(u"E&xit"_qs);
    QMenu *edit = window.menuBar()->addMenu(u"&Edit"_qs);
    edit->addAction(u"Undo"_qs)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QMenu popup(&window);
    popup.addAction(u"Cut"_qs)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    platform::menuaccessible::install(window.menuBar());
    // The popup hangs from no menu bar and gets an install of its own. File and Edit get none, so
    // the call for the bar has to cover their items.
    platform::menuaccessible::install(&popup);

    // The bar's own actions are the menu titles, which is how "&File" is found; the items come
    // from the menus.
    QList<QAction *> actions = window.menuBar()->actions() + file->actions() + edit->actions() + popup.actions();
    const auto found = std::find_if(actions.cbegin(), actions.cend(), [&](QAction *a) { return a->text() == item; });
    QVERIFY(found != actions.cend());
    // The same binding is checked twice, first from the function and then through the item's
    // accessible action, so a failure shows which of the two is wrong.
    QCOMPARE(platform::menuaccessible::keyBinding(*found), binding);
    // What the accessibility bridge asks: the bindings of the item's one action, which it joins with ";".
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(*found);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::MenuItem);
    // The "&" only marks the access key and must not be read out as part of the name.
    QCOMPARE(iface->text(QAccessible::Name), QString(item).remove(u'&'));
    QAccessibleActionInterface *action = iface->actionInterface();
    QVERIFY(action);
    QCOMPARE(action->actionNames().size(), 1);
    QCOMPARE(action->keyBindingsForAction(action->actionNames().constFirst()).join(u';'), binding);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
