/*
 * Checks os::loadDocument and os::saveDocument against real files, in a temporary folder that
 * init() makes anew for each test. Loads go into a TextSink, and saves take plain bytes or a
 * PiecesSource; the files are then read back and compared, often together with modes, links and
 * folder listings. Failures are caused through the kernel, by permissions, ownership, links and
 * limits, and are seen as the message that failureOf() catches. Some cases need root, and others
 * switch to another user when run as root. State that belongs to the whole process is changed
 * within a scope or in a forked child, so that it does not reach the next test.
 */
#include "os/documentfile.h"
#include "core/error.h"
#include "os/filedescriptor.h"
#include "os/processsetup.h"
#include "core/textbytes.h"
#include "scopedstate.h"
#include "testfiles.h"
#include "textsink.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Encoding = core::TextEncoding;

namespace {

QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

/** Saves @p bytes as they are, as an 8-bit text is saved. */
void saveBytes(const QString &fileName, QByteArrayView bytes)
{
    os::saveDocument(fileName, {core::ByteView(bytes), core::TextEncoding::EightBit});
}

/** Bytes handed out in pieces of at most @p step, as an editor's two halves would be. */
class PiecesSource : public core::ByteSource
{
public:
    PiecesSource(QByteArray bytes, qsizetype step)
        : m_bytes(std::move(bytes))
        , m_step(step)
    {
    }
    qsizetype size() const override { return m_bytes.size(); }
    QByteArrayView piece(qsizetype offset, qsizetype most) const override
    {
        ++asked;
        // The last piece may be shorter: with 10000 bytes and a step of 4093, offset 8186 yields
        // 1814. The offset must lie within the text. The view points into m_bytes, so it is good
        // for as long as the source lives.
        return QByteArrayView(m_bytes).sliced(offset, std::min({most, m_step, m_bytes.size() - offset}));
    }
    // Counts the calls of piece(), so a test can tell that the text was really taken in parts. It
    // is mutable because piece() is const.
    mutable int asked = 0;

private:
    QByteArray m_bytes;
    qsizetype m_step;
};

} // namespace

class tst_DocumentFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyByteButLineBreaksPassesUnchanged_data();
    void everyByteButLineBreaksPassesUnchanged();
    void utf16FilesComeBackInTheirOwnByteOrder_data();
    void utf16FilesComeBackInTheirOwnByteOrder();
    void readingInPiecesLargerThanABufferKeepsEveryByte();
    void emptyFileLeavesTheSinkUntouched();
    void loadStoppedByItsProgressLeavesTheSinkEmpty();
    void fileWrittenWhileReadIsRefused_data();
    void fileWrittenWhileReadIsRefused();
    void unopenableFilesAreRefused_data();
    void unopenableFilesAreRefused();
    void textOverTheCapacityIsRefusedAndLeavesTheSinkEmpty_data();
    void textOverTheCapacityIsRefusedAndLeavesTheSinkEmpty();

    void saveReplacesTheFileAndKeepsItsPermissions();
    void saveThroughALinkWritesWhatTheKernelReaches_data();
    void saveThroughALinkWritesWhatTheKernelReaches();
    void saveRefusedByTheKernelOnASharedStickyFolderIsRefused_data();
    void saveRefusedByTheKernelOnASharedStickyFolderIsRefused();
    void saveOfAnEmptyTextWritesZeroBytes();
    void saveFromPiecesWritesEveryByte_data();
    void saveFromPiecesWritesEveryByte();
    void saveReportsItsProgressAsItTakesThePieces_data();
    void saveReportsItsProgressAsItTakesThePieces();
    void saveThatCannotCreateReportsTheName_data();
    void saveThatCannotCreateReportsTheName();
    void saveOverTheFileSizeLimitFailsAndKeepsTheOldFile();
    void saveIntoAFolderThatTakesNoNewFileWritesInPlace();
    void newFileTakesTheModeTheUmaskLeaves_data();
    void newFileTakesTheModeTheUmaskLeaves();

private:
    QTemporaryDir m_cache; // $XDG_CACHE_HOME: copies of old bytes never go to the real home
    std::unique_ptr<QTemporaryDir> m_tmp; // a fresh folder for every test
    QString path(const QString &name) const { return m_tmp->filePath(name); }
};

void tst_DocumentFile::initTestCase()
{
    os::prepareProcess();
    QVERIFY(m_cache.isValid());
    // Set once for the run: m_cache lasts as long as the test object, while m_tmp is replaced for
    // each test.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
}

