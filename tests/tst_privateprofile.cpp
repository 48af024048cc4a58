/*
 * Checks the ini-file functions byte for byte: a test writes an exact file, makes its calls, then
 * compares return values, whole buffers and the file left behind. Functions ending in _data supply
 * the rows, and the function of the same name without that ending runs once per row, in a new
 * temporary folder made by init(). Bulk calls are checked against the same work done key by key.
 * Steps that change limits or the user run in a child process, whose exit code names the step that
 * failed. Tests on caching and batches compare inode and modification time to see whether a file
 * was touched.
 */
#include "TestFiles.h"

#include "profile/Cp932.h"
#include "profile/PrivateProfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace profile;
using namespace testutil;

namespace {

// The string read into a buffer of n bytes, the whole buffer and the return.
struct Read {
    // The length reported by the call, which leaves out the closing NUL: 3 for "val" in a buffer
    // of 4.
    std::uint32_t ret;
    // All n + 2 bytes, so a comparison shows what was written, what kept its 'X' and whether the
    // guard bytes survived.
    QByteArray buffer;
};

// Returns the raw buffer instead of a string, so that the tests can check where writing stopped.
// Reading val1 with n = 4 gives 3 and the bytes "val", NUL, 'X', 'X'.
Read readString(const QByteArray &file, const char *app, const char *key, const char *def, std::uint32_t n)
{
    QByteArray buf(qsizetype(n) + 2, 'X'); // two guard bytes that must stay
    const std::uint32_t ret = GetPrivateProfileStringA(app, key, def, buf.data(), n, file.constData());
    return {ret, buf};
}

// Reads a value when the buffer size is not the point. The buffer holds 65536 bytes, so a longer
// value comes back cut to 65535. The odd default tells a missing key from one with an empty value.
QByteArray value(const QByteArray &file, const char *app, const char *key, const char *def = "<default>")
{
    QByteArray buf(1 << 16, '\0');
    const std::uint32_t n = GetPrivateProfileStringA(app, key, def, buf.data(), std::uint32_t(buf.size()),
                                                     file.constData());
    return buf.left(n);
}

// A change to a file's identity: same stamp means the file was not replaced.
struct Identity {
    ino_t ino = 0;
    timespec mtime{};
    // Both parts are needed: a replacement by rename changes the inode, while a rewrite in place
    // keeps it and changes only the time. Two failed lookups also compare equal, since both leave
    // the zero defaults.
    bool operator==(const Identity &o) const
    {
        return ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Identity identity(const QString &path)
{
    // stat follows symbolic links, so for a link this is the identity of its target.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtim};
}

} // namespace

class tst_PrivateProfile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files of another. Assigning the new folder destroys the previous QTemporaryDir, which
    // removes its folder from disk.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void parsing_data();
    void parsing();
    void stringBuffer_data();
    void stringBuffer();
    void lists_data();
    void lists();
    void intParsing_data();
    void intParsing();
    void writeString_data();
    void writeString();
    void deleteKeyThenRead_data();
    void deleteKeyThenRead();
    void writeSection_data();
    void writeSection();
    void numberedRead_data();
    void numberedRead();
    void numberedWrite_data();
    void numberedWrite();
    void intOfSections_data();
    void intOfSections();
    void utf16_data();
    void utf16();
    void utf16Read();
    void utf16CompletedUnit();
    void unchangedWriteLeavesFile();
    void writeFailures_data();
    void writeFailures();
    void readOnlyForUser();
    void fileSizeLimit();
    void checkFileKinds();
    void symlinkFollowed();
    void permissionsKept();
    void freshness();
    void readScope();
    void writeBatch();
    void writeBatchFailure_data();
    void writeBatchFailure();
    void randomRoundTrip();
    void badInput();
    void memoryLimit();
    void largeListSpeed();

private:
    // The path for Qt's file classes and the write and read helpers; file() gives the same path
    // for the functions under test.
    QString path(const char *name = "t.ini") const { return m_dir->filePath(QString::fromUtf8(name)); }
    // The path as bytes in the file system's encoding, which the profile functions take. It
    // returns a temporary: constData() on it is valid only until the end of the full expression,
    // so longer uses keep a copy.
    QByteArray file(const char *name = "t.ini") const { return QFile::encodeName(path(name)); }
    // Owns the folder of the current row; init() replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each row: file bytes, section, key, and the value read (default "<default>").
void tst_PrivateProfile::parsing_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("app");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    // The answer expected when nothing is found. It must stay equal to the default argument of
    // value(), which parsing() relies on.
    const QByteArray d("<default>");
    QTest::newRow("crlf") << QByteArray("[s]\r\nk=1\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    QTest::newRow("lf") << QByteArray("[s]\nk=1\n") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    // A lone CR ends a line too; otherwise the whole file would be one line and k would not be
    // found.
    QTest::newRow("cr only") << QByteArray("[s]\rj=0\rk=1\r") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    // LF ends the header, the CR after it ends an empty line, and CR LF further on counts as one
    // ending. LF CR is therefore two line ends, not one.
    QTest::newRow("mixed endings") << QByteArray("[s]\n\rj=0\r\nk=1\r") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    QTest::newRow("last line unterminated") << QByteArray("[s]\r\nk=1") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    // Blanks go at both ends of the line, inside the brackets and around the equals sign. The
    // blank inside "v 1" belongs to the value and stays.
    QTest::newRow("blanks trimmed") << QByteArray(" \t[ s ] \r\n \t k \t= \t v 1 \t\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("v 1");
    QTest::newRow("vt ff ctrl-z are blanks") << QByteArray("[s]\n\v\fk\x1A=\x1Av\f\v\n") << QByteArray("s") << QByteArray("k") << QByteArray("v");
    QTest::newRow("caller names trimmed") << QByteArray("[s]\nk=1\n") << QByteArray(" s\t") << QByteArray("\tk ") << QByteArray("1");
    QTest::newRow("text after bracket ignored") << QByteArray("[a] ; x\nk=1\n") << QByteArray("a") << QByteArray("k") << QByteArray("1");
    QTest::newRow("last bracket ends name") << QByteArray("[a]b]\nk=1\n") << QByteArray("a]b") << QByteArray("k") << QByteArray("1");
    // Without a closing bracket the line is no header, so it is an ordinary entry of s whose key
    // starts with the bracket.
    QTest::newRow("no bracket: entry of current section") << QByteArray("[s]\n[abc=2\n") << QByteArray("s") << QByteArray("[abc") << QByteArray("2");
    // The empty name is a real section here and finds the [] header. The k=0 above it belongs to
    // no section, which is why the answer is 1.
    QTest::newRow("empty section name") << QByteArray("k=0\n[]\nk=1\n") << QByteArray("") << QByteArray("k") << QByteArray("1");
    QTest::newRow("before first header unreachable") << QByteArray("k=0\n[s]\n") << QByteArray("") << QByteArray("k") << d;
    QTest::newRow("comment not a key") << QByteArray("[s]\n;k=1\n") << QByteArray("s") << QByteArray(";k") << d;
    QTest::newRow("hash is not a comment") << QByteArray("[s]\n#k=1\n") << QByteArray("s") << QByteArray("#k") << QByteArray("1");
    QTest::newRow("inline semicolon is value") << QByteArray("[s]\nk=diet ;gag\n") << QByteArray("s") << QByteArray("k") << QByteArray("diet ;gag");
    QTest::newRow("bare entry not found") << QByteArray("[s]\nname3\n") << QByteArray("s") << QByteArray("name3") << d;
    // The key exists, so its empty value is returned. The integer read differs: there an empty
    // value gives the default.
    QTest::newRow("empty value is not default") << QByteArray("[s]\nk=\n") << QByteArray("s") << QByteArray("k") << QByteArray("");
    QTest::newRow("empty key") << QByteArray("[s]\n=v\n") << QByteArray("s") << QByteArray("") << QByteArray("v");
    QTest::newRow("first equals splits") << QByteArray("[s]\nk=a=b\n") << QByteArray("s") << QByteArray("k") << QByteArray("a=b");
    // BYTES is used where a row contains NUL bytes, which a QByteArray built from a plain literal
    // would stop at.
    QTest::newRow("nul ends what lookups see") << BYTES("[s]\nk=abc\0def\n") << QByteArray("s") << QByteArray("k") << QByteArray("abc");
    QTest::newRow("nul hides key") << BYTES("[s]\n\0k=1\n") << QByteArray("s") << QByteArray("k") << d;
    QTest::newRow("ascii case") << QByteArray("[SeC]\nNaMe1=1\n") << QByteArray("sEc") << QByteArray("name1") << QByteArray("1");
    QTest::newRow("fullwidth case") << sj("[Ａ]\nｂ=1\n") << sj("ａ") << sj("Ｂ") << QByteArray("1");
    QTest::newRow("greek case") << sj("[Σ]\nk=1\n") << sj("σ") << QByteArray("k") << QByteArray("1");
    QTest::newRow("whole name, not prefix") << QByteArray("[s]\nkey=1\n") << QByteArray("s") << QByteArray("ke") << d;
    // The search ends at the first section of that name, even when the key stands only in the
    // second one.
    QTest::newRow("first duplicate section answers") << QByteArray("[s]\na=1\n[S]\nb=2\n") << QByteArray("s") << QByteArray("b") << d;
    QTest::newRow("first duplicate key answers") << QByteArray("[s]\nk=1\nK=2\n") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    QTest::newRow("double quotes removed") << QByteArray("[s]\nk=\"val2\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("val2");
    // One pair of matching quotes is taken off, so of two pairs the inner one remains.
    QTest::newRow("one pair only") << QByteArray("[s]\nk=''q''\n") << QByteArray("s") << QByteArray("k") << QByteArray("'q'");
    QTest::newRow("unmatched quote kept") << QByteArray("[s]\nk=\"abc\n") << QByteArray("s") << QByteArray("k") << QByteArray("\"abc");
    QTest::newRow("mixed quotes kept") << QByteArray("[s]\nk=\"abc'\n") << QByteArray("s") << QByteArray("k") << QByteArray("\"abc'");
    QTest::newRow("empty double quotes") << QByteArray("[s]\nk=\"\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("");
    QTest::newRow("empty single quotes") << QByteArray("[s]\nk=''\n") << QByteArray("s") << QByteArray("k") << QByteArray("");
    QTest::newRow("lone quote kept") << QByteArray("[s]\nk=\"\n") << QByteArray("s") << QByteArray("k") << QByteArray("\"");
    // Blanks outside the quotes are trimmed before the quotes are removed, and those inside are
    // kept. Trimming after the removal would lose them.
    QTest::newRow("quoted blanks kept") << QByteArray("[s]\nk = \" x \" \n") << QByteArray("s") << QByteArray("k") << QByteArray(" x ");
    // The second byte of this character equals the ASCII closing bracket. It has to be read as
    // half of a character and not as the end of the name.
    QTest::newRow("trail byte 5D is no bracket") << sj("[ゾ]\nk=1\n") << sj("ゾ") << QByteArray("k") << QByteArray("1");
    QTest::newRow("trail byte 5B 5C in names") << sj("[ゼソ]\nソ=ゼ\n") << sj("ゼソ") << sj("ソ") << sj("ゼ");
    QTest::newRow("japanese names") << sj("[検索]\n表示 = 値です\n") << sj("検索") << sj("表示") << sj("値です");
    // The three mark bytes stand before the bracket, so the first line is not taken as a header
    // and s does not exist. In the next row the mark has a line of its own and does no harm.
    QTest::newRow("utf-8 bom hides first header") << QByteArray("\xEF\xBB\xBF[s]\nk=1\n") << QByteArray("s") << QByteArray("k") << d;
    QTest::newRow("bom harmless on line 2") << QByteArray("\xEF\xBB\xBF\n[s]\nk=1\n") << QByteArray("s") << QByteArray("k") << QByteArray("1");
    // A lead byte without its second byte comes back as the two-byte character 81 45. The numbered
    // read below decodes the same case as U+30FB.
    QTest::newRow("stray lead byte read as one char") << QByteArray("[s]\nk=a\x81\n") << QByteArray("s") << QByteArray("k") << QByteArray("a\x81\x45");
    // Two byte pairs stand for the same character, and a read returns the other spelling. The
    // bytes read can thus differ from the bytes in the file.
    QTest::newRow("nec duplicate read as windows") << QByteArray("[s]\nk=\x87\x90\n") << QByteArray("s") << QByteArray("k") << QByteArray("\x81\xE0");
    // clang-format on
}

void tst_PrivateProfile::parsing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, app);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    writeFile(path(), bytes);
    QCOMPARE(value(file(), app.constData(), key.constData()), expected);
}

void tst_PrivateProfile::stringBuffer_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("key"); // "-" reads a missing key
    QTest::addColumn<QByteArray>("def"); // "<null>" passes NULL
    QTest::addColumn<uint>("n");
    QTest::addColumn<uint>("ret");
    QTest::addColumn<QByteArray>("buffer"); // n + 2 bytes, 'X' untouched

    // One plain, one quoted and one double-byte value: two characters, four bytes.
    const QByteArray f("[s]\r\nk=val1\r\nq=\"val2\"\r\nj=\x82\xA0\x82\xA2\r\n");
    // With no room at all, not even a closing NUL is written.
    QTest::newRow("n 0 untouched") << f << QByteArray("k") << QByteArray("") << 0u << 0u << QByteArray("XX");
    QTest::newRow("n 1") << f << QByteArray("k") << QByteArray("") << 1u << 0u << BYTES("\0XX");
    QTest::newRow("n 2") << f << QByteArray("k") << QByteArray("") << 2u << 1u << BYTES("v\0XX");
    // One byte is kept for the NUL, so val1 is cut to three characters and the return is n - 1.
    // The next row has the fifth byte and loses nothing.
    QTest::newRow("one short") << f << QByteArray("k") << QByteArray("") << 4u << 3u << BYTES("val\0XX");
    QTest::newRow("exact fit") << f << QByteArray("k") << QByteArray("") << 5u << 4u << BYTES("val1\0XX");
    QTest::newRow("large") << f << QByteArray("k") << QByteArray("") << 8u << 4u << BYTES("val1\0XXXXX");
    QTest::newRow("quoted exact fit") << f << QByteArray("q") << QByteArray("") << 5u << 4u << BYTES("val2\0XX");
    // One byte is free beside the NUL, but the first character needs two. Nothing is copied and
    // the return is 0, instead of half a character.
    QTest::newRow("double-byte not split 2") << f << QByteArray("j") << QByteArray("") << 2u << 0u << BYTES("\0XXX");
    QTest::newRow("double-byte not split 4") << f << QByteArray("j") << QByteArray("") << 4u << 2u << BYTES("\x82\xA0\0XXX");
    QTest::newRow("double-byte fit") << f << QByteArray("j") << QByteArray("") << 5u << 4u << BYTES("\x82\xA0\x82\xA2\0XX");
    // Blanks at the end of a default are cut and do not count in the return; the next row shows
    // that leading ones stay.
    QTest::newRow("default trailing blanks cut") << f << QByteArray("-") << QByteArray("one two \t ") << 12u << 7u << BYTES("one two\0XXXXXX");
    QTest::newRow("default leading blanks kept") << f << QByteArray("-") << QByteArray(" d") << 4u << 2u << BYTES(" d\0XXX");
    QTest::newRow("default cut") << f << QByteArray("-") << QByteArray("default") << 4u << 3u << BYTES("def\0XX");
    QTest::newRow("null default") << f << QByteArray("-") << QByteArray("<null>") << 4u << 0u << BYTES("\0XXXXX");
    // A null array stands for a file that does not exist. An empty but non-null one would create
    // an empty file.
    QTest::newRow("missing file default") << QByteArray() << QByteArray("k") << QByteArray("d") << 4u << 1u << BYTES("d\0XXXX");
    // clang-format on
}

void tst_PrivateProfile::stringBuffer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, def);
    QFETCH(uint, n);
    QFETCH(uint, ret);
    QFETCH(QByteArray, buffer);
    if (!bytes.isNull())
        writeFile(path(), bytes);
    const QByteArray f = bytes.isNull() ? file("missing.ini") : file();
    // The data rows carry names instead of pointers, so the marks for a missing key and for NULL
    // are translated here.
    const Read r = readString(f, "s", key == "-" ? "nokey" : key.constData(),
                              def == "<null>" ? nullptr : def.constData(), n);
    QCOMPARE(r.ret, ret);
    QCOMPARE(r.buffer, buffer);
}

