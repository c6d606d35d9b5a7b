/*
 * Checks how a settings file of six CR-ended lines is cut into lines, how its numbers and font
 * name are converted, and how it is read from and written to disk. The first tests give bytes
 * straight to the core functions, row by row from data tables; the later ones make real files in a
 * temporary folder of their own. Those bring about a real failure, by permissions, resource limits
 * or missing paths, and compare the text of the error with the expected one. After a failure they
 * also look for what may have been left behind: open descriptors, stray files or a changed old
 * file. The process must be prepared before the first test, which the init slot does.
 */
#include "core/error.h"
#include "core/integertext.h"
#include "core/ioerror.h"
#include "os/processsetup.h"
#include "os/settingsfile.h"
#include "core/settingslines.h"
#include "scopedstate.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Lines = QList<QByteArray>;

namespace {

// Pads a short expectation with empty lines up to six, because the reader gives six lines however
// few the content holds. six({"a"}) is "a" and five empty lines. A longer list is not cut, so rows
// with six lines or more to read spell out their result.
Lines six(Lines lines)
{
    while (lines.size() < 6)
        lines.append(QByteArray());
    return lines;
}

// Counts the entries of /proc/self/fd. QDir::System lets in links that lead to no ordinary file,
// such as those of pipes and sockets, which QDir would otherwise leave out. The listing needs a
// descriptor itself, so a single count means little: compare two counts taken the same way.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

// QtTest runs the private slots in the order they are declared here, and a slot with a partner
// named like it plus "_data" once for each row of that table.
class tst_SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once, before the first test. failedWriteKeepsTheOldFileAndLeavesNoTrace
    // counts on SIGXFSZ being ignored by then: the signal's default action would end the whole
    // test program.
    void initTestCase() { os::prepareProcess(); }

    void linesReadAsWhole_data();
    void linesReadAsWhole();
    // QtTest finds a table by the slot's name alone, so sharing the rows takes this forwarding
    // slot. A row added for the whole read is thereby tried in pieces too.
    void linesReadInAnyPieces_data() { linesReadAsWhole_data(); }
    void linesReadInAnyPieces();
    void readerStopsAfterTheSixthLine();

    void integerConversion_data();
    void integerConversion();
    void failedConversionQuotesTheWholeLine_data();
    void failedConversionQuotesTheWholeLine();

    void ioErrorTextsFollowTheErrorNumber_data();
    void ioErrorTextsFollowTheErrorNumber();

    void fontNameIsCutTo31Characters_data();
    void fontNameIsCutTo31Characters();

    void readFailuresAreReportedAndReleaseTheFile_data();
    void readFailuresAreReportedAndReleaseTheFile();
    void readReportsTooManyOpenFiles();
    void writeProducesCrLfLinesAndKeepsPermissions();
    void writeRefusesReadOnlyFileAndLeavesItAlone();
    void failedWriteKeepsTheOldFileAndLeavesNoTrace();
    void writeIntoMissingFolderIsInvalidFilename();
    void writeThroughLinkReplacesTheFileItNames();
    void writeRefusedByTheKernelInASharedStickyFolder_data();
    void writeRefusedByTheKernelInASharedStickyFolder();
};

