/*
 * Tests IniFile's reads and writes of INI files against literal file bytes and expected texts,
 * with the weight on code page 932 conversion and on results longer than one read buffer. Most
 * tests write a file into a fresh temporary folder, point an IniFile at it and compare what comes
 * back, or what the file then holds. The accessor carries state between calls: file name, section
 * and defaults are set first, and later reads and writes use them. The list operations are checked
 * differently, by running them beside one call per key and demanding the same result.
 */
#include "TestFiles.h"

#include "profile/Cp932.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using profile::IniFile;
using namespace testutil;

namespace {

// n section headers named E0001, E0002, ...; their names as GetSectionNames
// gives them.
std::pair<QByteArray, QString> manySections(int n)
{
    // File and expected list grow in the same loop, so they cannot drift apart. The join puts a
    // NUL between names and none after the last, the form GetSectionNames is expected to return.
    QByteArray file;
    QStringList names;
    for (int i = 1; i <= n; ++i) {
        const QString name = QStringLiteral("E%1").arg(i, 4, 10, QChar(u'0'));
        file += "[" + name.toLatin1() + "]\r\nFrontURL=x\r\n";
        names << name;
    }
    return {file, names.join(QChar(u'\0'))};
}

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, that
// partner runs first and the test repeats for each row it added, so column names and types must
// match the QFETCH lines.
class tst_IniFile : public QObject {
    Q_OBJECT

private slots:
    void getSectionNames_data();
    void getSectionNames();
    void getString_data();
    void getString();
    void getInt_data();
    void getInt();
    void getSectionString_data();
    void getSectionString();
    void writeSection();
    void listsInOneCall_data();
    void listsInOneCall();
    void writeStringEncodes();
    void fileNameInFileSystemEncoding();
    void sectionWithLeadingBlank();
    void leftAnsiBytes_data();
    void leftAnsiBytes();
};

void tst_IniFile::getSectionNames_data()
{
    // clang-format off
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("names");

    const QString nul(QChar(u'\0'));
    // A missing file and an empty one must give the same empty result. The flag is needed because
    // both rows carry an empty byte array.
    QTest::newRow("no file") << false << QByteArray() << QString();
    QTest::newRow("empty file") << true << QByteArray() << QString();
    QTest::newRow("no sections") << true << QByteArray("k=v\r\n") << QString();
    QTest::newRow("one") << true << QByteArray("[A]\r\n") << QStringLiteral("A");
    QTest::newRow("A and B, no NUL after B")
        << true << QByteArray("[A]\r\nk=1\r\n[B]\r\n") << QStringLiteral("A") + nul + QStringLiteral("B");
    // The empty name still takes its place in the list, which is why two NULs stand side by side.
    // Code that takes a double NUL as the end of the list would lose B here.
    QTest::newRow("empty name between")
        << true << QByteArray("[A]\n[]\n[B]\n") << QStringLiteral("A") + nul + nul + QStringLiteral("B");
    QTest::newRow("double-byte names")
        << true << sj("[検索]\n[表示]\n") << QStringLiteral("検索") + nul + QStringLiteral("表示");

    // 10238 bytes of names and NULs: an exact fit, which the operation
    // reports like a list that was cut.
    QByteArray exact;
    QStringList exactNames;
    // A name is "N" and nine digits, 10 bytes, or 11 with its NUL. 10238 / 11 is 930, and one less
    // leaves room for a last name of adjusted length: 929 names take 10219 bytes.
    for (int i = 0; i < 10238 / 11 - 1; ++i) {
        const QString name = QStringLiteral("N%1").arg(i, 9, 10, QChar(u'0'));
        exact += "[" + name.toLatin1() + "]\n";
        exactNames << name;
    }
    // 10238 - 929 * 11 - 1 gives 18: eighteen letters and their NUL fill the remaining 19 bytes
    // exactly. If the buffer size changes, the 10238 here and in the loop above must change
    // together.
    const int rest = 10238 - int(exactNames.size()) * 11 - 1;
    exactNames << QString(rest, u'z');
    exact += "[" + QByteArray(rest, 'z') + "]\n";
    QTest::newRow("exactly fills the first buffer") << true << exact << exactNames.join(nul);

    // 5000 names of 5 bytes, each with a NUL, make the 30000 bytes. That is nearly three times the
    // 10238 of the row above, so enlarging the buffer by a small step once is not enough.
    const auto [big, bigNames] = manySections(5000);
    QTest::newRow("30000 bytes of names") << true << big << bigNames;
    // clang-format on
}

void tst_IniFile::getSectionNames()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, file);
    QFETCH(QString, names);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    if (exists)
        writeFile(path, file);
    IniFile ini;
    ini.setFileName(path);
    // QString compares null and empty as equal, so the rows expecting QString() do not tell the
    // two apart.
    QCOMPARE(ini.GetSectionNames(), names);
}