void tst_PrivateProfile::lists_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes"); // null: missing file
    QTest::addColumn<QString>("call");     // names, stringnull, keys, section
    QTest::addColumn<QByteArray>("app");
    QTest::addColumn<uint>("n");
    QTest::addColumn<uint>("ret");
    QTest::addColumn<QByteArray>("buffer");

    // Stored with blanks inside the first pair of brackets, which the listed name must not have.
    const QByteArray names("[ section1 ]\r\n[section2]\r\n[section3]\r\n");
    // Each name ends in a NUL and one more NUL closes the list. The return counts the former but
    // not the latter: 3 * (8 + 1) = 27, so 28 bytes are written.
    QTest::newRow("names fit") << names << "names" << QByteArray() << 29u << 27u << BYTES("section1\0section2\0section3\0\0XXX");
    // The whole list fits into 28 bytes, yet the return is n - 2 = 26, the same as for a cut list.
    // A caller cannot tell the two apart by the return value.
    QTest::newRow("names exact fit") << names << "names" << QByteArray() << 28u << 26u << BYTES("section1\0section2\0section3\0\0XX");
    QTest::newRow("names one short") << names << "names" << QByteArray() << 27u << 25u << BYTES("section1\0section2\0section\0\0XX");
    // A cut list still ends in two NULs: 14 bytes of names, then both, and again n - 2 is
    // returned.
    QTest::newRow("names cut") << names << "names" << QByteArray() << 16u << 14u << BYTES("section1\0secti\0\0XX");
    QTest::newRow("names n 0") << names << "names" << QByteArray() << 0u << 0u << QByteArray("XX");
    QTest::newRow("names n 1") << names << "names" << QByteArray() << 1u << 0u << BYTES("\0XX");
    QTest::newRow("names n 2") << names << "names" << QByteArray() << 2u << 0u << BYTES("\0\0XX");
    // A NULL section turns the string read into the list of names, with the same cutting rules;
    // the key and the default passed along have no effect.
    QTest::newRow("names via string read") << names << "stringnull" << QByteArray() << 16u << 14u << BYTES("section1\0secti\0\0XX");
    // Repeated and empty names are listed as they stand. The empty one puts two NULs in the middle
    // of the list, so a reader must go by the returned length and not stop at the first double
    // NUL.
    QTest::newRow("names duplicates and empty") << QByteArray("[a]\n[]\n[A]\n") << "names" << QByteArray() << 10u << 5u << BYTES("a\0\0A\0\0XXXXXX");
    // One NUL is written here, while the key list of a missing section further down gets two. The
    // 'X' bytes pin down this difference.
    QTest::newRow("names missing file") << QByteArray() << "names" << QByteArray() << 4u << 0u << BYTES("\0XXXXX");
    QTest::newRow("names none") << QByteArray("k=1\n") << "names" << QByteArray() << 4u << 0u << BYTES("\0XXXXX");
    // Three bytes are free, and the second character would be split. Its place is filled with a
    // NUL and the return is still n - 2 = 3.
    QTest::newRow("names double-byte not split") << sj("[あい]\n") << "names" << QByteArray() << 5u << 3u << BYTES("\x82\xA0\0\0\0XX");

    // Covers the kinds of line a list has to sort out: pairs, an empty value, a bare line, a
    // comment, a blank line, an empty key and a section with nothing but a comment.
    const QByteArray sec("[section1]\r\nname1=val1\r\nname2=\r\nname3\r\n;c=1\r\n\r\nname4 = \"val4\" \r\n[section3]\r\n=val5\r\n[e]\r\n;c\r\n");
    // A key list takes lines with an equals sign, so name3 and the comment are left out: 3 * (5 +
    // 1) = 18.
    QTest::newRow("keys fit") << sec << "keys" << QByteArray("section1") << 32u << 18u << BYTES("name1\0name2\0name4\0\0XXXXXXXXXXXXXXX");
    QTest::newRow("keys cut") << sec << "keys" << QByteArray("section1") << 16u << 14u << BYTES("name1\0name2\0na\0\0XX");
    QTest::newRow("keys missing section") << sec << "keys" << QByteArray("nope") << 4u << 0u << BYTES("\0\0XXXX");
    QTest::newRow("keys none") << sec << "keys" << QByteArray("e") << 4u << 0u << BYTES("\0\0XXXX");
    QTest::newRow("keys n 1") << sec << "keys" << QByteArray("nope") << 1u << 0u << BYTES("\0XX");
    // A section read includes the bare line name3 and drops blanks around the equals sign, but
    // keeps the quotes. Comments and blank lines are skipped. The lengths with their NULs are 11 +
    // 7 + 6 + 13 = 37.
    QTest::newRow("section fit") << sec << "section" << QByteArray("section1") << 40u << 37u
                                 << BYTES("name1=val1\0name2=\0name3\0name4=\"val4\"\0\0XXXX");
    QTest::newRow("section cut") << sec << "section" << QByteArray("section1") << 24u << 22u << BYTES("name1=val1\0name2=\0name\0\0XX");
    QTest::newRow("section empty key") << sec << "section" << QByteArray("section3") << 10u << 6u << BYTES("=val5\0\0XXXXX");
    QTest::newRow("section comments only") << sec << "section" << QByteArray("e") << 10u << 0u << BYTES("\0\0XXXXXXXXXX");
    QTest::newRow("section missing") << sec << "section" << QByteArray("nope") << 10u << 0u << BYTES("\0\0XXXXXXXXXX");
    QTest::newRow("section missing file") << QByteArray() << "section" << QByteArray("s") << 1u << 0u << BYTES("\0XX");
    // clang-format on
}

void tst_PrivateProfile::lists()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, call);
    QFETCH(QByteArray, app);
    QFETCH(uint, n);
    QFETCH(uint, ret);
    QFETCH(QByteArray, buffer);
    if (!bytes.isNull())
        writeFile(path(), bytes);
    const QByteArray f = bytes.isNull() ? file("missing.ini") : file();
    QByteArray buf(qsizetype(n) + 2, 'X');
    std::uint32_t got = 0;
    // The first two calls must give the same list of names; the last two read keys or whole lines
    // of one section.
    if (call == "names")
        got = GetPrivateProfileSectionNamesA(buf.data(), n, f.constData());
    else if (call == "stringnull")
        got = GetPrivateProfileStringA(nullptr, "k", "def", buf.data(), n, f.constData());
    else if (call == "keys")
        got = GetPrivateProfileStringA(app.constData(), nullptr, "def", buf.data(), n, f.constData());
    else
        got = GetPrivateProfileSectionA(app.constData(), buf.data(), n, f.constData());
    QCOMPARE(got, ret);
    QCOMPARE(buf, buffer);
}

