/*
 * Checks the arithmetic of printing against tables of worked numbers: rounded scaling, the
 * measures of a page, how lines are spread over pages and how a line is cut to a number of
 * characters. Each table feeds one test, and the layout tests build on the scaling, since a
 * character's height comes from points and resolution. The expected values can be worked out by
 * hand, so a changed result shows which step moved.
 */
#include "core/error.h"
#include "core/muldiv.h"
#include "core/pagelayout.h"
#include "core/textrows.h"

#include <QTest>

#include <climits>

using core::PageLayout;

class tst_PageLayout : public QObject
{
    Q_OBJECT

private slots:
    void mulDivRoundsHalvesAwayFromZero_data();
    void mulDivRoundsHalvesAwayFromZero();

    void layoutFollowsThePitchAndPageLimit_data();
    void layoutFollowsThePitchAndPageLimit();
    void linesFillPagesFromRowFiveThenRowFour_data();
    void linesFillPagesFromRowFiveThenRowFour();
    void fontSizeZeroIsADivisionByZeroAndHugeSizesFitNoPage();

    void linesAreCutToWholeCharacters_data();
    void linesAreCutToWholeCharacters();
};

void tst_PageLayout::mulDivRoundsHalvesAwayFromZero_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("result");
    QTest::newRow("10 pt at 600 dpi: 83.3") << 10 << 600 << 72 << 83;
    QTest::newRow("11 pt at 300 dpi: 45.8") << 11 << 300 << 72 << 46;
    QTest::newRow("half rounds up") << 3 << 1 << 2 << 2;
    QTest::newRow("negative half rounds down") << -3 << 1 << 2 << -2;
    // The sign may come from the divisor too: 3 / -2 is -1.5, and the half goes away from zero to
    // -2.
    QTest::newRow("negative divisor") << 3 << 1 << -2 << -2;
    QTest::newRow("just under a half") << 7 << 1 << 15 << 0;
    // The product is 8589934588, which needs 64 bits, and the quotient 1073741823.5 is then
    // rounded up.
    QTest::newRow("product beyond 32 bits") << INT_MAX << 4 << 8 << 1073741824;
    // The result for failure is -1, here and for a divisor of 0. A true quotient of -1 looks the
    // same, so a caller cannot tell them apart by the value.
    QTest::newRow("result beyond 32 bits") << INT_MAX << 2 << 1 << -1;
    QTest::newRow("INT_MIN fits") << INT_MIN << 1 << 1 << INT_MIN;
    QTest::newRow("divisor 0") << 10 << 600 << 0 << -1;
}

void tst_PageLayout::mulDivRoundsHalvesAwayFromZero()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(int, result);
    QCOMPARE(core::MulDiv(x, y, z), result);
}

void tst_PageLayout::layoutFollowsThePitchAndPageLimit_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The short names stand for fields of the layout: s is compared with charHeight, a with pitch
    // and b with pageLimit.
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QRect>("header");
    QTest::addColumn<QRect>("footer");
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("fits");

    // 6600 / 116 is 56 whole pitches, and 4 less gives b = 52. The footer starts two pitches above
    // the bottom, 6600 - 232 = 6368, with the rule 2 above it. Both bands start at x = 20 and are
    // 20 narrower than the page.
    QTest::newRow("10 pt, 600 dpi, 5100 x 6600")
        << 10 << 600 << 5100 << 6600 << 83 << 116 << 52 << QRect(20, 116, 5080, 116) << QRect(20, 6368, 5080, 116)
        << 6366 << true;
    QTest::newRow("negative size prints as the positive one")
        << -10 << 600 << 5100 << 6600 << 83 << 116 << 52 << QRect(20, 116, 5080, 116) << QRect(20, 6368, 5080, 116)
        << 6366 << true;
    QTest::newRow("11 pt, 300 dpi, height 3300")
        << 11 << 300 << 2550 << 3300 << 46 << 64 << 47 << QRect(20, 64, 2530, 64) << QRect(20, 3172, 2530, 64)
        << 3170 << true;
    // The smallest page that still takes text: 1044 / 116 is exactly 9, so b is 5. One unit less
    // in the next row makes it 8 pitches and b = 4, and no body row fits.
    QTest::newRow("nine pitches: b = 5")
        << 10 << 600 << 5100 << 9 * 116 << 83 << 116 << 5 << QRect(20, 116, 5080, 116) << QRect(20, 812, 5080, 116)
        << 810 << true;
    QTest::newRow("just under nine pitches: b = 4")
        << 10 << 600 << 5100 << 9 * 116 - 1 << 83 << 116 << 4 << QRect(20, 116, 5080, 116)
        << QRect(20, 811, 5080, 116) << 809 << false;
    // Not even one pitch fits, so b is 0 - 4 and the footer's top is negative. The measures are
    // still worked out, and fitsBodyRow() is what tells a caller not to print.
    QTest::newRow("a font taller than the page")
        << 1000 << 600 << 5100 << 6600 << 8333 << 11666 << -4 << QRect(20, 11666, 5080, 11666)
        << QRect(20, 6600 - 2 * 11666, 5080, 11666) << 6600 - 2 * 11666 - 2 << false;
}