void tst_SettingsFile::linesReadAsWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("empty file") << QByteArray() << six({});
    QTest::newRow("CR LF lines") << QByteArray("Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")
                                 << Lines{"Arial", "11", "0", "16777215", "595", "572"};
    QTest::newRow("CR alone ends a line") << QByteArray("a\rb\rc") << six({"a", "b", "c"});
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << six({"a", "b"});
    QTest::newRow("final line end only") << QByteArray("a\r\n") << six({"a"});
    QTest::newRow("lone LF is ordinary") << QByteArray("a\nb\nc\n") << six({"a\nb\nc\n"});
    // The LF comes before the CR and so belongs to the line; only an LF right after a CR is part
    // of the line end.
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << six({"a\n", "b"});
    // The first CR ends "a", the second ends an empty line and takes the LF with it.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << six({"a", "", "b"});
    // A CR takes one LF at most: the second LF starts the next line.
    QTest::newRow("CR LF LF") << QByteArray("a\r\n\nb") << six({"a", "\nb"});
    QTest::newRow("LF first") << QByteArray("\n\r\n5") << six({"\n", "5"});
    // Ctrl+Z (0x1a) ends the text wherever it stands, and the lines not reached stay empty. The
    // literal is split after \x1a because a hex escape would go on to swallow the digit 0 that
    // follows.
    QTest::newRow("Ctrl+Z after second line")
        << QByteArray("Arial\r\n11\r\n\x1a" "0\r\n16777215\r\n595\r\n572\r\n") << six({"Arial", "11"});
    QTest::newRow("Ctrl+Z inside a line") << QByteArray("ab\x1a" "cd\r\ne") << six({"ab"});
    // The CR has already ended "a"; the LF after the mark no longer counts, nor does the "b".
    QTest::newRow("Ctrl+Z between CR and LF") << QByteArray("a\r\x1a\nb") << six({"a"});
    QTest::newRow("Ctrl+Z first") << QByteArray("\x1a" "a\r\nb") << six({});
    QTest::newRow("lines after the sixth") << QByteArray("1\r2\r3\r4\r5\r6\r7\r8")
                                           << Lines{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("sixth line without end") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6")
                                            << Lines{"1", "2", "3", "4", "5", "6"};
    // The sizes are given because a QByteArray made from a plain literal would stop at the NUL. Of
    // the 8 bytes the last two are the line end, which leaves 6.
    QTest::newRow("spaces tabs NUL kept") << QByteArray(" a\t\0b \r\n", 8) << six({QByteArray(" a\t\0b ", 6)});
    QTest::newRow("high bytes kept") << QByteArray("\xe9\xff\x80\r\n") << six({"\xe9\xff\x80"});
    const QByteArray longLine(300 * 1024, 'x');
    // 614406 bytes in all, with a short line between two long ones, so a limit on line length or a
    // fixed buffer would show. The last line has no end and must still come out whole.
    QTest::newRow("very long line") << (longLine + "\r\n-1\r\n" + longLine) << six({longLine, "-1", longLine});
}

void tst_SettingsFile::linesReadAsWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(Lines, lines);
    QCOMPARE(core::readSettingsLines(content), lines);
}