void tst_PrivateProfile::intParsing_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stored"); // "<none>": key missing
    QTest::addColumn<int>("def");
    QTest::addColumn<uint>("expected");

    // The return type is unsigned, so -1 appears as 4294967295.
    QTest::newRow("-1") << QByteArray("-1") << 1 << 4294967295u;
    QTest::newRow("1") << QByteArray("1") << -1 << 1u;
    QTest::newRow("+1") << QByteArray("+1") << -1 << 1u;
    // Digits beyond 32 bits wrap instead of being refused: 4294967296 is 2 to the power of 32 and
    // leaves 0, and one more leaves 1.
    QTest::newRow("wraps to 0") << QByteArray("4294967296") << -1 << 0u;
    QTest::newRow("wraps to 1") << QByteArray("4294967297") << -1 << 1u;
    // The digits wrap to 1 first, and the sign then turns that into 4294967295.
    QTest::newRow("negative wraps") << QByteArray("-4294967297") << 1 << 4294967295u;
    QTest::newRow("stops at non-digit") << QByteArray("42A94967297") << -1 << 42u;
    // A value that starts with no number is 0, not the default. The default is for a missing key
    // or an empty value.
    QTest::newRow("no digits is 0") << QByteArray("B4294967297") << -1 << 0u;
    QTest::newRow("hex prefix stops at x") << QByteArray("0x1F") << -1 << 0u;
    QTest::newRow("double sign is 0") << QByteArray("--214") << 5 << 0u;
    QTest::newRow("space ends number") << QByteArray("+214 0") << 5 << 214u;
    // Bytes up to and including the space are skipped before the sign and the digits.
    QTest::newRow("leading control skipped") << QByteArray("\x01\x1F 7") << 5 << 7u;
    QTest::newRow("quoted") << QByteArray("\"12\"") << 5 << 12u;
    QTest::newRow("empty is default") << QByteArray("") << 5 << 5u;
    QTest::newRow("missing is default") << QByteArray("<none>") << -1 << 4294967295u;
    // clang-format on
}

void tst_PrivateProfile::intParsing()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, def);
    QFETCH(uint, expected);
    writeFile(path(), stored == "<none>" ? QByteArray("[s]\r\n") : "[s]\r\nk=" + stored + "\r\n");
    QCOMPARE(GetPrivateProfileIntA("s", "k", def, file().constData()), expected);
    // A missing file gives the default too, whatever names are passed; the next call shows it with
    // NULL for both.
    QCOMPARE(GetPrivateProfileIntA("s", "k", 7, file("missing.ini").constData()), 7u);
    QCOMPARE(GetPrivateProfileIntA(nullptr, nullptr, 7, file("missing.ini").constData()), 7u);
}

// Each row: file before (null: missing), the write, its return, file after.
void tst_PrivateProfile::writeString_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("app"); // "<null>" passes NULL
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("val");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");

    const QByteArray null("<null>");
    // Keeps the rows short and fixes their order: file before, section, key, value, result, file
    // after. A null array for the file before means that it does not exist.
    auto row = [&](const char *name, const QByteArray &before, const QByteArray &app, const QByteArray &key,
                   const QByteArray &val, bool ok, const QByteArray &after) {
        QTest::newRow(name) << before << app << key << val << ok << after;
    };
    row("crlf kept", "[s]\r\nk=1\r\n", "s", "k", "2", true, "[s]\r\nk=2\r\n");
    // Only the value's own bytes are exchanged, so indentation, the spelling of the key and the
    // blanks around the value survive an edit.
    row("spacing kept", "[s]\n  K = 1  \n", "s", "k", "2", true, "[s]\n  K = 2  \n");
    row("no final eol", "[s]\nk=1", "s", "k", "22", true, "[s]\nk=22");
    row("stored spelling kept", "[S]\nNaMe=1\n", "s", "NAME", "", true, "[S]\nNaMe=\n");
    // The semicolon is part of the value and is replaced with it, while the blanks before it stay.
    row("empty value kept in place", "[s]\nk=   ;x\n", "s", "k", "v", true, "[s]\nk=   v\n");
    // Blanks of the given value reach the file as they are, though a later read trims them. That
    // is why writeString() compares with the trimmed value.
    row("value blanks as given", "[s]\nk=1\n", "s", "k", " v ", true, "[s]\nk= v \n");
    // A NUL ends the value for lookups, and what follows it on the line is kept by the edit.
    row("tail after nul kept", BYTES("[s]\nk=1\0tail\n"), "s", "k", "2", true, BYTES("[s]\nk=2\0tail\n"));
    row("first of duplicates", "[s]\nk=1\nk=2\n[s]\nk=3\n", "S", "K", "9", true, "[s]\nk=9\nk=2\n[s]\nk=3\n");
    // A new key goes after the last line that is not blank, here the comment. The blank lines stay
    // between the section and the next header.
    row("new key after last non-blank", "[a]\r\nk=1\r\n;c\r\n\r\n \r\n[b]\r\n", "a", "n", "2", true,
        "[a]\r\nk=1\r\n;c\r\nn=2\r\n\r\n \r\n[b]\r\n");
    row("new key in empty section", "[a]\r\n\r\n[b]\r\n", "a", "n", "2", true, "[a]\r\nn=2\r\n\r\n[b]\r\n");
    // The old last line gets a line end first; otherwise the new key would become part of its
    // value.
    row("new key after unterminated last", "[a]\nk=1", "a", "n", "2", true, "[a]\nk=1\nn=2\n");
    // The file has no line end to copy, so CR LF is used.
    row("new key after unterminated header", "[a]", "a", "n", "2", true, "[a]\r\nn=2\r\n");
    // The insertion happens before the blank line, so that line is not the neighbour of the new
    // text and stays without an end.
    row("new key before unterminated blank", "[a]\nk=1\n  ", "a", "n", "2", true, "[a]\nk=1\nn=2\n  ");
    row("new key trimmed name", "[a]\n", " a ", " n\t", "2", true, "[a]\nn=2\n");
    // The new section goes to the very end, after the blank lines there and without adding one.
    row("new section appended", "[a]\r\nk=1\r\n\r\n", "b", "k", "v", true, "[a]\r\nk=1\r\n\r\n[b]\r\nk=v\r\n");
    row("new section after unterminated", "x", "b", "k", "v", true, "x\r\n[b]\r\nk=v\r\n");
    row("new section in lf file", "[a]\nk=1\n", "b", "k", "v", true, "[a]\nk=1\n[b]\nk=v\n");
    // New lines take the first line end found in the file, even where the lines around them end
    // otherwise.
    row("first eol decides", "[a]\r\n;c\nk=1\n", "a", "n", "2", true, "[a]\r\n;c\nk=1\nn=2\r\n");
    row("cr only file", "[a]\rk=1\r", "a", "n", "2", true, "[a]\rk=1\rn=2\r");
    row("nuls before section survive", BYTES("Data \0 before \0 first \0 section"), "section1", "key1", "string1", true,
        BYTES("Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"));
    // Bytes that are no valid characters are neither converted nor repaired outside the edited
    // value, so the file is not decoded and encoded again as a whole.
    row("invalid bytes untouched", "\x81 junk\xFF\r\n[s]\r\nk=1\r\n\x87\x90=z\r\n", "s", "k", "2", true,
        "\x81 junk\xFF\r\n[s]\r\nk=2\r\n\x87\x90=z\r\n");
    // The mark hides the first header from the write just as it does from a read, so a second [s]
    // is appended.
    row("utf-8 bom header not found", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "2", true,
        "\xEF\xBB\xBF[s]\r\nk=1\r\n[s]\r\nk=2\r\n");
    row("trail byte header found", sj("[ゾ]\r\nk=1\r\n"), sj("ゾ"), "k", sj("ソ"), true, sj("[ゾ]\r\nk=ソ\r\n"));
    row("japanese new key", sj("[検索]\r\n"), sj("検索"), sj("表示"), sj("値"), true, sj("[検索]\r\n表示=値\r\n"));
    row("missing file created", QByteArray(), "App", "key", "", true, "[App]\r\nkey=\r\n");
    row("missing file created value", QByteArray(), "App", "key", "string", true, "[App]\r\nkey=string\r\n");
    // The whole line goes with its line end, and the blank line below stays.
    row("delete key", "[s]\r\na=1\r\nk=2\r\n\r\n[t]\r\n", "s", "K", null, true, "[s]\r\na=1\r\n\r\n[t]\r\n");
    row("delete last key keeps header", "[s]\r\nk=2\r\n", "s", "k", null, true, "[s]\r\n");
    // Deleting what is not there succeeds and leaves the bytes alone; not even the missing last
    // line end is added.
    row("delete missing key", "[s]\r\nk=2", "s", "x", null, true, "[s]\r\nk=2");
    row("delete first duplicate key", "[s]\nk=1\nk=2\n", "s", "k", null, true, "[s]\nk=2\n");
    // The section goes from its header to its last non-blank line, with comments and blank lines
    // in between. The blank lines after that remain.
    row("delete section", "[a]\r\nk=1\r\n;c\r\n\r\nj=2\r\n\r\n\r\n[b]\r\nk=2\r\n", "A", null, "ignored", true,
        "\r\n\r\n[b]\r\nk=2\r\n");
    // With a NULL key the value is ignored before it is checked, so its line break does not cause
    // a refusal.
    row("delete section ignores a value with a line break", "[a]\r\nk=1\r\n[b]\r\n", "a", null, "x\r\n[c]", true,
        "[b]\r\n");
    // The first section of the name goes and the later one stays, so reads find that one from then
    // on.
    row("delete first duplicate section", "x\n[a]\n1\n[b]\n[a]\n2\n", "a", null, null, true, "x\n[b]\n[a]\n2\n");
    row("delete missing section", "[a]\nk=1", "b", null, null, true, "[a]\nk=1");
    // Even a deletion creates the missing file, which is then empty.
    row("delete key on missing file", QByteArray(), "s", "k", null, true, "");
    row("delete section on missing file", QByteArray(), "s", null, null, true, "");
    row("null app refused", "[s]\nk=1\n", null, "k", "v", false, "[s]\nk=1\n");
    // With all three NULL the call succeeds and does nothing; on a missing file it creates none,
    // unlike a deletion. In the column after, "<unreadable>" stands for a file that is not there.
    row("flush form changes nothing", "[s]\nk=1\n", null, null, null, true, "[s]\nk=1\n");
    row("flush form creates no file", QByteArray(), null, null, null, true, "<unreadable>");
    // A line break in a name or value would add lines to the file, possibly a header, so such a
    // write is refused as a whole.
    row("cr in value refused", "[s]\nk=1\n", "s", "k", "a\rb", false, "[s]\nk=1\n");
    row("lf in key refused", "[s]\nk=1\n", "s", "k\n[x]", "v", false, "[s]\nk=1\n");
    // The break stands at the end of the name and is refused all the same, not trimmed away like a
    // blank.
    row("lf in app refused", "[s]\nk=1\n", "s\n", "k", "v", false, "[s]\nk=1\n");
    row("cr refused on missing file", QByteArray(), "s", "k", "a\r", false, "<unreadable>");
    // clang-format on
}

void tst_PrivateProfile::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, app);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, val);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    if (!before.isNull())
        writeFile(path(), before);
    // Returns a pointer into the fetched array, which outlives the calls below. An empty array
    // still gives a valid pointer to "", which is not the same as NULL.
    auto arg = [](const QByteArray &a) { return a == "<null>" ? nullptr : a.constData(); };
    QCOMPARE(WritePrivateProfileStringA(arg(app), arg(key), arg(val), file().constData()), ok);
    QCOMPARE(readFile(path()), after);
    // Read back only where a value was really set; deletions, the NULL forms and refused writes
    // are covered by the comparison of bytes above.
    if (ok && arg(app) && arg(key) && arg(val))
        QCOMPARE(value(file(), app.constData(), key.constData()), val.trimmed());
}