void tst_IniFile::getString_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultString");
    QTest::addColumn<QString>("value");

    const QByteArray s("[S]\r\n");
    QTest::newRow("value") << s + "k=v\r\n" << QStringLiteral("k") << QString() << QStringLiteral("v");
    QTest::newRow("missing key, empty default") << s + "k=v\r\n" << QStringLiteral("x") << QString() << QString();
    QTest::newRow("missing key, default") << s << QStringLiteral("x") << QStringLiteral("既定") << QStringLiteral("既定");
    QTest::newRow("missing section") << QByteArray("[T]\nk=v\n") << QStringLiteral("k") << QStringLiteral("d")
                                     << QStringLiteral("d");
    // The default stands in for a key that is absent, not for one whose value is empty, so "d"
    // must not appear here.
    QTest::newRow("empty value is not the default")
        << s + "k=\r\n" << QStringLiteral("k") << QStringLiteral("d") << QString();
    QTest::newRow("two double-byte characters")
        << s + sj("k=検索\r\n") << QStringLiteral("k") << QString() << QStringLiteral("検索");
    QTest::newRow("double-byte key")
        << s + sj("表示=はい\r\n") << QStringLiteral("表示") << QString() << QStringLiteral("はい");
    // The explicit length 6 keeps the NUL and the text after it in the key. Without it the QString
    // would end at the NUL and the row would test an ordinary "k".
    QTest::newRow("key cut at its NUL")
        << s + "k=v\r\n" << QString::fromUtf16(u"k\0junk", 6) << QString() << QStringLiteral("v");
    // The lead byte 0x81 has no valid second byte after it. It becomes U+30FB by itself, and the
    // blank that follows survives. In both literals that blank also ends the hex escape, which
    // would otherwise take the "b" as another digit.
    QTest::newRow("stray lead byte in the value")
        << s + "k=a\x81 b\r\n" << QStringLiteral("k") << QString() << QString::fromUtf16(u"a\x30FB b");

    // Lengths around the first buffer: 10239 bytes fill it; 10238 bytes and
    // a double-byte character leave it at 10238, the cut stopping before it.
    const QString fill(10239, u'x');
    QTest::newRow("10239 bytes") << s + "k=" + fill.toLatin1() + "\r\n" << QStringLiteral("k") << QString() << fill;
    // This encodes to 10240 bytes, yet the first read yields 10238, one short of full. A reader
    // that took only a completely filled buffer as the sign of a cut would return the value
    // without its last character.
    const QString straddle = QString(10238, u'x') + QStringLiteral("検");
    QTest::newRow("double-byte character across the end")
        << s + "k=" + profile::cp932::encode(straddle) + "\r\n" << QStringLiteral("k") << QString() << straddle;
    const QString longValue = QString(19998, u'y') + QStringLiteral("索");
    QTest::newRow("20000 bytes")
        << s + "k=" + profile::cp932::encode(longValue) + "\r\n" << QStringLiteral("k") << QString() << longValue;
    // The default passes through the same read as a stored value, so one longer than the buffer
    // must come back whole too.
    const QString longDefault(15000, u'd');
    QTest::newRow("long default") << s << QStringLiteral("x") << longDefault << longDefault;
    // clang-format on
}