void tst_DocumentFile::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes that folder with
    // its contents.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void tst_DocumentFile::everyByteButLineBreaksPassesUnchanged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("utf8");

    const QByteArray all = allBytes();
    // LF (10) and CR (13) do not touch in this sequence, so each is a lone break and the 256 bytes
    // become 258. The byte 0x80 right after 0x7F cannot start a UTF-8 character, so the text
    // counts as 8-bit.
    QTest::newRow("all 256 byte values") << all << core::normaliseLineBreaks(all) << false;
    // The byte order mark stays part of the text, and the Unicode line and paragraph separators
    // are not treated as line breaks.
    const QByteArray utf8 = "\xEF\xBB\xBF" "nbsp:\xC2\xA0 ls:\xE2\x80\xA8 ps:\xE2\x80\xA9 smile:\xF0\x9F\x98\x80\r\n";
    QTest::newRow("UTF-8 with BOM and separators") << utf8 << utf8 << true;
    // Byte 0x93 cannot begin a UTF-8 character, which makes this an 8-bit text.
    const QByteArray cp1252 = "\x93quoted\x94 caf\xE9 \x80 euro\r\n\xA0nbsp";
    QTest::newRow("Windows-1252") << cp1252 << cp1252 << false;
    QTest::newRow("LF only") << QByteArray("one\ntwo\nthree\n") << QByteArray("one\r\ntwo\r\nthree\r\n") << true;
    QTest::newRow("CR only") << QByteArray("one\rtwo\r") << QByteArray("one\r\ntwo\r\n") << true;
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd") << true;
    // In this order the two characters are not a pair but two breaks.
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << true;
    QTest::newRow("no final break") << QByteArray("last line") << QByteArray("last line") << true;
    // The length is given because the constructor would otherwise stop at the first NUL and keep
    // just "a".
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b\0\r\n", 6) << QByteArray("a\0b\0\r\n", 6) << true;
}

void tst_DocumentFile::everyByteButLineBreaksPassesUnchanged()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(bool, utf8);

    QVERIFY(writeFile(path("in.txt"), file));
    TextSink sink;
    os::loadDocument(path("in.txt"), sink);
    QCOMPARE(sink.bytes().toByteArray(), expected);
    QCOMPARE(sink.encoding(), utf8 ? Encoding::Utf8 : Encoding::EightBit);
    QVERIFY(!sink.modified());

    // Saved as 8-bit whatever was detected, so the bytes go out as the sink holds them; this shows
    // that the save makes no further change to the line breaks.
    saveBytes(path("out.txt"), sink.bytes());
    QCOMPARE(readFile(path("out.txt")), expected);
}

namespace {
/** @p text as UTF-16 in the given order, with the mark when asked. */
QByteArray utf16(const QString &text, bool little, bool mark = true)
{
    QByteArray out;
    // Writes one code unit as two bytes: the mark U+FEFF becomes FF FE in little-endian order and
    // FE FF in big-endian order.
    auto put = [&](char16_t u) {
        out.append(char(little ? u & 0xFF : u >> 8));
        out.append(char(little ? u >> 8 : u & 0xFF));
    };
    if (mark)
        put(0xFEFF);
    for (QChar c : text)
        put(c.unicode());
    return out;
}
} // namespace