// A deleted key's line leaves the lines after it one place further up: the
// reads after it still find every other key, and a later duplicate of the
// deleted key answers now. Short sections are searched line by line; long
// ones through their key index.
void tst_PrivateProfile::deleteKeyThenRead_data()
{
    QTest::addColumn<int>("keys");
    QTest::newRow("short section") << 3;
    QTest::newRow("long section") << 40;
}

void tst_PrivateProfile::deleteKeyThenRead()
{
    QFETCH(int, keys);
    // The first dup stands before the numbered keys and the second after them, so deleting the
    // first moves the one that answers next.
    QByteArray bytes("[s]\r\ndup=first\r\n");
    for (int i = 1; i <= keys; ++i)
        bytes += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    bytes += "DUP=second\r\n";
    writeFile(path(), bytes);
    const QByteArray last = "k" + QByteArray::number(keys);
    // Read before the deletion, so that line places remembered from this lookup would be out of
    // date afterwards and show in the next reads.
    QCOMPARE(value(file(), "s", last.constData()), QByteArray::number(keys));
    QVERIFY(WritePrivateProfileStringA("s", "k1", nullptr, file().constData()));
    QCOMPARE(value(file(), "s", last.constData()), QByteArray::number(keys));
    QCOMPARE(value(file(), "s", "k2"), QByteArray("2"));
    QCOMPARE(value(file(), "s", "k1"), QByteArray("<default>"));
    // The second deletion works on lines that have already moved once. After it the later DUP
    // answers, found without regard to case.
    QVERIFY(WritePrivateProfileStringA("s", "dup", nullptr, file().constData()));
    QCOMPARE(value(file(), "s", "dup"), QByteArray("second"));
    QCOMPARE(value(file(), "s", last.constData()), QByteArray::number(keys));
}

void tst_PrivateProfile::writeSection_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    // The lines of the list, each ended by a NUL, with one more NUL at the end.
    QTest::addColumn<QByteArray>("text"); // "<null>" passes NULL
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");

    const QByteArray list = BYTES("x=9\0y=8\0\0");
    // Both the pair a=1 and the bare line b count as entries and go. The comment and the blank
    // line before the next header stay.
    QTest::newRow("comments stay, entries replaced") << QByteArray("[s]\r\n;c\r\na=1\r\nb\r\n\r\n[t]\r\nk=1\r\n") << list << true
                                                     << QByteArray("[s]\r\n;c\r\nx=9\r\ny=8\r\n\r\n[t]\r\nk=1\r\n");
    // The new lines take the place of a=1, and b=2 below the comment is removed. Comments after
    // the first entry therefore end up below the new lines.
    QTest::newRow("new lines where first entry stood") << QByteArray("[s]\na=1\n;c\nb=2\n") << list << true
                                                        << QByteArray("[s]\nx=9\ny=8\n;c\n");
    QTest::newRow("no entry: after last non-blank") << QByteArray("[s]\n;c\n\n[t]\n") << list << true
                                                     << QByteArray("[s]\n;c\nx=9\ny=8\n\n[t]\n");
    QTest::newRow("unterminated last line") << QByteArray("[s]\n;c") << list << true << QByteArray("[s]\n;c\nx=9\ny=8\n");
    // An empty list removes the entries and keeps the header; deleting the section takes NULL
    // instead.
    QTest::newRow("empty list keeps header") << QByteArray("[s]\r\na=1\r\n[t]\r\n") << BYTES("\0") << true
                                             << QByteArray("[s]\r\n[t]\r\n");
    // The lines are written without trimming, and one without an equals sign is allowed.
    QTest::newRow("lines as given") << QByteArray("[s]\r\n") << BYTES(" a = b \0c\0\0") << true
                                    << QByteArray("[s]\r\n a = b \r\nc\r\n");
    QTest::newRow("first of duplicates only") << QByteArray("[s]\na=1\n[s]\nb=2\n") << list << true
                                              << QByteArray("[s]\nx=9\ny=8\n[s]\nb=2\n");
    QTest::newRow("missing section appended") << QByteArray("[t]\r\nk=1") << list << true
                                              << QByteArray("[t]\r\nk=1\r\n[s]\r\nx=9\r\ny=8\r\n");
    QTest::newRow("missing section, empty list") << QByteArray("[t]\r\n") << BYTES("\0") << true << QByteArray("[t]\r\n[s]\r\n");
    QTest::newRow("missing file created") << QByteArray() << list << true << QByteArray("[s]\r\nx=9\r\ny=8\r\n");
    QTest::newRow("same text leaves file") << QByteArray("[s]\nx=9\ny=8\n") << list << true << QByteArray("[s]\nx=9\ny=8\n");
    QTest::newRow("null deletes") << QByteArray("[s]\nx=9\n\n[t]\n") << QByteArray("<null>") << true << QByteArray("\n[t]\n");
    // The break is in the second line, but the first one is not written either: the list is
    // checked before the file changes.
    QTest::newRow("cr in line refused") << QByteArray("[s]\na=1\n") << BYTES("x=9\0y=8\r[z]\0\0") << false
                                        << QByteArray("[s]\na=1\n");
    // clang-format on
}

void tst_PrivateProfile::writeSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    if (!before.isNull())
        writeFile(path(), before);
    QCOMPARE(WritePrivateProfileSectionA("s", text == "<null>" ? nullptr : text.constData(), file().constData()), ok);
    QCOMPARE(readFile(path()), after);
    // A NULL section is refused, even after a successful write. The \0 in the literal and the NUL
    // the compiler adds form the double NUL that ends a list.
    QCOMPARE(WritePrivateProfileSectionA(nullptr, "a=1\0", file().constData()), false);
    QCOMPARE(readFile(path()), after);
}

namespace {

// The key of position n as the host writes it, spelt out independently of
// the code under test.
QByteArray keyOf(int n)
{
    // Pads to two digits and does not cut longer numbers: 5 gives 05 and 100 gives 100.
    return QByteArray::number(n).rightJustified(2, '0');
}

} // namespace

// The numbered-list read against one string read per key, and both against
// the values written out. Each row: file bytes (null: missing), section,
// count, the texts (default "<d>").
void tst_PrivateProfile::numberedRead_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("app");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");

    const QString d("<d>");
    QTest::newRow("in order") << QByteArray("[s]\r\nListCount=3\r\n01=a\r\n02=b\r\n03=c\r\n") << QByteArray("s") << 3 << QStringList{"a", "b", "c"};
    // The keys may stand in a different order than they are counted. 02 and 04 are missing and
    // give the default, and 05 lies beyond the count of 4.
    QTest::newRow("gaps, order, beyond count") << QByteArray("[s]\n03=c\n01=a\n05=e\n") << QByteArray("s") << 4 << QStringList{"a", d, "c", d};
    QTest::newRow("first duplicate key answers") << QByteArray("[s]\n01=a\n01=b\n") << QByteArray("s") << 1 << QStringList{"a"};
    // A key counts only in the exact spelling with two digits, so 1, 001 and 010 supply nothing.
    // Blanks around 02 are trimmed first and do not matter.
    QTest::newRow("keys spelt otherwise") << QByteArray("[s]\n1=x\n001=y\n 02 = b \n010=z\n09=i\n10=j\n") << QByteArray("s") << 10
                                          << QStringList{d, "b", d, d, d, d, d, d, "i", "j"};
    QTest::newRow("bare line and empty key") << QByteArray("[s]\n01\n=v\n02=b\n") << QByteArray("s") << 2 << QStringList{d, "b"};
    QTest::newRow("quotes and blanks") << QByteArray("[s]\n01 = \"x y\" \n02='q'\n03=\"\"\n04=\"a\n05=\n") << QByteArray("s") << 5
                                       << QStringList{"x y", "q", "", "\"a", ""};
    // The blanks in the caller's section name are trimmed. The first section lacks 02, and the
    // second one is not asked.
    QTest::newRow("section in another case, first of two") << QByteArray("[S]\n01=a\n[s]\n01=b\n02=c\n") << QByteArray(" s ") << 2
                                                           << QStringList{"a", d};
    QTest::newRow("missing section") << QByteArray("[t]\n01=a\n") << QByteArray("s") << 2 << QStringList{d, d};
    QTest::newRow("missing file") << QByteArray() << QByteArray("s") << 1 << QStringList{d};
    QTest::newRow("none asked") << QByteArray("[s]\n01=a\n") << QByteArray("s") << 0 << QStringList{};
    // The literal is split after \0 because the digits 02 would otherwise join the escape and form
    // a single byte of value 2.
    QTest::newRow("nul hides") << BYTES("[s]\n01=a\0b\n\0" "02=c\n") << QByteArray("s") << 2 << QStringList{"a", d};
    QTest::newRow("double-byte") << sj("[検索]\n01=値\n02=ソ表\n") << sj("検索") << 2 << QStringList{"値", "ソ表"};
    QTest::newRow("cut and shared double-byte") << QByteArray("[s]\n01=a\x81\n02=\x87\x90\n") << QByteArray("s") << 2
                                                << QStringList{"a\u30FB", "\u2252"};
    // The UTF-16 text passes through the code page, which has no euro sign, so a question mark
    // comes back.
    QTest::newRow("utf-16") << u16("[s]\r\n01=a\r\n02=検\r\n03=\u20AC\r\n") << QByteArray("s") << 3 << QStringList{"a", "検", "?"};
    // The single byte at the end is half a UTF-16 unit, and the value reads as if it were not
    // there.
    QTest::newRow("utf-16 cut") << u16("[s]\r\n01=a") + 'x' << QByteArray("s") << 1 << QStringList{"a"};
    // clang-format on
}

void tst_PrivateProfile::numberedRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, app);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    if (!bytes.isNull())
        writeFile(path(), bytes);
    const QByteArray f = bytes.isNull() ? file("missing.ini") : file();
    QStringList perKey;
    // The blanks at the end of the default must be cut by both ways of reading, which is why the
    // expected text is a plain <d>.
    for (int n = 1; n <= count; ++n)
        perKey << cp932::decode(value(f, app.constData(), keyOf(n).constData(), "<d> \t"));
    QCOMPARE(perKey, expected);
    QCOMPARE(GetPrivateProfileNumberedStrings(app.constData(), count, 2, "<d> \t", f.constData()), expected);
}