void tst_IniFile::getString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, defaultString);
    QFETCH(QString, value);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, file);
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("S"));
    ini.setDefaultString(defaultString);
    const QString got = ini.GetString(key);
    // The lengths are compared first so that a cut in the long rows is reported as two numbers
    // instead of two texts of thousands of characters.
    QCOMPARE(got.size(), value.size());
    QCOMPARE(got, value);
}

void tst_IniFile::getInt_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("defaultInt");
    QTest::addColumn<int>("value");

    QTest::newRow("number") << QByteArray("Group=3") << 0 << 3;
    QTest::newRow("missing key") << QByteArray("Other=3") << 0 << 0;
    QTest::newRow("missing key, other default") << QByteArray("Other=3") << -7 << -7;
    QTest::newRow("negative") << QByteArray("Group=-1") << 0 << -1;
    // Values are taken modulo 2^32 and read as signed: 4294967295 is 2^32 - 1 and gives -1. In the
    // last row 2147483648 gives -2147483648, written as a subtraction because the literal
    // 2147483648 does not fit an int.
    QTest::newRow("all bits set") << QByteArray("Group=4294967295") << 0 << -1;
    QTest::newRow("largest") << QByteArray("Group=2147483647") << 0 << 2147483647;
    QTest::newRow("wraps to negative") << QByteArray("Group=2147483648") << 0 << int(-2147483647 - 1);
    // clang-format on
}

void tst_IniFile::getInt()
{
    QFETCH(QByteArray, line);
    QFETCH(int, defaultInt);
    QFETCH(int, value);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, "[S]\r\n" + line + "\r\n");
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("S"));
    ini.setDefaultInt(defaultInt);
    QCOMPARE(ini.GetInt(QStringLiteral("Group")), value);
}

void tst_IniFile::getSectionString_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");

    const QString nul(QChar(u'\0'));
    // Unlike the list of section names, this text has a NUL after the last line as well. The
    // comment line is left out, and reading stops at the next header.
    QTest::newRow("two lines, NUL after each")
        << QByteArray("[S]\r\na=1\r\n; note\r\nb=2\r\n[T]\r\nc=3\r\n")
        << QStringLiteral("a=1") + nul + QStringLiteral("b=2") + nul;
    QTest::newRow("double-byte lines") << sj("[S]\n01=検索\n") << QStringLiteral("01=検索") + nul;
    QTest::newRow("missing section") << QByteArray("[T]\nc=3\n") << QString();
    QTest::newRow("empty section") << QByteArray("[S]\n[T]\nc=3\n") << QString();

    QByteArray big("[S]\n");
    QString bigText;
    for (int i = 1; i <= 2000; ++i) {
        // arg() replaces both %1 marks, giving "0001=engine 0001". With its NUL a line takes 17
        // bytes, so 2000 lines make 34000, well past one buffer.
        const QString line = QStringLiteral("%1=engine %1").arg(i, 4, 10, QChar(u'0'));
        big += line.toLatin1() + "\n";
        bigText += line + nul;
    }
    QTest::newRow("beyond the first buffer") << big << bigText;
    // clang-format on
}

void tst_IniFile::getSectionString()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, file);
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("S"));
    QCOMPARE(ini.GetSectionString(), text);
}