void tst_DocumentFile::utf16FilesComeBackInTheirOwnByteOrder_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("shown"); // the editor's bytes
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("saved");

    // Line breaks of every kind, a character outside the basic plane (a
    // surrogate pair), NUL, and a byte 0x0A inside a character (U+010A).
    const QString tail = QString::fromUtf16(u"four \U0001F600 \u010A\u0A0D") + QChar(0) + QStringLiteral("end");
    const QString text = QString::fromUtf16(u"one\ntwo\r\nthree\r") + tail;
    const QString crlf = QString::fromUtf16(u"one\r\ntwo\r\nthree\r\n") + tail;
    for (bool little : {true, false}) {
        const Encoding encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        const char *order = little ? "LE" : "BE";
        QTest::addRow("%s: breaks made CR LF, the rest kept", order)
            << utf16(text, little) << crlf.toUtf8() << encoding << utf16(crlf, little);
        // The text is empty, yet the encoding must be remembered, or the save would lose the two
        // bytes of the mark.
        QTest::addRow("%s: only the mark", order) << utf16({}, little) << QByteArray() << encoding << utf16({}, little);
        // The first mark gives the byte order and is removed. The second one reaches the editor as
        // the character U+FEFF and has to be saved again.
        const QString marked = QString(QChar(0xFEFF)) + QStringLiteral("x");
        QTest::addRow("%s: a second mark is text", order)
            << utf16(marked, little) << marked.toUtf8() << encoding << utf16(marked, little);
        // Not UTF-16 after all: 8-bit text, as any other file.
        const QByteArray odd = utf16(QStringLiteral("ab\n"), little) + 'c';
        // Two bytes of mark, six of text and one more make nine, which cannot be whole code units.
        // Read as 8-bit text, the byte 0x0A is a lone LF, so ten bytes are expected.
        QTest::addRow("%s: odd length", order)
            << odd << core::normaliseLineBreaks(odd) << Encoding::EightBit << core::normaliseLineBreaks(odd);
        // None of these bytes is a CR or LF, so reading them as 8-bit text leaves the file as it
        // is. The same holds for the other two surrogate cases.
        const QByteArray lone = utf16(QString(QChar(0xD83D)) + QStringLiteral("x"), little);
        QTest::addRow("%s: high surrogate without its low half", order)
            << lone << lone << Encoding::EightBit << lone;
        const QByteArray loneAtEnd = utf16(QString(QChar(0xD83D)), little);
        QTest::addRow("%s: high surrogate at the end", order)
            << loneAtEnd << loneAtEnd << Encoding::EightBit << loneAtEnd;
        const QByteArray lowFirst = utf16(QString(QChar(0xDE00)) + QStringLiteral("x"), little);
        QTest::addRow("%s: low surrogate alone", order)
            << lowFirst << lowFirst << Encoding::EightBit << lowFirst;
    }
    // A big file goes through more than one read.
    QString big;
    // The size counts UTF-16 units, not bytes. A line has 12 units, so 25600 lines give 307200
    // units, or 614402 bytes in the file with its mark.
    while (big.size() < 300 * 1024)
        big += QString::fromUtf16(u"\u00e9t\u00e9 \u20ac line\r\n");
    QTest::newRow("LE: larger than a read") << utf16(big, true) << big.toUtf8() << Encoding::Utf16LE
                                            << utf16(big, true);
}

void tst_DocumentFile::utf16FilesComeBackInTheirOwnByteOrder()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, shown);
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, saved);

    QVERIFY(writeFile(path("in.txt"), file));
    TextSink sink;
    os::loadDocument(path("in.txt"), sink);
    QCOMPARE(sink.bytes().toByteArray(), shown);
    QCOMPARE(sink.encoding(), encoding);
    QVERIFY(!sink.modified());

    // Saved with the encoding the load reported, so the byte order and the mark have to come back
    // from that value alone.
    os::saveDocument(path("out.txt"), {core::ByteView(sink.bytes()), sink.encoding()});
    QCOMPARE(readFile(path("out.txt")), saved);
}

void tst_DocumentFile::readingInPiecesLargerThanABufferKeepsEveryByte()
{
    // Lone CRs and multi-byte characters fall on every kind of piece border.
    QByteArray file;
    // The line is 18 bytes long and is repeated 524288 times. As 18 is not a power of two, the
    // borders of reads with such a size move through the line instead of hitting the same byte
    // each time.
    while (file.size() < 9 * 1024 * 1024)
        file.append("caf\xC3\xA9 line\rnext\n\r\n");
    QVERIFY(writeFile(path("big.txt"), file));
    TextSink sink;
    os::loadDocument(path("big.txt"), sink);
    QCOMPARE(sink.encoding(), Encoding::Utf8);
    QVERIFY(sink.bytes() == core::normaliseLineBreaks(file));
}

void tst_DocumentFile::loadStoppedByItsProgressLeavesTheSinkEmpty()
{
    const QByteArray file = QByteArray(1024 * 1024, 'x') + "\n";
    QVERIFY(writeFile(path("f.txt"), file));
    QList<qint64> seen;
    TextSink sink;
    QVERIFY(os::loadDocument(path("f.txt"), sink, [&](qint64 done, qint64 total) {
        seen.append(done);
        // A wrong total would return false here and stop the load, which the surrounding check
        // reports.
        return total == file.size();
    }));
    QVERIFY(seen.size() > 2);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(seen.last(), file.size());
    // One byte more than the file, because its single LF became CR LF.
    QCOMPARE(sink.byteLength(), file.size() + 1);

    // Stopped part way, after the first piece is in.
    int calls = 0;
    // The first call returns true and the second false. The sink still holds the text of the load
    // above, so finding it empty proves that the stopped load cleared it.
    QVERIFY(!os::loadDocument(path("f.txt"), sink, [&](qint64, qint64) { return ++calls < 2; }));
    QCOMPARE(calls, 2);
    QVERIFY(sink.isEmpty());
}