void tst_PageLayout::layoutFollowsThePitchAndPageLimit()
{
    QFETCH(int, points);
    QFETCH(int, resolution);
    QFETCH(int, width);
    QFETCH(int, height);
    const PageLayout l = core::pageLayout(points, resolution, width, height);
    // QTEST compares the value with the named column of the current row, so the expected values
    // need no QFETCH.
    QTEST(l.charHeight, "s");
    QTEST(l.pitch, "a");
    QTEST(l.pageLimit, "b");
    QTEST(l.headerBand(), "header");
    QTEST(l.footerBand(), "footer");
    QTEST(l.ruleY(), "rule");
    QTEST(l.fitsBodyRow(), "fits");
}

void tst_PageLayout::linesFillPagesFromRowFiveThenRowFour_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("rows");

    // 10 pt at 600 dpi: 47 rows on page 1, 48 on later pages.
    QTest::newRow("empty text: one page") << 6600 << 0 << QList<int>{0};
    QTest::newRow("a single line break: one empty row") << 6600 << 1 << QList<int>{1};
    QTest::newRow("exactly b - 5 lines: page 1 only") << 6600 << 47 << QList<int>{47};
    QTest::newRow("48 lines: one row on page 2") << 6600 << 48 << QList<int>{47, 1};
    QTest::newRow("100 lines: three pages") << 6600 << 100 << QList<int>{47, 48, 5};
    QTest::newRow("page 2 exactly full: no empty page") << 6600 << 95 << QList<int>{47, 48};
    // With b = 5 the first page has 5 - 5 = 0 rows and each later one has 1, so three lines need
    // four pages.
    QTest::newRow("b = 5: header alone, then a row a page") << 9 * 116 << 3 << QList<int>{0, 1, 1, 1};
    QTest::newRow("b = 5, empty text") << 9 * 116 << 0 << QList<int>{0};
}

void tst_PageLayout::linesFillPagesFromRowFiveThenRowFour()
{
    QFETCH(int, height);
    QFETCH(int, lines);
    const PageLayout l = core::pageLayout(10, 600, 5100, height);
    QTEST(l.rowsPerPage(lines), "rows");
    // What a real print draws is held against this layout in tst_printing.
}

void tst_PageLayout::fontSizeZeroIsADivisionByZeroAndHugeSizesFitNoPage()
{
    try {
        core::pageLayout(0, 600, 5100, 6600);
        // Reached only if nothing was thrown, so a size of 0 that quietly gives a layout fails the
        // test.
        QFAIL("no failure");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Division by zero"));
    }
    // Sizes whose height on paper overflows 32 bits fit no page.
    for (int points : {INT_MIN, INT_MAX, 300000000}) {
        const PageLayout huge = core::pageLayout(points, 600, 5100, 6600);
        QCOMPARE(huge.charHeight, INT_MAX);
        QVERIFY(!huge.fitsBodyRow());
    }
    // 11 pt at 300 dpi: 42 rows on page 1, then 43.
    QCOMPARE(core::pageLayout(11, 300, 2550, 3300).rowsPerPage(42), QList<int>{42});
    // 42 and 43 rows take 85 lines, which leaves 1 for a third page. The list stands in
    // parentheses because the macro would otherwise split it at its commas.
    QCOMPARE(core::pageLayout(11, 300, 2550, 3300).rowsPerPage(86), (QList<int>{42, 43, 1}));
}

void tst_PageLayout::linesAreCutToWholeCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("text");
    // Byte 0x80 must become the character U+0080, as Latin-1 has it. The limit of 10 is above the
    // 5 bytes given, so nothing is cut.
    QTest::newRow("8-bit: each byte a Latin-1 character") << QByteArray("caf\xe9\x80") << false << 10
                                                          << QString::fromLatin1("caf\xe9\x80");
    QTest::newRow("8-bit: cut by bytes") << QByteArray("abcdef") << false << 4 << QStringLiteral("abcd");
    // Each character takes two bytes, so a limit of 2 keeps four of the six bytes and never half a
    // character.
    QTest::newRow("UTF-8: cut by characters, not bytes")
        << QByteArray("\xc5\xbe\xc5\xbe\xc5\xbe") << true << 2 << QString::fromUtf8("\xc5\xbe\xc5\xbe");
    // The first character takes four bytes and two QChar units but counts as one, so the x after
    // it still fits and the result is three units long.
    QTest::newRow("UTF-8: a character beyond 16 bits counts once")
        << QByteArray("\xf0\x9f\x98\x80xy") << true << 2 << QString::fromUtf8("\xf0\x9f\x98\x80x");
    QTest::newRow("tabs stay tabs") << QByteArray("a\tb") << true << 4096 << QStringLiteral("a\tb");
    QTest::newRow("4096 of 5000") << QByteArray(5000, 'x') << true << 4096 << QString(4096, u'x');
}

void tst_PageLayout::linesAreCutToWholeCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(int, maxChars);
    QTEST(core::decodeLine(bytes, utf8, maxChars), "text");
}

QTEST_MAIN(tst_PageLayout)
#include "tst_pagelayout.moc"