// Feeds the reader the content in pieces and expects the same lines as from one read: a CR at the
// end of one piece and its LF at the start of the next must still make one line end.
void tst_SettingsFile::linesReadInAnyPieces()
{
    QFETCH(QByteArray, content);
    QFETCH(Lines, lines);
    // Every cut into two pieces, where the content is small enough to try them all.
    const qsizetype step = content.size() < 100 ? 1 : content.size() / 37;
    // Cuts at 0 and, with step 1, at the full size give an empty piece on one side. An empty
    // content still gets one round, as its step is 1 and not 0. For the very long row the step is
    // 614406 / 37 = 16605, which makes 38 cuts instead of over 600000.
    for (qsizetype cut = 0; cut <= content.size(); cut += step) {
        core::SettingsLineReader reader;
        // A true result means the reader wants no more, so the second piece is held back, as a
        // caller reading a file would stop there.
        if (!reader.feed(QByteArrayView(content).first(cut)))
            reader.feed(QByteArrayView(content).sliced(cut));
        QVERIFY2(reader.finish() == lines, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    if (content.size() < 100) {
        // One byte at a time splits every CR LF pair. The result of feed() is ignored on purpose
        // here: bytes given after the reader is done must change nothing.
        core::SettingsLineReader reader;
        for (char c : content)
            reader.feed(QByteArrayView(&c, 1));
        QCOMPARE(reader.finish(), lines);
    }
}

void tst_SettingsFile::readerStopsAfterTheSixthLine()
{
    core::SettingsLineReader reader;
    // Five lines are ended and the sixth has its text but no end, so the reader must still ask for
    // more: further digits could follow the 6.
    QVERIFY(!reader.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6"));
    // The CR alone completes the sixth line; the reader need not wait to see whether an LF comes.
    QVERIFY(reader.feed("\r"));
    // Nothing later counts, not even a CR LF's LF.
    QVERIFY(reader.feed("\n7\r\n"));
    QCOMPARE(reader.finish(), (Lines{"1", "2", "3", "4", "5", "6"}));
}

void tst_SettingsFile::integerConversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    const auto ok = [](const char *tag, const QByteArray &text, int value) {
        QTest::newRow(tag) << text << true << value;
    };
    // The 0 only fills the column: integerConversion compares the value for valid rows alone.
    const auto bad = [](const char *tag, const QByteArray &text) { QTest::newRow(tag) << text << false << 0; };

    ok("zero", "0", 0);
    ok("decimal", "12", 12);
    ok("leading spaces", "   12", 12);
    ok("leading space then sign", " -7", -7);
    ok("plus sign", "+5", 5);
    ok("minus zero", "-0", 0);
    ok("leading zeros", "000000000000000012", 12);
    ok("largest", "2147483647", 2147483647);
    // Written as a difference because 2147483648 does not fit an int, and C++ reads the minus as
    // an operator on that literal.
    ok("smallest", "-2147483648", -2147483647 - 1);
    ok("system colour", "-2147483640", -2147483640);
    ok("white", "16777215", 16777215);
    bad("one above largest", "2147483648");
    bad("one below smallest", "-2147483649");
    // Too large in decimal, though the same 32 bits are accepted in hex, where $FFFFFFFF gives -1.
    bad("32 bits unsigned", "4294967295");
    bad("far too large", "99999999999999999999999");
    bad("empty", "");
    bad("spaces only", "   ");
    bad("trailing space", "12 ");
    bad("leading tab", "\t12");
    bad("plus alone", "+");
    bad("minus alone", "-");
    bad("space after sign", "- 1");
    bad("two signs", "+-1");
    bad("double minus", "--1");
    bad("inner space", "1 2");
    bad("letter after digits", "12a");
    bad("exponent", "1e3");
    bad("decimal point", "1.0");
    // The size 3 keeps the NUL in the text; without it the row would test a plain, valid "12".
    bad("NUL after digits", QByteArray("12\0", 3));
    // The UTF-8 bytes of the full-width digits 1 and 2: only ASCII digits count.
    bad("full-width digits", "\xef\xbc\x91\xef\xbc\x92");
    ok("dollar hex", "$FF", 255);
    ok("lower-case hex digits", "$ff", 255);
    ok("x prefix", "xFF", 255);
    ok("X prefix", "X1f", 31);
    ok("0x prefix", "0xFF", 255);
    ok("0X prefix", "0X10", 16);
    ok("hex with leading space", "  $10", 16);
    ok("all 32 bits set", "$FFFFFFFF", -1);
    ok("top bit alone", "$80000000", -2147483647 - 1);
    ok("largest positive hex", "0x7FFFFFFF", 2147483647);
    // Hex fills the 32 bits directly, so a set top bit makes the value negative: 0x80000008 is
    // 2147483656, less 4294967296 is -2147483640, the number of the decimal row above.
    ok("system colour in hex", "$80000008", -2147483640);
    ok("hex leading zeros", "$000000000000FF", 255);
    ok("hex zero", "0x0", 0);
    // Nine digits with a leading 1 need a 33rd bit. It is the value that counts and not the number
    // of digits, as the row of 14 digits with leading zeros shows.
    bad("33 bits", "$100000000");
    bad("dollar alone", "$");
    bad("x alone", "x");
    bad("0x alone", "0x");
    bad("0X alone", "0X");
    bad("sign before dollar", "-$10");
    bad("plus before 0x", "+0x10");
    bad("sign after prefix", "0x-1");
    bad("space after prefix", "$ 10");
    bad("not a hex digit", "$FG");
    bad("two zeros before x", "00x10");
    bad("hex trailing space", "$10 ");
    // b is a hex digit, but without a hex prefix the text is read as decimal.
    bad("binary", "0b1");
}

void tst_SettingsFile::integerConversion()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<qint32> got = core::parseInteger(text);
    QCOMPARE(got.has_value(), valid);
    if (valid)
        QCOMPARE(*got, value);
}

void tst_SettingsFile::failedConversionQuotesTheWholeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("'' is not a valid integer value");
    QTest::newRow("trailing space") << QByteArray("12 ") << QStringLiteral("'12 ' is not a valid integer value");
    QTest::newRow("spaces kept") << QByteArray("  x ") << QStringLiteral("'  x ' is not a valid integer value");
    // The line must go into the message untouched: putting it through a formatting step would take
    // %1 or %s for a placeholder.
    QTest::newRow("percent signs") << QByteArray("%1%s") << QStringLiteral("'%1%s' is not a valid integer value");
    // These bytes are no valid UTF-8 and are read as 8-bit text; the next row holds the same
    // letters in UTF-8 and must give the same message.
    QTest::newRow("8-bit text") << QByteArray("\xe9t\xe9") << QStringLiteral("'\u00e9t\u00e9' is not a valid integer value");
    QTest::newRow("UTF-8 text") << QByteArray("\xc3\xa9t\xc3\xa9") << QStringLiteral("'\u00e9t\u00e9' is not a valid integer value");
}