// The save's sequence: empty the section, then write its keys.
void tst_IniFile::writeSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, "[Search-List]\r\nListCount=3\r\n01=a\r\n; kept\r\n02=b\r\n\r\n[Web]\r\nx=1\r\n");
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("Search-List"));

    // An empty text removes the keys but leaves the header, the comment and the blank line before
    // the next section. The read that follows therefore finds an empty section, not a missing one.
    ini.WriteSectionString(QString());
    QCOMPARE(ini.GetSectionString(), QString());
    QCOMPARE(readFile(path), QByteArray("[Search-List]\r\n; kept\r\n\r\n[Web]\r\nx=1\r\n"));

    ini.WriteString(QStringLiteral("ListCount"), QStringLiteral("1"));
    // The new key goes after the last line that has text, before the blank line, so the gap
    // between the sections is kept.
    QCOMPARE(readFile(path), QByteArray("[Search-List]\r\n; kept\r\nListCount=1\r\n\r\n[Web]\r\nx=1\r\n"));

    const QString nul(QChar(u'\0'));
    const QString lines = QStringLiteral("ListCount=2") + nul + QStringLiteral("01=検索") + nul + QStringLiteral("02=b")
        + nul;
    ini.WriteSectionString(lines);
    QCOMPARE(ini.GetSectionString(), lines);
    QCOMPARE(readFile(path),
             QByteArray("[Search-List]\r\n; kept\r\nListCount=2\r\n") + sj("01=検索")
                 + "\r\n02=b\r\n\r\n[Web]\r\nx=1\r\n");
}

// The reads and writes of a whole list against one call per key, through
// the accessor's own conversions: the default's trailing blanks go, a
// character code page 932 lacks reads and writes as "?", a NUL ends a value
// written.
void tst_IniFile::listsInOneCall_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("values");

    const QString nul(QChar(u'\0'));
    // The section name occurs twice with different Group values, section x has no Group, 02 is
    // missing and 03 is quoted. The single calls meet all of these, and the list operations must
    // treat them alike.
    QTest::newRow("code page 932") << sj("[検索]\r\nGroup=1\r\n01=a\r\n03=\"表\"\r\n[x]\r\n[検索]\r\nGroup=2\r\n")
                                   << QStringLiteral("検索")
                                   << QStringList{QStringLiteral("値"), QStringLiteral("a") + nul + QStringLiteral("b"),
                                                  QStringLiteral("\u20AC"), QString()};
    // Code page 932 has no euro sign, so the first header also reads as "a?" and the two sections
    // share one name once converted.
    QTest::newRow("utf-16") << u16("[a\u20AC]\r\nGroup=1\r\n[a?]\r\n01=x\r\n") << QStringLiteral("a?")
                            << QStringList{QStringLiteral("\u00E9t\u00E9"), QStringLiteral(" v ")};
}

void tst_IniFile::listsInOneCall()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.ini")), each = dir.filePath(QStringLiteral("each.ini"));
    writeFile(one, bytes);
    writeFile(each, bytes);
    IniFile ini;
    ini.setDefaultInt(-3);
    ini.setDefaultString(QStringLiteral("d \u20AC \t"));
    ini.setFileName(one);
    ini.setSection(section);

    // The expected numbers come from one GetInt per listed name, not from literals. The loop
    // leaves the last name selected, so the section is set again before the strings are read.
    QList<std::int32_t> groups;
    for (const QString &name : ini.GetSectionNames().split(QChar(u'\0'))) {
        ini.setSection(name);
        groups << ini.GetInt(QStringLiteral("Group"));
    }
    QCOMPARE(ini.GetIntOfSections(QStringLiteral("Group")), groups);

    ini.setSection(section);
    QStringList strings;
    // Keys are numbered from 1 and padded to two digits, "01" to "04", matching the count 4 and
    // width 2 passed to GetNumberedStrings.
    for (int n = 1; n <= 4; ++n)
        strings << ini.GetString(QString::number(n).rightJustified(2, QLatin1Char('0')));
    QCOMPARE(ini.GetNumberedStrings(4, 2), strings);

    {
        profile::WriteBatch batch(QFile::encodeName(one).constData());
        ini.WriteNumberedStrings(values, 2);
        QVERIFY(batch.commit().ok);
    }
    ini.setFileName(each);
    {
        profile::WriteBatch batch(QFile::encodeName(each).constData());
        // Keys start at 1 and the list at 0, hence n - 1. Both files are committed before their
        // bytes are compared.
        for (qsizetype n = 1; n <= values.size(); ++n)
            ini.WriteString(QString::number(n).rightJustified(2, QLatin1Char('0')), values.at(n - 1));
        QVERIFY(batch.commit().ok);
    }
    QCOMPARE(readFile(one), readFile(each));
    // Two files that were both left untouched would also be equal, so this makes sure that
    // something was written.
    QVERIFY(readFile(one) != bytes);
}