// The numbered-list write against one string write per key, each in a
// batch on its own copy of the file. Each row: file bytes (null: missing),
// section, values, whether the write works, the file after.
void tst_PrivateProfile::numberedWrite_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("app");
    QTest::addColumn<QByteArrayList>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("after the last non-blank line") << QByteArray("[s]\r\nListCount=2\r\n;c\r\n\r\n[t]\r\n") << QByteArray("s")
        << QByteArrayList{"a", "b"} << true << QByteArray("[s]\r\nListCount=2\r\n;c\r\n01=a\r\n02=b\r\n\r\n[t]\r\n");
    // Keys already there keep their place, order and spacing; 03 is new and goes after the last
    // non-blank line.
    QTest::newRow("keys there changed in place") << QByteArray("[s]\n02 = x \n01=y\n") << QByteArray("s")
        << QByteArrayList{"a", "b", "c"} << true << QByteArray("[s]\n02 = b \n01=a\n03=c\n");
    QTest::newRow("missing section") << QByteArray("[t]\nk=1") << QByteArray("s") << QByteArrayList{"a", "b"} << true
        << QByteArray("[t]\nk=1\n[s]\n01=a\n02=b\n");
    QTest::newRow("missing file") << QByteArray() << QByteArray("s") << QByteArrayList{"a", "b"} << true
        << QByteArray("[s]\r\n01=a\r\n02=b\r\n");
    QTest::newRow("unterminated last line") << QByteArray("[s]\n;c") << QByteArray("s") << QByteArrayList{"a", "b"} << true
        << QByteArray("[s]\n;c\n01=a\n02=b\n");
    // Values are not quoted or escaped. "=x" gives two equals signs, of which the first splits the
    // line, and "[y]" is harmless behind its key.
    QTest::newRow("values as given") << QByteArray("[s]\n") << QByteArray("s") << QByteArrayList{"", " v ", "=x", "[y]"} << true
        << QByteArray("[s]\n01=\n02= v \n03==x\n04=[y]\n");
    QTest::newRow("section in another case, first of two") << QByteArray("[S]\n[s]\n") << QByteArray("s")
        << QByteArrayList{"a"} << true << QByteArray("[S]\n01=a\n[s]\n");
    // The lead byte takes the closing bracket as its second half, so the header just written is
    // not recognised as one. The next key then finds no section and appends another, and the bulk
    // write has to give the same result.
    QTest::newRow("name that swallows its bracket") << QByteArray("[t]\n") << QByteArray("a\x81") << QByteArrayList{"x", "y"} << true
        << QByteArray("[t]\n[a\x81]\n01=x\n[a\x81]\n02=y\n");
    QTest::newRow("utf-16") << u16("[s]\r\n") << QByteArray("s") << QByteArrayList{sj("値"), "b"} << true
        << u16("[s]\r\n01=値\r\n02=b\r\n");
    // The half unit gets the zero byte that completes it before new text is added, or the rest
    // would be shifted by one byte. mid(2) drops the byte order mark that u16() puts in front.
    QTest::newRow("utf-16 cut") << u16("[s]\r\nk=1") + 'x' << QByteArray("s") << QByteArrayList{"a", "b"} << true
        << u16("[s]\r\nk=1") + QByteArray("x\0", 2) + u16("\r\n01=a\r\n02=b\r\n").mid(2);
    // The bad value stands between two good ones, and neither of those reaches the file.
    QTest::newRow("line break refused") << QByteArray("[s]\n01=a\n") << QByteArray("s") << QByteArrayList{"b", "c\rd", "e"} << false
        << QByteArray("[s]\n01=a\n");
    QByteArrayList many;
    QByteArray manyAfter("[s]\r\n");
    // Goes past 99 so that keys of two and three digits occur in one write.
    for (int n = 1; n <= 150; ++n) {
        many << "v" + QByteArray::number(n);
        manyAfter += QByteArray::number(n).rightJustified(2, '0') + "=v" + QByteArray::number(n) + "\r\n";
    }
    QTest::newRow("150 values") << QByteArray("[s]\r\n") << QByteArray("s") << many << true << manyAfter;
    // clang-format on
}

void tst_PrivateProfile::numberedWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, app);
    QFETCH(QByteArrayList, values);
    QFETCH(bool, ok);
    QFETCH(QByteArray, after);
    // Both ways start from the same bytes on separate files, so the results can be compared with
    // each other and with the row.
    const QByteArray bulk = file("bulk.ini"), perKey = file("keys.ini");
    if (!before.isNull()) {
        writeFile(path("bulk.ini"), before);
        writeFile(path("keys.ini"), before);
    }
    {
        // In a batch like the bulk write below, so that both have the same rule for a refused
        // value: the commit fails and nothing is saved.
        WriteBatch batch(perKey.constData());
        bool all = true;
        // The call stands before && on purpose: with all on the left, the first refusal would skip
        // the remaining writes.
        for (int n = 1; n <= values.size(); ++n)
            all = WritePrivateProfileStringA(app.constData(), keyOf(n).constData(), values[n - 1].constData(),
                                             perKey.constData())
                && all;
        QCOMPARE(all, ok);
        QCOMPARE(batch.commit().ok, ok);
    }
    {
        WriteBatch batch(bulk.constData());
        // The values are packed one after another, each with its NUL. An empty value is a lone
        // NUL, so the number of values has to be passed separately.
        QByteArray packed;
        for (const QByteArray &v : values)
            packed += v + '\0';
        QCOMPARE(WritePrivateProfileNumberedStringsA(app.constData(), packed.constData(), int(values.size()), 2,
                                                     bulk.constData()),
                 ok);
        QCOMPARE(batch.commit().ok, ok);
    }
    // A refused write must not create the missing file, hence the separate expectation for that
    // case.
    QCOMPARE(readFile(path("keys.ini")), before.isNull() && !ok ? QByteArray("<unreadable>") : after);
    QCOMPARE(readFile(path("bulk.ini")), readFile(path("keys.ini")));
}

// The read of one key in every section against GetPrivateProfileIntA per
// listed name, and both against the values written out (default 5).
void tst_PrivateProfile::intOfSections_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes"); // null: missing file
    QTest::addColumn<QList<uint>>("expected");

    // The key is found without regard to case, b lacks it and gets the default 5, and -1 comes
    // back unsigned.
    QTest::newRow("values and a missing key") << QByteArray("[a]\nGroup=1\n[b]\nk=1\n[c]\ngroup = -1\n") << QList<uint>{1, 5, 4294967295u};
    // The integer rules hold here too: digits end at the x, quotes come off, an empty value gives
    // the default 5 and a word gives 0.
    QTest::newRow("value forms") << QByteArray("[a]\nGroup= +7x\n[b]\nGroup=\"3\"\n[c]\nGroup=\n[d]\nGroup=x\n") << QList<uint>{7, 3, 5, 0};
    // The third header has the name of the first, and a lookup by name would find the first. So it
    // yields 2 and not its own 3.
    QTest::newRow("a later header reads the first") << QByteArray("[a]\nGroup=2\n[b]\n[ A ]\nGroup=3\n") << QList<uint>{2, 5, 2};
    QTest::newRow("empty name") << QByteArray("k=9\n[]\nGroup=1\n[a]\n") << QList<uint>{1, 5};
    QTest::newRow("double-byte names") << sj("[ソ]\nGroup=1\n[ゾ]\nGroup=2\n[Ａ]\nGroup=3\n[ａ]\n") << QList<uint>{1, 2, 3, 3};
    // The two spellings are the same character, so the second header counts as a repetition of the
    // first and also yields 1.
    QTest::newRow("shared double-byte") << QByteArray("[\x87\x90]\nGroup=1\n[\x81\xE0]\nGroup=2\n") << QList<uint>{1, 1};
    // In the code page the euro sign becomes a question mark, so both sections are listed as "a?".
    // A lookup of that name finds the second header, which gives 2 twice.
    QTest::newRow("utf-16 name the code page lacks") << u16("[a\u20AC]\r\nGroup=1\r\n[a?]\r\nGroup=2\r\n") << QList<uint>{2, 2};
    QTest::newRow("no sections") << QByteArray("Group=1\n") << QList<uint>{};
    QTest::newRow("missing file") << QByteArray() << QList<uint>{};
    // clang-format on
}

void tst_PrivateProfile::intOfSections()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<uint>, expected);
    if (!bytes.isNull())
        writeFile(path(), bytes);
    const QByteArray f = bytes.isNull() ? file("missing.ini") : file();
    QByteArray names(1 << 12, '\0');
    // Cut to the returned length, since an empty name may put two NULs inside the list.
    names.truncate(GetPrivateProfileSectionNamesA(names.data(), std::uint32_t(names.size()), f.constData()));
    QList<uint> perName;
    if (!names.isEmpty()) {
        // Without this, split() would yield an extra empty name at the end and perName one value
        // too many.
        names.chop(1); // the NUL after the last name
        for (const QByteArray &name : names.split('\0'))
            perName << GetPrivateProfileIntA(name.constData(), "Group", 5, f.constData());
    }
    QCOMPARE(perName, expected);
    // The result has one number per header in file order, so it can be matched with the list of
    // names by position.
    const std::vector<std::uint32_t> all = GetPrivateProfileIntOfSections("Group", 5, f.constData());
    QCOMPARE(QList<uint>(all.begin(), all.end()), expected);
}

void tst_PrivateProfile::utf16_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("app");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("val");
    QTest::addColumn<QByteArray>("after");

    // The last line has no line end and its value is quoted, so the rows also show that both
    // survive an edit elsewhere.
    const QByteArray f = u16("[検索]\r\n A = 1 \r\n\r\n[Σ]\r\nk=\"x\"");
    // The value arrives in the code page and is stored as UTF-16. The blanks around the old value
    // stay.
    QTest::newRow("existing key") << f << sj("検索") << QByteArray("a") << sj("値") << u16("[検索]\r\n A = 値 \r\n\r\n[Σ]\r\nk=\"x\"");
    QTest::newRow("new key") << f << sj("検索") << QByteArray("b") << QByteArray("2")
                             << u16("[検索]\r\n A = 1 \r\nb=2\r\n\r\n[Σ]\r\nk=\"x\"");
    // The last line is ended first, in UTF-16 like the rest, and then the new section follows.
    QTest::newRow("new section") << f << sj("表") << sj("キー") << QByteArray("v")
                                 << u16("[検索]\r\n A = 1 \r\n\r\n[Σ]\r\nk=\"x\"\r\n[表]\r\nキー=v\r\n");
    QTest::newRow("lf file") << u16("[s]\nk=1\n") << QByteArray("s") << QByteArray("n") << QByteArray("2") << u16("[s]\nk=1\nn=2\n");
    // The leftover byte becomes a whole unit before the new text, which keeps the units after it
    // aligned. The mid(2) removes the mark from the middle of the expected bytes.
    QTest::newRow("odd last byte completed") << u16("[s]\r\nk=1") + 'x' << QByteArray("t") << QByteArray("k") << QByteArray("v")
                                            << u16("[s]\r\nk=1") + QByteArray("x\0", 2) + u16("\r\n[t]\r\nk=v\r\n").mid(2);
    // The file has a mark and no line, so the new lines use CR LF as in a missing file.
    QTest::newRow("bom only") << u16("") << QByteArray("s") << QByteArray("k") << QByteArray("v") << u16("[s]\r\nk=v\r\n");
    // clang-format on
}

void tst_PrivateProfile::utf16()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, app);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, val);
    QFETCH(QByteArray, after);
    writeFile(path(), before);
    QVERIFY(WritePrivateProfileStringA(app.constData(), key.constData(), val.constData(), file().constData()));
    QCOMPARE(readFile(path()), after);
    // The round trip must return the code page bytes that were passed in, though the file holds
    // other ones.
    QCOMPARE(value(file(), app.constData(), key.constData()), val);

    char names[64];
    const std::uint32_t n = GetPrivateProfileSectionNamesA(names, sizeof names, file().constData());
    QVERIFY(n > 0);
    // Split into whole names, so a name that merely contains app would not be enough.
    QVERIFY(QByteArray(names, n).split('\0').contains(app));
}