void tst_SettingsFile::failedConversionQuotesTheWholeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, message);
    QCOMPARE(failureOf([&] { core::strToInt(line); }), message);
}

void tst_SettingsFile::ioErrorTextsFollowTheErrorNumber_data()
{
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<QString>("text");

    QTest::newRow("ENOENT") << ENOENT << QStringLiteral("File not found");
    QTest::newRow("ENOTDIR") << ENOTDIR << QStringLiteral("Invalid filename");
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QStringLiteral("Invalid filename");
    QTest::newRow("EMFILE") << EMFILE << QStringLiteral("Too many open files");
    QTest::newRow("ENFILE") << ENFILE << QStringLiteral("Too many open files");
    QTest::newRow("EACCES") << EACCES << QStringLiteral("File access denied");
    QTest::newRow("EPERM") << EPERM << QStringLiteral("File access denied");
    QTest::newRow("EROFS") << EROFS << QStringLiteral("File access denied");
    QTest::newRow("EISDIR") << EISDIR << QStringLiteral("File access denied");
    QTest::newRow("ETXTBSY") << ETXTBSY << QStringLiteral("I/O error 32");
    // A full disk and a used-up quota give the same text.
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("I/O error 112");
    QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("I/O error 112");
    QTest::newRow("EIO is no access failure") << EIO << QStringLiteral("I/O error 1117");
    // failedWriteKeepsTheOldFileAndLeavesNoTrace meets this text again through a real write.
    QTest::newRow("EFBIG") << EFBIG << QStringLiteral("I/O error 27");
    QTest::newRow("EXDEV") << EXDEV << QStringLiteral("I/O error 18");
}

void tst_SettingsFile::ioErrorTextsFollowTheErrorNumber()
{
    QFETCH(int, errnoValue);
    QFETCH(QString, text);
    QCOMPARE(core::ioErrorText(core::ioErrorCode(errnoValue)), text);
}