void tst_DocumentFile::fileWrittenWhileReadIsRefused_data()
{
    QTest::addColumn<QByteArray>("written"); // what another program writes after the first piece is read
    QTest::addColumn<bool>("cutFirst");
    QTest::newRow("cut and written again, the same size") << QByteArray(2 * 1024 * 1024, 'y') << true;
    QTest::newRow("cut shorter") << QByteArray(1000, 'y') << true;
    QTest::newRow("grown at its end") << QByteArray("appended\n") << false;
}

void tst_DocumentFile::fileWrittenWhileReadIsRefused()
{
    QFETCH(QByteArray, written);
    QFETCH(bool, cutFirst);
    const QString name = path("changing.txt");
    QVERIFY(writeFile(name, QByteArray(2 * 1024 * 1024, 'x')));
    // Written a while ago, as a file that another program then changes is.
    const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    // Without the older time, the first write and the change could carry the same time stamp, and
    // in the case of equal size neither size nor time would show that the file had changed.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), old, 0), 0);
    TextSink sink;
    bool changed = false;
    const QString failure = failureOf([&] {
        os::loadDocument(name, sink, [&](qint64, qint64) {
            // The exchange lets the change happen at the first progress call and not again. The
            // callback goes on returning true, so the load has to fail because of the file and not
            // because it was stopped.
            if (!std::exchange(changed, true)) {
                QFile f(name);
                // Truncating replaces the content from the start, while appending leaves the old
                // bytes in place and adds to them.
                if (!f.open(cutFirst ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append)
                    || f.write(written) != written.size())
                    qFatal("cannot change the file");
            }
            return true;
        });
    });
    QCOMPARE(failure, QStringLiteral("Cannot read file %1").arg(name));
    QVERIFY(sink.isEmpty());
}

void tst_DocumentFile::emptyFileLeavesTheSinkUntouched()
{
    QVERIFY(writeFile(path("empty.txt"), QByteArray()));
    TextSink sink;
    // A finished load would clear this flag in TextSink::endLoad(), so finding it still set shows
    // that no load was completed for the empty file.
    sink.setModified(true);
    os::loadDocument(path("empty.txt"), sink);
    QVERIFY(sink.isEmpty());
    QVERIFY(sink.modified());
}

void tst_DocumentFile::unopenableFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe with no writer") << "fifo";
    QTest::newRow("no read permission") << "unreadable";
}