void tst_PrivateProfile::utf16Read()
{
    // Mixes the three line ends in UTF-16, where each is made of two-byte units.
    writeFile(path(), u16("[検索]\r\n A = 1 \r\n;c=2\r\n\r\n[Σ]\nk=\"x\"\rb"));
    QCOMPARE(value(file(), sj("検索").constData(), "a"), QByteArray("1"));
    // Section and key are both given in the other case, and the quotes around the value come off.
    QCOMPARE(value(file(), sj("σ").constData(), "K"), QByteArray("x"));
    QCOMPARE(value(file(), sj("σ").constData(), "c"), QByteArray("<default>"));
    char buf[32];
    // Two names of four and two bytes with one NUL each make 8. The next line compares 9 bytes to
    // include the NUL that closes the list.
    QCOMPARE(GetPrivateProfileSectionNamesA(buf, sizeof buf, file().constData()), 8u);
    QCOMPARE(QByteArray(buf, 9), sj("検索") + BYTES("\0\x83\xB0\0\0"));
    // k="x" and b with one NUL each are 6 + 2 bytes. The bare line b is part of a section read.
    QCOMPARE(GetPrivateProfileSectionA(sj("Σ").constData(), buf, sizeof buf, file().constData()), 8u);
    QCOMPARE(QByteArray(buf, 9), BYTES("k=\"x\"\0b\0\0"));
}

// A UTF-16LE file cut after half a unit: the write that completes the unit
// makes it a character, here the "]" that renames the last header, and the
// next writes find the section by the name the file now gives it.
void tst_PrivateProfile::utf16CompletedUnit()
{
    // The lone byte is the first half of a closing bracket, so until it is completed the last
    // header reads as [a].
    writeFile(path(), u16("[b]\r\n[a]") + ']');
    QVERIFY(WritePrivateProfileStringA("c", "k", "v", file().constData()));
    // Must find the section already in the file. If the write still knew it as a, a second header
    // would be appended.
    QVERIFY(WritePrivateProfileStringA("a]", "k", "1", file().constData()));
    QCOMPARE(readFile(path()), u16("[b]\r\n[a]]\r\nk=1\r\n[c]\r\nk=v\r\n"));
    QCOMPARE(value(file(), "a]", "k"), QByteArray("1"));
}

void tst_PrivateProfile::unchangedWriteLeavesFile()
{
    writeFile(path(), "[s]\r\nk = v \r\n");
    const Identity before = identity(path());
    QThread::msleep(20); // past the timestamp granularity, so a rewrite would show
    // Four writes that leave the bytes as they are: the same value, a missing key, a missing
    // section and the same list. They must not rewrite the file, as that would change its inode or
    // time.
    QVERIFY(WritePrivateProfileStringA("s", "K", "v", file().constData()));
    QVERIFY(WritePrivateProfileStringA("s", "x", nullptr, file().constData()));
    QVERIFY(WritePrivateProfileStringA("x", nullptr, nullptr, file().constData()));
    QVERIFY(WritePrivateProfileSectionA("s", "k = v \0", file().constData()));
    QVERIFY(identity(path()) == before);
}

void tst_PrivateProfile::writeFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory at path") << "dir";
    QTest::newRow("missing folder") << "nofolder";
    QTest::newRow("file as folder") << "filefolder";
    QTest::newRow("empty file name") << "empty";
    QTest::newRow("null file name") << "null";
    QTest::newRow("no write bits (root too)") << "readonly";
}

void tst_PrivateProfile::writeFailures()
{
    QFETCH(QString, kind);
    // Left empty for the kind "empty" and not used for "null".
    QByteArray target;
    const QByteArray original("[s]\r\nk=1\r\n");
    if (kind == "dir") {
        QVERIFY(QDir(m_dir->path()).mkpath("d.ini"));
        target = file("d.ini");
    } else if (kind == "nofolder") {
        target = file("no/such/t.ini");
    } else if (kind == "filefolder") {
        writeFile(path(), original);
        target = file("t.ini/x.ini");
    } else if (kind == "readonly") {
        writeFile(path(), original);
        // Root could write such a file in spite of its mode, so the write has to look at the
        // permission bits itself to refuse.
        QVERIFY(::chmod(path().toLocal8Bit().constData(), 0444) == 0);
        target = file();
    }
    const char *f = kind == "null" ? nullptr : target.constData();
    // The three ways to change a file must all report the failure, deletion included.
    QCOMPARE(WritePrivateProfileStringA("s", "k", "2", f), false);
    QCOMPARE(WritePrivateProfileStringA("s", nullptr, nullptr, f), false);
    QCOMPARE(WritePrivateProfileSectionA("s", "a=1\0", f), false);
    {
        WriteBatch batch(f);
        // The write inside a batch fails at once, since it needs the file's content or a usable
        // path. The commit then fails as well and must say why.
        QCOMPARE(WritePrivateProfileStringA("s", "k", "2", f), false);
        const WriteBatch::Result r = batch.commit();
        QVERIFY(!r.ok);
        QVERIFY2(!r.reason.isEmpty(), qPrintable(kind));
    }
    if (kind == "readonly" || kind == "filefolder") {
        // The file that was in the way still holds its old bytes and can still be read.
        QCOMPARE(readFile(path()), original);
        QCOMPARE(value(file(), "s", "k"), QByteArray("1"));
    }
    if (kind == "dir") {
        QVERIFY(QFileInfo(path("d.ini")).isDir());
        QCOMPARE(value(target, "s", "k"), QByteArray("<default>"));
    }
    // A missing folder must not be created on the way.
    if (kind == "nofolder")
        QVERIFY(!QFileInfo::exists(path("no")));
    // No file with a tilde in its name, hidden ones included, may stay behind after a failed
    // write.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter("~").size(), 0);
    ::chmod(path().toLocal8Bit().constData(), 0644);
}

void tst_PrivateProfile::readOnlyForUser()
{
    // As nobody: a file we may not write in a folder we may write (a rename
    // would succeed), and a file we may not read.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
    const QByteArray original("[s]\r\nk=1\r\n");
    writeFile(path("ro.ini"), original);
    writeFile(path("noread.ini"), original);
    // Write permission without read permission: a write could succeed here only by discarding
    // content it has not seen.
    QVERIFY(::chmod(file("noread.ini").constData(), 0200) == 0);
    const QByteArray ro = file("ro.ini"), noread = file("noread.ini");
    // The checks return numbers because a QVERIFY in the child would not reach this test.
    // asNobody() hands the number back, and 0 means that all steps passed.
    const int code = asNobody([&] {
        if (GetPrivateProfileIntA("s", "k", 7, ro.constData()) != 1)
            return 1;
        if (WritePrivateProfileStringA("s", "k", "2", ro.constData()))
            return 2;
        if (WritePrivateProfileSectionA("s", nullptr, ro.constData()))
            return 3;
        // An unreadable file gives the default, like a missing one. checkFile() below is what
        // tells the two apart.
        if (GetPrivateProfileIntA("s", "k", 7, noread.constData()) != 7)
            return 4;
        if (WritePrivateProfileStringA("s", "k", "2", noread.constData()))
            return 5;
        if (checkFile(noread.constData()).kind != FileStatus::Kind::Unreadable)
            return 6;
        // Not even a batch without a write may report success when the file could not be read.
        WriteBatch batch(noread.constData());
        if (batch.commit().ok)
            return 7;
        return 0;
    });
    QCOMPARE(code, 0);
    // Compared in the parent, which is not limited to the rights of the other user.
    QCOMPARE(readFile(path("ro.ini")), original);
    QCOMPARE(readFile(path("noread.ini")), original);
}

void tst_PrivateProfile::fileSizeLimit()
{
    const QByteArray original("[s]\r\nk=1\r\n");
    writeFile(path(), original);
    const QByteArray f = file();
    // Run in a child because the size limit would stay in force for the tests that follow.
    const int code = inChild([&] {
        // By default this signal ends the process. Ignored, it lets the write return an error,
        // which is the case to be tested.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file of 10 bytes fits into 64, but the new one with its 200-byte value does not,
        // so writing fails halfway.
        rlimit lim{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return 9;
        const QByteArray big(200, 'x');
        if (WritePrivateProfileStringA("s", "k", big.constData(), f.constData()))
            return 1;
        WriteBatch batch(f.constData());
        // Succeeds because a batch collects changes in memory; the limit is met only by the
        // commit, which must report it with a reason.
        if (!WritePrivateProfileStringA("s", "k", big.constData(), f.constData()))
            return 2;
        const WriteBatch::Result r = batch.commit();
        if (r.ok || r.reason.isEmpty())
            return 3;
        return 0;
    });
    QCOMPARE(code, 0);
    QCOMPARE(readFile(path()), original);
    // The only entry is the old file, so the partly written one has been removed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_PrivateProfile::checkFileKinds()
{
    writeFile(path(), "[s]\n");
    QVERIFY(QDir(m_dir->path()).mkpath("d.ini"));
    QCOMPARE(checkFile(file().constData()).kind, FileStatus::Kind::Ok);
    QCOMPARE(checkFile(file("none.ini").constData()).kind, FileStatus::Kind::Missing);
    // A missing folder counts as a missing file and not as a read error.
    QCOMPARE(checkFile(file("no/t.ini").constData()).kind, FileStatus::Kind::Missing);
    QCOMPARE(checkFile("").kind, FileStatus::Kind::Missing);
    const FileStatus dir = checkFile(file("d.ini").constData());
    QCOMPARE(dir.kind, FileStatus::Kind::Unreadable);
    QVERIFY(!dir.reason.isEmpty());
    // Opening a pipe for reading normally waits for a writer. The check and the read after it must
    // come back without waiting and treat it as unreadable.
    QVERIFY(::mkfifo(file("fifo.ini").constData(), 0644) == 0);
    QCOMPARE(checkFile(file("fifo.ini").constData()).kind, FileStatus::Kind::Unreadable);
    QCOMPARE(GetPrivateProfileIntA("s", "k", 3, file("fifo.ini").constData()), 3u);
}

void tst_PrivateProfile::symlinkFollowed()
{
    writeFile(path("target.ini"), "[s]\nk=1\n");
    // The link holds a relative name, which counts from the folder of the link and not from the
    // current one.
    QVERIFY(QFile::link("target.ini", path("link.ini")));
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file("link.ini").constData()));
    // Replacing the file by a rename onto the link's own path would leave a plain file here and
    // the target unchanged.
    QVERIFY(QFileInfo(path("link.ini")).isSymLink());
    QCOMPARE(readFile(path("target.ini")), QByteArray("[s]\nk=2\n"));
    QCOMPARE(value(file("link.ini"), "s", "k"), QByteArray("2"));

    // A dangling link creates its target, and stays a link.
    QVERIFY(QFile::link("new.ini", path("dangling.ini")));
    QVERIFY(WritePrivateProfileStringA("a", "b", "c", file("dangling.ini").constData()));
    QVERIFY(QFileInfo(path("dangling.ini")).isSymLink());
    QCOMPARE(readFile(path("new.ini")), QByteArray("[a]\r\nb=c\r\n"));
}