void tst_SettingsFile::fontNameIsCutTo31Characters_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");

    QTest::newRow("short") << QByteArray("Arial") << QStringLiteral("Arial");
    QTest::newRow("31") << QByteArray(31, 'a') << QString(31, u'a');
    QTest::newRow("40") << QByteArray("0123456789012345678901234567890123456789")
                        << QStringLiteral("0123456789012345678901234567890");
    QTest::newRow("8-bit") << QByteArray(40, '\xe9') << QString(31, QChar(0xe9));
    // 41 bytes but 40 characters, as the first letter takes two bytes. A cut by bytes would keep
    // one "a" too few.
    QTest::newRow("UTF-8 counted in characters") << QByteArray(40, 'a').replace(0, 1, "\xc3\xa9")
                                                  << (QStringLiteral("\u00e9") + QString(30, u'a'));
    // The 31st character lies outside the 16-bit range and takes two QChars, so the name is 32
    // QChars long. A cut at 31 QChars would leave half a pair.
    QTest::newRow("pair not split") << (QByteArray(30, 'a') + "\xf0\x9f\x98\x80" + "bc")
                                    << (QString(30, u'a') + QString::fromUtf8("\xf0\x9f\x98\x80"));
}

void tst_SettingsFile::fontNameIsCutTo31Characters()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QCOMPARE(core::settingsFontName(line), name);
}

void tst_SettingsFile::readFailuresAreReportedAndReleaseTheFile_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << QStringLiteral("o-ini.ini") << QStringLiteral("File not found");
    QTest::newRow("missing folder") << QStringLiteral("gone/o-ini.ini") << QStringLiteral("File not found");
    QTest::newRow("a file in the path") << QStringLiteral("plain/o-ini.ini") << QStringLiteral("Invalid filename");
    // Opening a folder succeeds; reading it fails, and it must still be closed.
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("File access denied");
}

void tst_SettingsFile::readFailuresAreReportedAndReleaseTheFile()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    const int before = openDescriptors();
    QCOMPARE(failureOf([&] { os::readSettingsFile(dir.filePath(where)); }), message);
    QCOMPARE(openDescriptors(), before);
}

void tst_SettingsFile::readReportsTooManyOpenFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o-ini.ini"));
    QVERIFY(writeFile(path, "Arial\r\n"));
    // dup() gives the lowest free number, which is closed again at once. With 0 to 6 open it is 7,
    // and a limit of 7 allows only the numbers 0 to 6, so the next open fails with EMFILE. Numbers
    // free further up do not matter.
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    // Declared outside the block so that the comparison runs after the limit has gone out of
    // scope.
    QString message;
    {
        const ScopedResourceLimit limit(RLIMIT_NOFILE, rlim_t(lowestFree));
        message = failureOf([&] { os::readSettingsFile(path); });
    }
    QCOMPARE(message, QStringLiteral("Too many open files"));
}

void tst_SettingsFile::writeProducesCrLfLinesAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o-ini.ini"));
    os::writeSettingsFile(path, {"Arial", "11", "0", "16777215", "595", "572"});
    QCOMPARE(readFile(path), QByteArray("Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n"));

    // A new file under the common umask 022 gets 0644, so 0640 after the second write shows that
    // the mode was carried over.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    const int before = openDescriptors();
    os::writeSettingsFile(path, {"Courier New", "-8", "-2147483640", "255", "1", "0"});
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(readFile(path), QByteArray("Courier New\r\n-8\r\n-2147483640\r\n255\r\n1\r\n0\r\n"));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // QDir::Hidden makes a temporary file left under a dot name show up as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("o-ini.ini")});
}

void tst_SettingsFile::writeRefusesReadOnlyFileAndLeavesItAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o-ini.ini"));
    QVERIFY(writeFile(path, "old\r\n"));
    // The folder stays writable, and a rename over the file would ask for no more than that. The
    // write must therefore heed the mode of the file itself.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    QCOMPARE(failureOf([&] { os::writeSettingsFile(path, {"new"}); }), QStringLiteral("File access denied"));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("o-ini.ini")});
}