// New file, new section, replaced value: the texts reach the file as code
// page 932, an unmappable character as "?".
void tst_IniFile::writeStringEncodes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("検索"));
    ini.WriteString(QStringLiteral("01"), QStringLiteral("〜€"));
    // The wave dash is stored as the full-width tilde's bytes, so the text in the file is not the
    // exact text handed over.
    QCOMPARE(readFile(path), sj("[検索]\r\n01=～?\r\n"));
    // The second byte of this character in code page 932 is 0x5C, the ASCII backslash, so the
    // value must be handled by characters and not by single bytes.
    ini.WriteString(QStringLiteral("01"), QStringLiteral("表"));
    QCOMPARE(readFile(path), sj("[検索]\r\n01=表\r\n"));
    QCOMPARE(ini.GetString(QStringLiteral("01")), QStringLiteral("表"));
}

// A path is handed over in the file system's encoding: in code page 932 the
// "é" would turn into "e" and name another folder.
void tst_IniFile::fileNameInFileSystemEncoding()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("café")));
    // With both folders present, a wrongly converted path would work without an error. The final
    // check, that no file appeared in "cafe", is what reveals it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cafe")));
    const QString path = dir.filePath(QStringLiteral("café/Search.ini"));
    writeFile(path, "[A]\r\nk=1\r\n");
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral("A"));
    QCOMPARE(ini.GetSectionNames(), QStringLiteral("A"));
    QCOMPARE(ini.GetInt(QStringLiteral("k")), 1);
    ini.WriteString(QStringLiteral("k"), QStringLiteral("2"));
    QCOMPARE(readFile(path), QByteArray("[A]\r\nk=2\r\n"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cafe/Search.ini"))));
}

// Set operations store texts as given; the operations trim the names they
// are handed, so a blank in front still finds the section.
void tst_IniFile::sectionWithLeadingBlank()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Search.ini"));
    writeFile(path, "[Web]\r\nGroup=2\r\n");
    IniFile ini;
    ini.setFileName(path);
    ini.setSection(QStringLiteral(" Web"));
    QCOMPARE(ini.Section(), QStringLiteral(" Web"));
    QCOMPARE(ini.GetInt(QStringLiteral("Group")), 2);
}

void tst_IniFile::leftAnsiBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("left");

    // The count is in code page 932 bytes, not characters, and a character that does not fit whole
    // is dropped: 3 bytes of two double-byte characters leave one, 1 byte leaves none.
    QTest::newRow("negative") << QStringLiteral("abc") << -1 << QString();
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("cut ascii") << QStringLiteral("abc") << 2 << QStringLiteral("ab");
    QTest::newRow("more than the bytes") << QStringLiteral("a検") << 100 << QStringLiteral("a検");
    QTest::newRow("whole double-byte characters") << QStringLiteral("検索") << 4 << QStringLiteral("検索");
    QTest::newRow("inside a double-byte character") << QStringLiteral("検索") << 3 << QStringLiteral("検");
    QTest::newRow("inside the first one") << QStringLiteral("検索") << 1 << QString();
    QTest::newRow("half-width kana is one byte") << QStringLiteral("ｶﾅ検") << 2 << QStringLiteral("ｶﾅ");
    QTest::newRow("NUL counts") << QString::fromUtf16(u"a\0b", 3) << 2 << QString::fromUtf16(u"a\0", 2);
    // The result has been through the code page, so the euro sign comes back as the one-byte "?"
    // and leaves room for the x.
    QTest::newRow("unmappable is ?") << QStringLiteral("€x") << 2 << QStringLiteral("?x");
}

void tst_IniFile::leftAnsiBytes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, left);
    QCOMPARE(IniFile::LeftAnsiBytes(text, count), left);
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