void tst_PrivateProfile::permissionsKept()
{
    writeFile(path(), "[s]\nk=1\n");
    // Not a usual default, so a replacement file created with default permissions would show.
    QVERIFY(::chmod(file().constData(), 0640) == 0);
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file().constData()));
    struct stat st;
    QVERIFY(::stat(file().constData(), &st) == 0);
    // The mask removes the file type from st_mode and leaves the permission and special bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(readFile(path()), QByteArray("[s]\nk=2\n"));

    // Root editing another user's file leaves it that user's.
    if (::geteuid() == 0) {
        QVERIFY(::chown(file().constData(), 65534, 65534) == 0);
        QVERIFY(WritePrivateProfileStringA("s", "k", "3", file().constData()));
        QVERIFY(::stat(file().constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A path that is not valid in the file system's encoding names the file
    // of exactly those bytes, not another one.
    const QByteArray odd = file() + "\xFF";
    QVERIFY(WritePrivateProfileStringA("s", "k", "v", odd.constData()));
    // Zeroed, so the buffer is terminated whatever the read writes.
    char buf[16] = {};
    QCOMPARE(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, odd.constData()), 1u);
    QCOMPARE(QByteArray(buf), QByteArray("v"));
    struct stat oddSt;
    QVERIFY(::stat(odd.constData(), &oddSt) == 0);
    QCOMPARE(oddSt.st_size, off_t(10)); // "[s]\r\nk=v\r\n"
    // Removed through the raw bytes, the same way it was named. The count below then shows that no
    // file of a similar name was created instead.
    QVERIFY(::unlink(odd.constData()) == 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_PrivateProfile::freshness()
{
    writeFile(path(), "[s]\nk=1\n");
    QCOMPARE(value(file(), "s", "k"), QByteArray("1"));
    // Another program replaces it atomically, same size, at once.
    {
        // QSaveFile renames a new file into place, so the inode differs at once. That is why no
        // pause is needed although size and possibly time are the same.
        QSaveFile other(path());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[s]\nk=2\n");
        QVERIFY(other.commit());
    }
    QCOMPARE(value(file(), "s", "k"), QByteArray("2"));
    // Rewritten in place, same size, a moment later.
    QThread::msleep(20);
    // Inode and size stay the same, so the modification time alone gives the change away. The
    // pause before it makes sure the time differs.
    writeFile(path(), "[s]\nk=3\n");
    QCOMPARE(value(file(), "s", "k"), QByteArray("3"));
    // Our own write followed by another's.
    QVERIFY(WritePrivateProfileStringA("s", "k", "4", file().constData()));
    QThread::msleep(20);
    // The content remembered from our own write must not hide this later change.
    writeFile(path(), "[s]\nk=5\n");
    QCOMPARE(value(file(), "s", "k"), QByteArray("5"));
    // The write has to start from the file as it is now. Starting from its own last version would
    // bring back k=4.
    QVERIFY(WritePrivateProfileStringA("s", "j", "6", file().constData()));
    QCOMPARE(readFile(path()), QByteArray("[s]\nk=5\nj=6\n"));
    QVERIFY(QFile::remove(path()));
    QCOMPARE(value(file(), "s", "k"), QByteArray("<default>"));
}

void tst_PrivateProfile::readScope()
{
    writeFile(path(), "[s]\nk=1\n");
    {
        // While the scope lives, reads keep the version they saw first and do not look for changes
        // on disk.
        ReadScope scope(file().constData());
        QCOMPARE(value(file(), "s", "k"), QByteArray("1"));
        QThread::msleep(20);
        writeFile(path(), "[s]\nk=2\n");
        QCOMPARE(value(file(), "s", "k"), QByteArray("1")); // pinned for the scope
        {
            // Leaving an inner scope must not end the outer one, so the read after it still gives
            // 1.
            ReadScope inner(file().constData());
            QCOMPARE(value(file(), "s", "k"), QByteArray("1"));
        }
        QCOMPARE(value(file(), "s", "k"), QByteArray("1"));
        // A write looks at the file afresh, and reads then see the result.
        QVERIFY(WritePrivateProfileStringA("s", "j", "3", file().constData()));
        // The other program's k=2 is kept by the write, and the scope moves on to the new version.
        QCOMPARE(value(file(), "s", "k"), QByteArray("2"));
        QCOMPARE(value(file(), "s", "j"), QByteArray("3"));
        // A failed write leaves reads as the file is.
        QVERIFY(!WritePrivateProfileStringA("s", "k", "a\nb", file().constData()));
        QCOMPARE(value(file(), "s", "k"), QByteArray("2"));
    }
    // After the scope has ended, a change is noticed again by the next read.
    QThread::msleep(20);
    writeFile(path(), "[s]\nk=4\n");
    QCOMPARE(value(file(), "s", "k"), QByteArray("4"));
}

void tst_PrivateProfile::writeBatch()
{
    const QByteArray original("[s]\r\nk=1\r\n\r\n[t]\r\n");
    writeFile(path(), original);
    const Identity before = identity(path());
    {
        WriteBatch batch(file().constData());
        // Empties the section first, as a save does. The blank line stays, so the keys written
        // next land above it.
        QVERIFY(WritePrivateProfileSectionA("s", "\0", file().constData()));
        QVERIFY(WritePrivateProfileStringA("s", "ListCount", "2", file().constData()));
        QVERIFY(WritePrivateProfileStringA("s", "01", "a", file().constData()));
        QVERIFY(WritePrivateProfileStringA("s", "02", "b", file().constData()));
        // Reads in a batch see the pending changes, while the next comparison of bytes shows that
        // the disk does not have them yet.
        QCOMPARE(value(file(), "s", "01"), QByteArray("a"));
        QCOMPARE(GetPrivateProfileIntA("s", "listcount", 0, file().constData()), 2u);
        QCOMPARE(readFile(path()), original);
        {
            // A batch opened inside another on the same file joins it. Its commit succeeds without
            // writing, and the change to u waits for the outer commit.
            WriteBatch joined(file().constData());
            QVERIFY(WritePrivateProfileStringA("u", "x", "y", file().constData()));
            QVERIFY(joined.commit().ok);
            QCOMPARE(readFile(path()), original);
        }
        const WriteBatch::Result r = batch.commit();
        QVERIFY2(r.ok, qPrintable(r.reason));
    }
    QCOMPARE(readFile(path()), QByteArray("[s]\r\nListCount=2\r\n01=a\r\n02=b\r\n\r\n[t]\r\n[u]\r\nx=y\r\n"));
    // Shows that identity() notices a real write, without which the later checks for an unchanged
    // file would prove nothing.
    QVERIFY(!(identity(path()) == before));

    // Destroyed without commit: nothing reaches the file, reads see it again.
    const QByteArray saved = readFile(path());
    {
        // The batch ends at the brace without a commit, which drops its changes.
        WriteBatch batch(file().constData());
        QVERIFY(WritePrivateProfileStringA("s", "01", "changed", file().constData()));
        QCOMPARE(value(file(), "s", "01"), QByteArray("changed"));
    }
    QCOMPARE(readFile(path()), saved);
    QCOMPARE(value(file(), "s", "01"), QByteArray("a"));

    // Nothing changed: commit succeeds without touching the file.
    const Identity unchanged = identity(path());
    QThread::msleep(20);
    {
        WriteBatch batch(file().constData());
        QVERIFY(WritePrivateProfileStringA("s", "01", "a", file().constData()));
        QVERIFY(batch.commit().ok);
    }
    {
        // The value is changed and then changed back. What counts at the commit is the difference
        // from the file, not that writes took place.
        WriteBatch batch(file().constData());
        QVERIFY(WritePrivateProfileStringA("s", "01", "other", file().constData()));
        QVERIFY(WritePrivateProfileStringA("s", "01", "a", file().constData()));
        QVERIFY(batch.commit().ok);
    }
    QVERIFY(identity(path()) == unchanged);

    // A batch on a missing file that only deletes creates an empty file.
    {
        WriteBatch batch(file("new.ini").constData());
        QVERIFY(WritePrivateProfileStringA("s", nullptr, nullptr, file("new.ini").constData()));
        QVERIFY(batch.commit().ok);
    }
    QCOMPARE(readFile(path("new.ini")), QByteArray(""));
}

void tst_PrivateProfile::writeBatchFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("line break in value") << "cr";
    QTest::newRow("null section") << "null";
    QTest::newRow("changed by another program") << "other";
}

void tst_PrivateProfile::writeBatchFailure()
{
    QFETCH(QString, kind);
    const QByteArray original("[s]\r\nk=1\r\n");
    writeFile(path(), original);
    WriteBatch batch(file().constData());
    // This good change comes first, so the test can show that it is dropped together with what
    // follows.
    QVERIFY(WritePrivateProfileStringA("s", "k", "2", file().constData()));
    if (kind == "cr")
        QVERIFY(!WritePrivateProfileStringA("s", "j", "a\r\nb", file().constData()));
    else if (kind == "null")
        QVERIFY(!WritePrivateProfileStringA(nullptr, "j", "b", file().constData()));
    else {
        // The pause makes the other program's rewrite recognisable by its time; the new content
        // has the same size.
        QThread::msleep(20);
        writeFile(path(), "[s]\r\nk=9\r\n");
    }
    // After a refused write the batch is spoilt and refuses further ones too. A change by another
    // program goes unnoticed until the commit, so that write still succeeds.
    QVERIFY(WritePrivateProfileStringA("s", "m", "3", file().constData()) == (kind == "other"));
    const WriteBatch::Result r = batch.commit();
    QVERIFY(!r.ok);
    QVERIFY(!r.reason.isEmpty());
    // The other program's version wins, and nothing of the batch is merged into it.
    QCOMPARE(readFile(path()), kind == "other" ? QByteArray("[s]\r\nk=9\r\n") : original);
    // A read after the failed commit returns what is on disk and no longer the pending 2.
    QCOMPARE(value(file(), "s", "k"), kind == "other" ? QByteArray("9") : QByteArray("1"));
    QVERIFY(!batch.commit().ok); // closed
}

namespace {

// A generated file: its lines (terminators included) and the entries that a
// lookup finds, by section and key, for checking.
struct Generated {
    // Line ends are part of the elements, so joining them gives the file's exact bytes.
    QList<QByteArray> lines;
    QByteArray bytes() const { return lines.join(); }
};

// The list must not be empty, since there would be no element to return.
QByteArray pick(QRandomGenerator &rng, const QList<QByteArray> &from)
{
    return from[rng.bounded(int(from.size()))];
}

// Splits at LF, CR LF or a lone CR and keeps the ends, so joining the pieces gives the input
// again. "a\r\nb\rc" becomes "a\r\n", "b\r" and "c".
QList<QByteArray> splitLines(const QByteArray &b)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        // A CR with an LF behind it is passed over here, and the LF then ends the line; otherwise
        // CR LF would count as two lines.
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'))) {
            out << b.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < b.size())
        out << b.mid(start);
    return out;
}

} // namespace