void tst_SettingsFile::failedWriteKeepsTheOldFileAndLeavesNoTrace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o-ini.ini"));
    const QByteArray old("Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n");
    QVERIFY(writeFile(path, old));
    const int before = openDescriptors();
    QString message;
    {
        // Writes beyond 10 bytes fail (SIGXFSZ is ignored, as in the program).
        const ScopedResourceLimit limit(RLIMIT_FSIZE, 10);
        // The six lines make 29 bytes, so the limit of 10 stops the write partway. Written
        // straight over the old file, they would have spoilt it.
        message = failureOf([&] { os::writeSettingsFile(path, {"Courier New", "14", "0", "0", "1", "1"}); });
    }
    QCOMPARE(message, QStringLiteral("I/O error 27"));
    QCOMPARE(readFile(path), old);
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("o-ini.ini")});
}

void tst_SettingsFile::writeIntoMissingFolderIsInvalidFilename()
{
    QTemporaryDir dir;
    // Reading from a missing folder says "File not found"; writing into one says "Invalid
    // filename", although the system reports ENOENT for both.
    QCOMPARE(failureOf([&] { os::writeSettingsFile(dir.filePath(QStringLiteral("gone/o-ini.ini")), {"a"}); }),
             QStringLiteral("Invalid filename"));
}

void tst_SettingsFile::writeThroughLinkReplacesTheFileItNames()
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("o-ini.ini"));
    QVERIFY(writeFile(real, "old\r\n"));
    QVERIFY(QFile::link(real, link));
    os::writeSettingsFile(link, {"new"});
    // A rename onto the link's own name would put a plain file in its place and leave real.ini
    // with the old text.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), QByteArray("new\r\n"));
}

void tst_SettingsFile::writeRefusedByTheKernelInASharedStickyFolder_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("another user's link to root's file") << true;
    QTest::newRow("another user's file") << false;
}

// Root exits in a start folder such as /tmp where another user has put
// o-ini.ini, with the kernel's protections on: the kernel refuses to open it
// for root, and so does the write; nothing of it changes.
void tst_SettingsFile::writeRefusedByTheKernelInASharedStickyFolder()
{
    QFETCH(bool, link);
    if (::geteuid() != 0)
        QSKIP("another user's link and file, and the kernel's protections, need root");
    const StickyFolderProtections protections;
    QVERIFY(protections.on());
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // Sticky and writable for all, like /tmp: the kernel's protections apply to such folders. The
    // mode is set separately because the umask trims the one given at creation.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString own = dir.filePath(QStringLiteral("root.ini"));
    QVERIFY(writeFile(own, "root's\r\n"));
    QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0600), 0);
    const QString path = shared + QStringLiteral("/o-ini.ini");
    const QByteArray name = QFile::encodeName(path);
    if (link)
        QVERIFY(QFile::link(own, path));
    else
        QVERIFY(writeFile(path, "nobody's\r\n"));
    // lchown changes the link itself, where chown would follow it and give away root.ini. It comes
    // after the file is written, while that still belongs to root.
    QCOMPARE(::lchown(name.constData(), 65534, 65534), 0);

    QCOMPARE(failureOf([&] { os::writeSettingsFile(path, {"Arial", "11", "0", "0", "1", "1"}); }),
             QStringLiteral("File access denied"));
    QCOMPARE(readFile(own), QByteArray("root's\r\n"));
    QCOMPARE(QFileInfo(path).isSymLink(), link);
    // Replacing the file by a rename would have made root its owner. The link row is left out
    // because ownerId() follows a link and would ask about root.ini.
    if (!link)
        QCOMPARE(QFileInfo(path).ownerId(), 65534u);
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("o-ini.ini")});
    // Read for the plain file only: the kernel's protection also stops root from following the
    // other user's link, and root.ini was read above under its own name.
    if (!link)
        QCOMPARE(readFile(path), QByteArray("nobody's\r\n"));
}

// The class with Q_OBJECT is defined in this source and not in a header, so the code moc makes for
// it has to be included below.
QTEST_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
