/*
 * Checks that file names made of arbitrary bytes survive the trip through QString and back,
 * including names that are not valid UTF-8. A table of byte strings first exercises decoding,
 * encoding, display and raw-byte detection on their own. The later tests push such names through
 * real files on disk and through a journal record built and read in memory. They share no state:
 * the disk test makes its own temporary folder, which a helper empties with raw system calls.
 */
#include "core/filenames.h"
#include "core/journalformat.h"
#include "os/documentfile.h"
#include "textsink.h"

#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using core::decodeFileName;
using core::encodeFileName;
using core::hasRawBytes;
using core::shownFileName;

class tst_FileNames : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: the slot ending in _data fills the table, and the other then
    // runs once per row.
    void everyNameOfBytesComesBackExactly_data();
    void everyNameOfBytesComesBackExactly();
    void aStraySurrogateIsNoByte();
    void aNameThatIsNotUtf8IsOpenedAndSavedAsItsBytes();
    void theJournalKeepsANameThatIsNotUtf8();
};

void tst_FileNames::everyNameOfBytesComesBackExactly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("raw");
    // Each raw byte shows as its own replacement character, not one per broken sequence, so the
    // two bytes of a cut-off character give two.
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("ASCII") << QByteArray("notes.txt") << QStringLiteral("notes.txt") << false;
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9.txt") << QStringLiteral("\u00e9t\u00e9.txt") << false;
    QTest::newRow("UTF-8 outside the basic plane")
        << QByteArray("\xf0\x9f\x92\x80.txt") << QString::fromUtf8("\xf0\x9f\x92\x80.txt") << false;
    // E9 would open a three-byte sequence, but the t after it is no continuation byte, so only E9
    // is raw and the t stays readable.
    QTest::newRow("Latin-1") << QByteArray("\xe9t\xe9.txt") << r + "t" + r + ".txt" << true;
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << "a" + r + "z" << true;
    // C0 AF is a two-byte spelling of 2F, the slash. Accepting it would put a path separator into
    // the string and lose the original bytes.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << "a" + r + r << true;
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xafz") << r + r + r + "z" << true;
    QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << "a" + r + r << true;
    QTest::newRow("cut short before ASCII") << QByteArray("\xe2\x82z") << r + r + "z" << true;
    // Decoded by the bit pattern this would be U+110000, one past the last code point.
    QTest::newRow("past Unicode") << QByteArray("\xf4\x90\x80\x80") << r + r + r + r << true;
    QTest::newRow("FE FF") << QByteArray("\xfe\xff") << r + r << true;
    // The very characters that stand for raw bytes, written out as if UTF-8.
    QTest::newRow("escape character spelt literally")
        << QByteArray("\xed\xb2\x80\xed\xb3\xbf") << r + r + r + r + r + r << true;
    QTest::newRow("mixed") << QByteArray("\xc3\xa9\xe9\xc3\xa9") << QStringLiteral("\u00e9") + r + QStringLiteral("\u00e9")
                           << true;
}

void tst_FileNames::everyNameOfBytesComesBackExactly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(bool, raw);
    const QString name = decodeFileName(bytes);
    QCOMPARE(encodeFileName(name), bytes);
    QCOMPARE(hasRawBytes(name), raw);
    QCOMPARE(shownFileName(name), shown);
    if (!raw)
        QCOMPARE(name, QString::fromUtf8(bytes));
    // Two names with other bytes never share a string.
    QByteArray other = bytes;
    // Flipping the lowest bit always changes the last byte, as in t (74) to u (75). It needs a row
    // with at least one byte.
    other[other.size() - 1] = char(other.back() ^ 1);
    QVERIFY(decodeFileName(other) != name);
}

void tst_FileNames::aStraySurrogateIsNoByte()
{
    // Neither a surrogate on its own that stands for no byte, nor the low half of a pair.
    const QString stray = QString(QChar(0xD800)) + "a";
    QCOMPARE(encodeFileName(stray), QByteArray("?a"));
    QVERIFY(!hasRawBytes(stray));
    // U+1F480 is stored as D83D DC80, and its low half is the same code unit that stands for raw
    // byte 80. Only the high half before it tells them apart.
    const QString pair = QString::fromUtf8("\xf0\x9f\x92\x80");
    QCOMPARE(pair.at(1).unicode(), char16_t(0xDC80));
    QVERIFY(!hasRawBytes(pair));
    QCOMPARE(shownFileName(pair), pair);
}