void tst_PrivateProfile::randomRoundTrip()
{
    const QList<QByteArray> names{"a",      "B",        "key",    "Key2", sj("ソ"),  sj("ゾ表"),
                                  sj("ゼ"), sj("検索"), sj("ａ"), "x y",  sj("能力")};
    const QList<QByteArray> eols{"\r\n", "\n", "\r"};
    const QList<QByteArray> blanks{"", " ", "\t", "  ", " \t "};
    // Seeds are fixed, so a failure can be repeated from the seed in its message.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator rng(seed);
        Generated g;
        const int count = rng.bounded(1, 25);
        for (int i = 0; i < count; ++i) {
            QByteArray line;
            // Six outcomes for five branches: the default takes 4 and 5, so entries are twice as
            // likely as any other kind of line.
            switch (rng.bounded(6)) {
            case 0:
                line = pick(rng, blanks) + "[" + pick(rng, blanks) + pick(rng, names) + pick(rng, blanks) + "]"
                    + pick(rng, blanks);
                break;
            case 1:
                line = pick(rng, blanks) + ";" + pick(rng, names) + "=c";
                break;
            case 2:
                line = pick(rng, blanks);
                break;
            case 3:
                // The NUL stands before the equals sign and hides it, so the line looks like a
                // bare name. It also ends in a lead byte with nothing after it.
                line = pick(rng, names) + BYTES("\0") + "=junk\x81";
                break;
            default:
                line = pick(rng, blanks) + pick(rng, names) + pick(rng, blanks) + "=" + pick(rng, blanks)
                    + pick(rng, names) + pick(rng, blanks);
                break;
            }
            g.lines << line + pick(rng, eols);
        }
        // In about half of the files the last line loses its end, which is one or two bytes long.
        if (rng.bounded(2))
            g.lines.last().chop(g.lines.last().endsWith("\r\n") ? 2 : 1);
        const QByteArray before = g.bytes();
        writeFile(path(), before);
        const QByteArray app = pick(rng, names), key = pick(rng, names);
        // Contains no quotes and no blanks at its ends, so the read must return it unchanged.
        const QByteArray val = pick(rng, names) + QByteArray::number(seed);

        // Every section's content before, to compare the untouched ones.
        auto sectionsNow = [&] {
            QList<QByteArray> out; // one row per distinct name: duplicates read the first
            QByteArray list(1 << 14, '\0');
            const std::uint32_t n = GetPrivateProfileSectionNamesA(list.data(), std::uint32_t(list.size()),
                                                                   file().constData());
            // The NUL after the last name gives one empty name more, which adds the same row
            // before and after the write.
            for (const QByteArray &name : list.left(n).split('\0')) {
                QByteArray sec(1 << 14, '\0');
                const std::uint32_t m = GetPrivateProfileSectionA(name.constData(), sec.data(),
                                                                  std::uint32_t(sec.size()), file().constData());
                if (!out.contains(name + ":" + sec.left(m)))
                    out << name + ":" + sec.left(m);
            }
            return out;
        };
        const QList<QByteArray> sectionsBefore = sectionsNow();

        QVERIFY(WritePrivateProfileStringA(app.constData(), key.constData(), val.constData(), file().constData()));
        QCOMPARE(value(file(), app.constData(), key.constData()), val);

        // Only a short run of lines may differ: the edited or added key, a
        // new header, and a terminator added to the old last line.
        const QByteArray after = readFile(path());
        const QList<QByteArray> a = splitLines(before), b = splitLines(after);
        qsizetype p = 0;
        while (p < a.size() && p < b.size() && a[p] == b[p])
            ++p;
        // Counted from the end and stopped where the common start begins, so that no line is
        // counted twice.
        qsizetype s = 0;
        while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
            ++s;
        // What is left between the common start and end is the part that changed.
        const qsizetype oldMid = a.size() - p - s, newMid = b.size() - p - s;
        // The largest change is an unterminated last line with a new section behind it: one old
        // line becomes three, namely the same line with its end, the header and the key.
        QVERIFY2(oldMid <= 1 && newMid <= 3 && newMid >= oldMid, qPrintable(QString("seed %1").arg(seed)));
        // If the old line had no end, its successor must be the same text with an end added, or
        // the edited line of the key.
        if (oldMid == 1 && newMid >= 1 && !a[p].endsWith('\n') && !a[p].endsWith('\r'))
            QVERIFY(b[p].startsWith(a[p]) || b[p].contains(key.trimmed()));

        // Every other section reads as before.
        const QList<QByteArray> sectionsAfter = sectionsNow();
        int differing = 0;
        // Counts the rows that were not there before. One is allowed, the section that was written
        // to, whether it is new or changed.
        for (const QByteArray &sec : sectionsAfter)
            differing += sectionsBefore.contains(sec) ? 0 : 1;
        QVERIFY2(differing <= 1, qPrintable(QString("seed %1").arg(seed)));
    }
}

void tst_PrivateProfile::badInput()
{
    QElapsedTimer timer;
    // Random bytes: reads and writes neither crash nor hang, and a write
    // then reads back.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator rng(seed);
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        // The generator fills whole 32-bit numbers, and 64 KiB divides by 4, so no byte stays
        // uninitialised.
        rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        writeFile(path(), bytes);
        char buf[256];
        GetPrivateProfileSectionNamesA(buf, sizeof buf, file().constData());
        GetPrivateProfileSectionA("a", buf, sizeof buf, file().constData());
        QVERIFY(WritePrivateProfileStringA("zz", "k", "v", file().constData()));
        QCOMPARE(value(file(), "zz", "k"), QByteArray("v"));
        // The section zz is added at the end, and the random bytes before it must come through
        // unaltered.
        QVERIFY(readFile(path()).startsWith(bytes));
    }

    // A 10 MB line and a 100 MB file, with generous time bounds.
    QByteArray line = "[s]\nk=" + QByteArray(10 << 20, 'v') + "\n";
    writeFile(path(), line);
    timer.start();
    // The 10 MB value is cut to the 65536 bytes of value()'s buffer less the NUL. The write after
    // it has to carry the whole line.
    QCOMPARE(value(file(), "s", "k").size(), qsizetype(1 << 16) - 1);
    QVERIFY(WritePrivateProfileStringA("s", "j", "1", file().constData()));
    QVERIFY(timer.elapsed() < 10000);
    line.clear();

    QByteArray big;
    big.reserve(100 << 20);
    for (int i = 0; big.size() < (100 << 20); ++i)
        big += "[sec" + QByteArray::number(i) + "]\r\nkey = value " + QByteArray(60, 'x') + "\r\n; comment\r\n\r\n";
    writeFile(path("big.ini"), big);
    const QByteArray bigFile = file("big.ini");
    // Freed before the child is started, so that this copy does not count in the memory measured
    // there.
    big.clear();
    big.squeeze();
    timer.start();
    // Peak memory is counted per process, so a child keeps the earlier tests out of the figure.
    const int code = inChild([&] {
        if (GetPrivateProfileIntA("sec7", "nokey", 5, bigFile.constData()) != 5)
            return 1;
        if (!WritePrivateProfileStringA("sec7", "key", "1", bigFile.constData()))
            return 2;
        if (GetPrivateProfileIntA("sec7", "key", 5, bigFile.constData()) != 1)
            return 3;
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        // ru_maxrss is in KiB; allow a small multiple of the 100 MB file
        // (not under AddressSanitizer, whose shadow memory counts too).
#if defined(__SANITIZE_ADDRESS__)
        return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        // The same exemption for compilers that report the sanitizer through __has_feature and not
        // through a macro.
        return 0;
#endif
#endif
        // Compared in KiB: 800 * 1024 is 800 MB, eight times the file.
        return ru.ru_maxrss < 800 * 1024 ? 0 : 4;
    });
    QCOMPARE(code, 0);
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(QFile::remove(path("big.ini")));

    // NULL pointers where they are allowed, and tiny buffers.
    char tiny[2] = {'X', 'X'};
    // A NULL buffer is accepted even with a size above 0; nothing is written and 0 is returned.
    QCOMPARE(GetPrivateProfileStringA("s", "k", nullptr, nullptr, 10, file().constData()), 0u);
    // There is no file name and room for the NUL alone, so the default d is cut to nothing.
    QCOMPARE(GetPrivateProfileStringA("s", "k", "d", tiny, 1, nullptr), 0u);
    QCOMPARE(tiny[0], '\0');
    QCOMPARE(GetPrivateProfileSectionA(nullptr, tiny, 2, file().constData()), 0u);
    QCOMPARE(GetPrivateProfileSectionNamesA(nullptr, 10, file().constData()), 0u);
    QCOMPARE(GetPrivateProfileIntA("s", "k", 3, ""), 3u);
    QVERIFY(!WritePrivateProfileStringA("s", "k", "v", ""));
    // A scope without a name must be harmless both here and when it is destroyed at the end of the
    // function.
    ReadScope nullScope(nullptr);
    QCOMPARE(checkFile(nullptr).kind, FileStatus::Kind::Missing);
}

void tst_PrivateProfile::memoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer maps more address space than any limit leaves");
#endif
    // 32 MB of one-letter lines: 16 million line records, far more than the
    // limit below leaves room for (or any reserve of address space that the
    // allocator already holds), while the bytes themselves fit.
    const QByteArray lines = QByteArray("a\n").repeated(16 << 20);
    // Written before the child starts, so the limit applies to reading the file and not to
    // preparing it.
    writeFile(path(), lines);
    const QByteArray f = file();
    const int code = inChild([&] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 10;
        // The first number in statm is the size of the address space in pages. It is 0 if the text
        // could not be read as a number, which is checked below.
        const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
        // The limit is set relative to what the process uses already: 48 MiB more, of which the
        // file's bytes take 32.
        const rlim_t limit = pages * rlim_t(::sysconf(_SC_PAGESIZE)) + (48u << 20);
        const rlimit lim{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
            return 11;
        // A failed allocation has to be turned into an ordinary error inside the functions. An
        // exception that gets this far is reported as code 20.
        try {
            const FileStatus status = checkFile(f.constData());
            if (status.kind != FileStatus::Kind::Unreadable)
                return 1;
            // The reason must name the lack of memory, so that it is not taken for a permission
            // problem.
            if (status.reason != QString::fromLocal8Bit(std::strerror(ENOMEM)))
                return 2;
            // Reads find nothing, and no write replaces a file it could not read.
            if (GetPrivateProfileIntA("a", "b", 7, f.constData()) != 7)
                return 3;
            if (WritePrivateProfileStringA("s", "k", "v", f.constData()))
                return 4;
        } catch (...) {
            return 20; // in the program, the end of it
        }
        return 0;
    });
    QCOMPARE(code, 0);
    // Shows that the refused write left the large file complete.
    QCOMPARE(readFile(path()), lines);
}

void tst_PrivateProfile::largeListSpeed()
{
    // The load and save pattern on 32767 numbered keys. The bound only
    // catches a hang; how fast they are, the benchmark says.
    QByteArray bytes("[Search-List]\r\nListCount=32767\r\n");
    for (int i = 1; i <= 32767; ++i)
        bytes += QByteArray::number(i).rightJustified(2, '0') + "=" + sj("エンジン名") + QByteArray::number(i) + "\r\n";
    // Stands behind the list, so the save has to insert its keys ahead of the blank line for the
    // bytes to match at the end.
    bytes += "\r\n[Other]\r\nGroup=0\r\n";
    writeFile(path(), bytes);
    QElapsedTimer timer;
    timer.start();
    {
        // One scope around the loop, so that the file need not be checked again for each of the
        // 32767 reads.
        ReadScope scope(file().constData());
        char buf[256];
        for (int i = 1; i <= 32767; ++i) {
            const QByteArray key = QByteArray::number(i).rightJustified(2, '0');
            const std::uint32_t n = GetPrivateProfileStringA("Search-List", key.constData(), "", buf, sizeof buf,
                                                             file().constData());
            QVERIFY(n > 0);
        }
    }
    const qint64 readMs = timer.elapsed();
    timer.start();
    {
        // One batch around the whole save: the steps work in memory, and the file is written once,
        // at the commit.
        WriteBatch batch(file().constData());
        // Clears the old entries first. The keys are then added at the end of the section one by
        // one, in the order of the original file.
        QVERIFY(WritePrivateProfileSectionA("Search-List", "\0", file().constData()));
        QVERIFY(WritePrivateProfileStringA("Search-List", "ListCount", "32767", file().constData()));
        for (int i = 1; i <= 32767; ++i) {
            const QByteArray key = QByteArray::number(i).rightJustified(2, '0');
            const QByteArray val = sj("エンジン名") + QByteArray::number(i);
            QVERIFY(WritePrivateProfileStringA("Search-List", key.constData(), val.constData(), file().constData()));
        }
        QVERIFY(batch.commit().ok);
    }
    const qint64 writeMs = timer.elapsed();
    QVERIFY2(readMs < 60000 && writeMs < 60000, qPrintable(QString("%1 ms, %2 ms").arg(readMs).arg(writeMs)));
    // The save wrote the same values in the same order, so the file must equal the original,
    // including the section behind the list.
    QCOMPARE(readFile(path()), bytes);
}

QTEST_GUILESS_MAIN(tst_PrivateProfile)
#include "tst_privateprofile.moc"
