/*
 * Runs line-break normalising and UTF-8 validation over tables of byte strings. Each table serves
 * two tests: one passes the whole input to a single function, the other feeds it in pieces to a
 * streaming object, so a new row covers both ways. A streaming object is made afresh for each way
 * of cutting, fed in order and finished once, and its answer must not depend on where the cuts
 * fall.
 */
#include "core/textbytes.h"

#include <QTest>

using core::isValidUtf8;
using core::LineBreakNormaliser;
using core::hasOnlyCrLfBreaks;
using core::normaliseLineBreaks;

class tst_TextBytes : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaksBecomeCrLf_data();
    void lineBreaksBecomeCrLf();
    void normalisingInPiecesGivesTheSameBytes_data() { lineBreaksBecomeCrLf_data(); }
    void normalisingInPiecesGivesTheSameBytes();
    void utf8Validity_data();
    void utf8Validity();
    void utf8ValidityInPieces_data() { utf8Validity_data(); }
    void utf8ValidityInPieces();
};

void tst_TextBytes::lineBreaksBecomeCrLf_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no break") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("mixed") << QByteArray("1\r\n2\n3\r4") << QByteArray("1\r\n2\r\n3\r\n4");
    // The first CR has no LF after it and is a break of its own; the second pairs with the LF.
    // Three bytes become four.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n");
    QTest::newRow("only LF") << QByteArray("\n") << QByteArray("\r\n");
    // The sizes are given because the data starts with a NUL, where a plain C string would end.
    // One added CR makes four bytes five.
    QTest::newRow("NUL and high bytes kept") << QByteArray("\0\xff\n\x80", 4) << QByteArray("\0\xff\r\n\x80", 5);
}

void tst_TextBytes::lineBreaksBecomeCrLf()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(normaliseLineBreaks(in), out);
    // Told apart without normalising: a text whose breaks are all CR LF already.
    QCOMPARE(hasOnlyCrLfBreaks(in), in == out);
    QVERIFY(hasOnlyCrLfBreaks(out));
}

void tst_TextBytes::normalisingInPiecesGivesTheSameBytes()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    for (qsizetype cut = 0; cut <= in.size(); ++cut) {
        // The second cut starts at the first, so empty pieces are fed too. For "\r\r\n", cuts at 1
        // and 2 deliver each byte alone and part the CR from its LF.
        for (qsizetype cut2 = cut; cut2 <= in.size(); ++cut2) {
            LineBreakNormaliser n;
            QByteArray result;
            n.feed(in.left(cut), result);
            n.feed(in.mid(cut, cut2 - cut), result);
            n.feed(in.mid(cut2), result);
            n.finish(result);
            QCOMPARE(result, out);
        }
    }
}

void tst_TextBytes::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("hello, world and more than eight") << true;
    // The literals are split because "a" and "b" are hex digits and would be read as part of the
    // escape before them.
    QTest::newRow("BOM and nbsp") << QByteArray("\xEF\xBB\xBF" "a\xC2\xA0" "b") << true;
    QTest::newRow("U+2028 U+2029") << QByteArray("\xE2\x80\xA8\xE2\x80\xA9") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("latin-1 e acute") << QByteArray("caf\xE9") << false;
    QTest::newRow("cp1252 quotes") << QByteArray("\x93quoted\x94") << false;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    // These three bytes would decode to 0x2F, which fits in one byte, so the longer form is
    // invalid.
    QTest::newRow("overlong three") << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    // No byte here is wrong in itself; only the end of the input shows that the third one never
    // came.
    QTest::newRow("cut at end") << QByteArray("ab\xE2\x82") << false;
    QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
    QTest::newRow("NUL is valid") << QByteArray("a\0b", 3) << true;
}

void tst_TextBytes::utf8Validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(isValidUtf8(bytes), valid);
}

void tst_TextBytes::utf8ValidityInPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        core::Utf8Validator v;
        v.feed(bytes.left(cut));
        v.feed(bytes.mid(cut));
        QCOMPARE(v.finish(), valid);
    }
}

QTEST_MAIN(tst_TextBytes)
#include "tst_textbytes.moc"