/** A folder whose names of any bytes go with it: the toolkit's own removal skips those that are not UTF-8. */
struct RawFolder
{
    QTemporaryDir dir;
    ~RawFolder()
    {
        // The destructor body runs before the member dir is destroyed, so the folder is already
        // empty when QTemporaryDir removes it.
        const QByteArray path = QFile::encodeName(dir.path());
        if (DIR *d = ::opendir(path.constData())) {
            // With flags 0 unlinkat removes no directories, so the calls for "." and ".." fail
            // harmlessly; a subfolder would stay too.
            while (const dirent *e = ::readdir(d))
                ::unlinkat(dirfd(d), e->d_name, 0);
            ::closedir(d);
        }
    }
};

/** The names in @p folder, as bytes. */
static QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    DIR *d = ::opendir(encodeFileName(folder).constData());
    // A folder that can't be opened gives an empty list, which fails the callers' comparisons.
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names.append(n);
    }
    ::closedir(d);
    return names;
}

void tst_FileNames::aNameThatIsNotUtf8IsOpenedAndSavedAsItsBytes()
{
    RawFolder folder;
    const QTemporaryDir &dir = folder.dir;
    QVERIFY(dir.isValid());
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xe9t\xe9.txt";
    // The file is made with a plain system call, so loading is tested against a name the code
    // under test did not write.
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "caf\xe9\r\n", 6), 6);
    ::close(fd);

    const QString name = decodeFileName(bytes);
    TextSink sink;
    QVERIFY(os::loadDocument(name, sink));
    QCOMPARE(sink.bytes(), QByteArrayView("caf\xe9\r\n"));

    os::saveDocument(name, {core::ByteView(QByteArrayView("caf\xe9\r\nb")), core::TextEncoding::EightBit});
    // Exactly one entry means the save replaced the file under its own bytes and left neither a
    // second spelling nor a temporary file.
    QCOMPARE(namesIn(dir.path()), QList<QByteArray>{"\xe9t\xe9.txt"});
    TextSink again;
    QVERIFY(os::loadDocument(name, again));
    QCOMPARE(again.bytes(), QByteArrayView("caf\xe9\r\nb"));

    // A new name of that kind is made with its bytes.
    const QString fresh = decodeFileName(QFile::encodeName(dir.path()) + "/\xff.txt");
    os::saveDocument(fresh, {core::ByteView(QByteArrayView("x")), core::TextEncoding::EightBit});
    QList<QByteArray> names = namesIn(dir.path());
    // readdir promises no order, so the names are sorted; bytes compare as unsigned, which puts E9
    // before FF.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"\xe9t\xe9.txt", "\xff.txt"}));
}

void tst_FileNames::theJournalKeepsANameThatIsNotUtf8()
{
    using namespace core::journal;
    Base base;
    base.kind = BaseKind::File;
    base.saveName = decodeFileName("/tmp/\xe9t\xe9.txt");
    base.fileName = decodeFileName("/tmp/\xff\xfe.txt");
    Group group;
    group.rename(decodeFileName("/tmp/\x80"));
    group.check(0);
    const QByteArray bytes = fileHeader() + baseRecord(base) + group.take();

    const Contents c = read(bytes);
    QCOMPARE(c.status, Contents::Whole);
    QCOMPARE(encodeFileName(c.base.saveName), QByteArray("/tmp/\xe9t\xe9.txt"));
    QCOMPARE(encodeFileName(c.base.fileName), QByteArray("/tmp/\xff\xfe.txt"));
    // A failed check returns from the test, so front() is never called on an empty list.
    QVERIFY(!c.ops.empty());
    QCOMPARE(encodeFileName(c.ops.front().name), QByteArray("/tmp/\x80"));
}

QTEST_MAIN(tst_FileNames)
#include "tst_filenames.moc"