void tst_DocumentFile::unopenableFilesAreRefused()
{
    QFETCH(QString, kind);
    const QString name = path(kind);
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "fifo") {
        // A blocking open for reading would wait for a writer that never comes, so this case also
        // shows that the loader does not hang.
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == "unreadable") {
        QVERIFY(writeFile(name, "secret"));
        // The owner may write but not read. As root the file is then given to the user who will
        // try to read it, so that it is the owner's bits that refuse.
        QVERIFY(QFile::setPermissions(name, QFileDevice::WriteOwner));
        if (::geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        // Root reads every file: read as another user, through a folder that user may pass.
        QVERIFY(QFile::setPermissions(m_tmp->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    }
    // Stays empty except in the case that needs it; emplace() makes the switch of user and reset()
    // ends it.
    std::optional<ScopedEffectiveUser> nobody;
    if (kind == "unreadable" && ::geteuid() == 0)
        QVERIFY(nobody.emplace().isSet());
    TextSink sink;
    const QString failure = failureOf([&] { os::loadDocument(name, sink); });
    // Ends the switch before the results are checked. If a check above returns early, the
    // destructor of the optional does the same.
    nobody.reset();
    QCOMPARE(failure, "Cannot open file " + name);
    QVERIFY(sink.isEmpty());
}

void tst_DocumentFile::textOverTheCapacityIsRefusedAndLeavesTheSinkEmpty_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("file larger than the capacity") << QByteArray(101, 'x');
    // 60 bytes on disk, 110 once every LF has become CR LF.
    QTest::newRow("grows past it by its line breaks") << QByteArray(50, '\n') + QByteArray(10, 'y');
}

void tst_DocumentFile::textOverTheCapacityIsRefusedAndLeavesTheSinkEmpty()
{
    QFETCH(QByteArray, file);
    QVERIFY(writeFile(path("large.txt"), file));
    TextSink sink(100);
    QCOMPARE(failureOf([&] { os::loadDocument(path("large.txt"), sink); }),
             QStringLiteral("Text exceeds memo capacity"));
    QVERIFY(sink.isEmpty());
    QVERIFY(!sink.modified());

    // A text of exactly the capacity is accepted, and the same sink can be loaded again after a
    // refused load.
    QVERIFY(writeFile(path("fits.txt"), QByteArray(100, 'z')));
    os::loadDocument(path("fits.txt"), sink);
    QCOMPARE(sink.byteLength(), 100);
}

void tst_DocumentFile::saveReplacesTheFileAndKeepsItsPermissions()
{
    const QString name = path("kept.txt");
    QVERIFY(writeFile(name, "old content that is longer"));
    // These three flags are mode 0640, the value checked after the save.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(name, perms));
    saveBytes(name, "new");
    QCOMPARE(readFile(name), QByteArray("new"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
    // The folder holds nothing but the target, so no temporary file stayed behind, hidden ones
    // included.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
}

namespace {

bool isLink(const QString &name)
{
    // lstat() looks at the name itself, while stat() would follow the link and describe its
    // target.
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

/** Makes @p levels folders, each in the one before, from @p parentFd down; @p deepest is the last one. */
bool makeDeepFolders(int parentFd, const QByteArray &component, int levels, os::FileDescriptor &deepest)
{
    // Opens the parent again, so the walk has a descriptor of its own and parentFd stays the
    // caller's. If this fails, mkdirat() gets an invalid descriptor and the function returns
    // false, provided there is a level to make.
    deepest.reset(::openat(parentFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels; ++i) {
        // Each call names one component relative to the folder above it, so the whole path may
        // grow past PATH_MAX although no single call passes a long name.
        if (::mkdirat(deepest.get(), component.constData(), 0700) != 0)
            return false;
        // The next folder is opened from the current descriptor before reset() replaces that
        // descriptor.
        deepest.reset(::openat(deepest.get(), component.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (deepest.get() < 0)
            return false;
    }
    return true;
}

} // namespace

void tst_DocumentFile::saveThroughALinkWritesWhatTheKernelReaches_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("link to a file in another folder") << "file" << true;
    QTest::newRow("link to nothing yet") << "dangling" << true;
    QTest::newRow("link to nothing in a missing folder") << "dangling, no folder" << false;
    QTest::newRow("links in a loop") << "loop" << false;
    // Each link's text is short enough; the name they lead to is longer than a path may be.
    QTest::newRow("two links whose file's name is past PATH_MAX") << "past PATH_MAX" << true;
}

// The kernel follows the link, the link stays, and what it reaches holds the
// new text; where the kernel reaches nothing, nothing is made.
void tst_DocumentFile::saveThroughALinkWritesWhatTheKernelReaches()
{
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    QVERIFY(QDir().mkdir(path("links")));
    QVERIFY(QDir().mkdir(path("files")));
    const QString link = path("links/text.txt");
    QString real = path("files/text.txt");
    const QByteArray old("old text");
    const QByteArray text("the new text\r\n");
    // Folders too deep for QTemporaryDir's removal: the deep half moves up at the end.
    QByteArray deepHalf;
    // Runs on every way out of the test, also after a failed check. Moving the eleventh folder to
    // the top leaves two trees of about 2510 bytes of path each, below the 4096 of PATH_MAX on
    // Linux, where the whole would be about 5020.
    const auto moveUp = qScopeGuard([&] {
        if (!deepHalf.isEmpty())
            ::rename(deepHalf.constData(), QFile::encodeName(path("rest")).constData());
    });
    if (kind == "file") {
        QVERIFY(writeFile(real, old));
        QVERIFY(QFile::link(real, link));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(real, link));
    } else if (kind == "dangling, no folder") {
        real = path("nowhere/text.txt");
        QVERIFY(QFile::link(real, link));
    } else if (kind == "loop") {
        // The two links name each other, so following them never ends and the kernel gives up with
        // an error.
        QVERIFY(QFile::link(path("links/other.txt"), link));
        QVERIFY(QFile::link(link, path("links/other.txt")));
    } else {
        // files/<10 x 250>/second -> <10 x 250>/text.txt, and the link -> files/<10 x 250>/second.
        const QByteArray component(250, 'd');
        const os::FileDescriptor files(::open(QFile::encodeName(path("files")).constData(), O_PATH | O_CLOEXEC));
        os::FileDescriptor half(-1), deepest(-1);
        QVERIFY(makeDeepFolders(files.get(), component, 10, half));
        QByteArray first = QFile::encodeName(path("files"));
        for (int i = 0; i < 10; ++i)
            first += '/' + component;
        // Set before the deeper folders are made, so the guard can also move a tree that was left
        // half built.
        deepHalf = first + '/' + component;
        QVERIFY(makeDeepFolders(half.get(), component, 10, deepest));
        QByteArray rest;
        for (int i = 0; i < 10; ++i)
            rest += component + '/';
        // The text of this link is relative to the folder it lies in: ten times 251 bytes and the
        // file name make 2518, which is still a valid link.
        QCOMPARE(::symlinkat((rest + "text.txt").constData(), half.get(), "second"), 0);
        QCOMPARE(::symlink((first + "/second").constData(), QFile::encodeName(link).constData()), 0);
        // Made through the descriptor of the deepest folder, because its full path is too long for
        // open().
        const os::FileDescriptor file(::openat(deepest.get(), "text.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        QVERIFY(file.get() >= 0);
        QCOMPARE(::write(file.get(), old.constData(), size_t(old.size())), ssize_t(old.size()));
        QVERIFY((first + '/' + rest + "text.txt").size() > PATH_MAX);
        real = link; // read through the links, as the kernel reaches it
    }
    const QStringList links = QDir(path("links")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    const QString failure = failureOf([&] { saveBytes(link, text); });
    // The error names the link the user chose and not the file it leads to.
    QCOMPARE(failure, saved ? QString() : "Cannot create file " + link);
    QVERIFY(isLink(link));
    // The same names as before: nothing was created beside the link, even by a save that failed.
    QCOMPARE(QDir(path("links")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), links);
    // The loop has no file to read, so it appears in neither branch.
    if (kind == "file" || kind == "past PATH_MAX")
        QCOMPARE(readFile(real), saved ? text : old);
    else if (kind.startsWith("dangling"))
        QCOMPARE(readFile(real), saved ? text : QByteArray("<unreadable>"));
    // No copy of the old bytes remains in the cache folder after the save. A folder that was never
    // made gives an empty list too.
    QCOMPARE(QDir(m_cache.path() + "/onotepad").entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_DocumentFile::saveRefusedByTheKernelOnASharedStickyFolderIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("another user's link to root's file") << "their link" << false;
    QTest::newRow("another user's link to nothing yet") << "their dangling link" << false;
    QTest::newRow("another user's file") << "their file" << false;
    // Written in place, not replaced: refused all the same.
    QTest::newRow("another user's file with a second name") << "their file, second name" << false;
    QTest::newRow("root's own link to root's file") << "own link" << true;
    QTest::newRow("root's own file") << "own file" << true;
}

// Root saves on a folder such as /tmp where another user has put a link or a
// file by the name, with the kernel's protections on: what the kernel refuses
// to open for root, the save refuses too (root's file keeps its bytes and the
// other user gets none of root's text); what it allows is saved.
void tst_DocumentFile::saveRefusedByTheKernelOnASharedStickyFolderIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    if (::geteuid() != 0)
        QSKIP("another user's link and file, and the kernel's protections, need root");
    // Lives until the test returns, so its destructor puts the kernel settings back after a failed
    // check as well.
    const StickyFolderProtections protections;
    QVERIFY(protections.on());
    const QString shared = path("shared");
    QVERIFY(QDir().mkdir(shared));
    // Everybody may add files here, and the sticky bit keeps users from removing or renaming each
    // other's, as on /tmp.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString secret = path("secret.txt");
    const QByteArray secretText("root's own text");
    QVERIFY(writeFile(secret, secretText));
    QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString target = shared + "/notes.txt";
    const QByteArray name = QFile::encodeName(target);
    const QByteArray theirs("nobody's notes");
    if (kind.endsWith("link")) {
        // The dangling links lead to a file outside the shared folder, whose absence is checked at
        // the end.
        QVERIFY(QFile::link(kind.contains("dangling") ? path("made.txt") : secret, target));
        // lchown() gives away the link itself; chown() would follow it and change the owner of
        // root's file.
        if (kind.startsWith("their"))
            QCOMPARE(::lchown(name.constData(), 65534, 65534), 0);
    } else {
        QVERIFY(writeFile(target, kind == "own file" ? secretText : theirs));
        QCOMPARE(::chmod(name.constData(), 0600), 0);
        if (kind.startsWith("their"))
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        // With two names the inode has two links, so a rename over one name would part it from the
        // other.
        if (kind.endsWith("second name"))
            QCOMPARE(::link(name.constData(), QFile::encodeName(shared + "/second").constData()), 0);
    }
    const QStringList entries = QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    struct stat before {};
    QCOMPARE(::lstat(name.constData(), &before), 0);

    const QByteArray text("root's new text");
    const QString failure = failureOf([&] { saveBytes(target, text); });
    QCOMPARE(failure, saved ? QString() : "Cannot create file " + target);
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    // The owner and the kind of the entry must stay in the allowed cases too: a save through
    // root's own link may not put a plain file in its place.
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(S_ISLNK(after.st_mode), S_ISLNK(before.st_mode));
    // Here the new text has to arrive in the file behind the link; in every other case that file
    // keeps its bytes.
    if (kind == "own link")
        QCOMPARE(readFile(secret), text);
    else
        QCOMPARE(readFile(secret), secretText);
    if (kind == "own file")
        QCOMPARE(readFile(target), text);
    if (kind.startsWith("their file"))
        QCOMPARE(readFile(target), theirs);
    // Nothing was created through the other user's dangling link.
    QVERIFY(!QFile::exists(path("made.txt")));
}

void tst_DocumentFile::saveOfAnEmptyTextWritesZeroBytes()
{
    QVERIFY(writeFile(path("e.txt"), "something"));
    // The file had content before, so a save that skipped the empty text would leave a size other
    // than zero.
    saveBytes(path("e.txt"), {});
    QCOMPARE(QFileInfo(path("e.txt")).size(), 0);
}

void tst_DocumentFile::saveFromPiecesWritesEveryByte_data()
{
    QTest::addColumn<bool>("hardLinked"); // written over in place instead of replaced
    QTest::addColumn<core::TextEncoding>("encoding");
    QTest::newRow("replaced") << false << Encoding::Utf8;
    QTest::newRow("written in place") << true << Encoding::EightBit;
    QTest::newRow("UTF-16, gathered to be converted") << false << Encoding::Utf16LE;
}

void tst_DocumentFile::saveFromPiecesWritesEveryByte()
{
    QFETCH(bool, hardLinked);
    QFETCH(core::TextEncoding, encoding);
    const QString name = path("pieces.txt");
    QVERIFY(writeFile(name, "old text"));
    // The second name refers to the same inode. Replacing the file by a rename would leave the old
    // text under that name, which the last check would notice.
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(name).constData(), QFile::encodeName(path("second")).constData()), 0);
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + QByteArray::number(i) + " caf\xC3\xA9\r\n";
    // The text is 49890 bytes long, so a step of 4093 takes at least 13 pieces. A piece can end
    // inside the two bytes of an accented letter, which the conversion to UTF-16 must not mistake
    // for a broken character.
    const PiecesSource source(text, 4093);
    os::saveDocument(name, {source, encoding});
    QVERIFY(source.asked > 1);
    // The expected UTF-16 comes from the converter in core, so this checks that the pieces are
    // joined correctly and not the conversion itself.
    const QByteArray expected = encoding == Encoding::Utf16LE
        ? core::utf8ToUtf16(text, core::Utf16Order::LittleEndian)
        : text;
    QVERIFY(readFile(name) == expected);
    if (hardLinked)
        QVERIFY(readFile(path("second")) == expected);
}

void tst_DocumentFile::saveReportsItsProgressAsItTakesThePieces_data()
{
    QTest::addColumn<core::TextEncoding>("encoding");
    QTest::newRow("UTF-8") << Encoding::Utf8;
    QTest::newRow("UTF-16, gathered to be converted") << Encoding::Utf16BE;
}

void tst_DocumentFile::saveReportsItsProgressAsItTakesThePieces()
{
    QFETCH(core::TextEncoding, encoding);
    const QByteArray text(100000, 'p');
    const PiecesSource source(text, 4096);
    QList<qint64> seen;
    os::saveDocument(path("p.txt"), {source, encoding}, [&](qint64 done, qint64 total) {
        // A Qt Test check returns without a value when it fails, which a callback returning bool
        // cannot do, so a wrong total ends the program instead.
        if (total != text.size())
            qFatal("progress of %lld bytes told for a text of %lld", qlonglong(total), qlonglong(text.size()));
        seen.append(done);
        return true;
    });
    QVERIFY(seen.size() > 2);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(seen.first(), 0);
    // Progress starts at 0 and stays below the total. With full steps of 4096 the last of 25
    // pieces begins at 98304, short of the 100000 bytes.
    QVERIFY(seen.last() < text.size());
}

void tst_DocumentFile::saveThatCannotCreateReportsTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "nowhere/file.txt";
    QTest::newRow("target is a folder") << "adir";
}

void tst_DocumentFile::saveThatCannotCreateReportsTheName()
{
    QFETCH(QString, name);
    // The folder is made for both rows, but just the second one uses it as the target.
    QVERIFY(QDir(m_tmp->path()).mkpath("adir"));
    const QString full = path(name);
    QCOMPARE(failureOf([&] { saveBytes(full, "text"); }), "Cannot create file " + full);
}

void tst_DocumentFile::saveOverTheFileSizeLimitFailsAndKeepsTheOldFile()
{
    const QString name = path("limited.txt");
    const QByteArray old("the old text, kept whole");
    QVERIFY(writeFile(name, old));

    // A real short write: the process may not write files over 1000 bytes.
    QString failure;
    {
        // The limit binds every file the process writes, so the block ends it before the checks. A
        // write that starts at the limit also raises SIGXFSZ, whose default action would end the
        // process before the error could be reported.
        const ScopedResourceLimit limit(RLIMIT_FSIZE, 1000);
        QVERIFY(limit.isSet());
        failure = failureOf([&] { saveBytes(name, QByteArray(5000, 'n')); });
    }

    QCOMPARE(failure, QStringLiteral("Stream write error"));
    QCOMPARE(readFile(name), old);
    // The part of the new text that was written must not stay behind as a file.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"limited.txt"});
}

void tst_DocumentFile::saveIntoAFolderThatTakesNoNewFileWritesInPlace()
{
    // Root may create files in any folder: as root, save as another user who
    // owns the file but may not add files to its folder.
    const bool asNobody = ::geteuid() == 0;
    const QString name = path("file.txt");
    QVERIFY(writeFile(name, "old"));
    // The copy of the old text kept while writing goes to the user's own cache folder.
    const QString cache = path("cache");
    QVERIFY(QDir().mkdir(cache));
    if (asNobody)
        QCOMPARE(::chown(QFile::encodeName(cache).constData(), 65534, 65534), 0);
    if (asNobody)
        QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
    QString failure;
    {
        // Root owns the folder: nobody may pass it but not add to it.
        const ScopedFileMode folder(m_tmp->path(), asNobody ? 0705 : 0505);
        // As root the mode is 0705, which lets the other user enter and list the folder but not
        // write to it. Otherwise it is 0505, which takes the write permission from the owner, the
        // user running the test.
        QVERIFY(folder.isSet());
        const ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
        // Declared last, so it is destroyed first: the former user is back before the environment
        // and the mode of the folder are restored.
        std::optional<ScopedEffectiveUser> nobody;
        if (asNobody)
            QVERIFY(nobody.emplace().isSet());
        failure = failureOf([&] { saveBytes(name, "new text"); });
    }
    QCOMPARE(failure, QString());
    QCOMPARE(readFile(name), QByteArray("new text"));
    // The copy kept during the write is gone once the save has succeeded.
    QCOMPARE(QDir(cache + "/onotepad").entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_DocumentFile::newFileTakesTheModeTheUmaskLeaves_data()
{
    QTest::addColumn<uint>("mask");
    // A new file asks for 0666 and loses the bits of the mask: 022 leaves 0644, 077 leaves 0600
    // and 002 leaves 0664.
    QTest::newRow("022") << 022u;
    QTest::newRow("077") << 077u;
    QTest::newRow("002") << 002u;
    QTest::newRow("none") << 0u;
    // Leaves mode 0, so once the file has this mode a user without root could not open it again by
    // name.
    QTest::newRow("all") << 0777u;
}

void tst_DocumentFile::newFileTakesTheModeTheUmaskLeaves()
{
    QFETCH(uint, mask);
    const QByteArray name = QFile::encodeName(path("new.txt"));
    // In a child: the mask is the whole process's.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit(), so it runs no destructors and does not delete the
    // temporary folder the parent still uses. The codes 1 to 4 tell the parent which step failed.
    if (child == 0) {
        ::umask(mode_t(mask));
        if (os::processUmask() != mode_t(mask))
            ::_exit(1);
        // umask() returns the mask it replaces, so setting the same value again reveals whether
        // processUmask() left another one behind.
        if (::umask(mode_t(mask)) != mode_t(mask)) // read, not changed
            ::_exit(2);
        try {
            saveBytes(QFile::decodeName(name), "text");
        } catch (...) {
            ::_exit(3);
        }
        struct stat st {};
        ::_exit(::stat(name.constData(), &st) == 0 && (st.st_mode & 0777) == (0666 & ~mask) ? 0 : 4);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and was not killed by a
    // signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(tst_DocumentFile)
#include "tst_documentfile.moc"
