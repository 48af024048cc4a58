// The Search.ini layout on its own, without the window: loading, numbered
// lists, entry kinds and the information lines.

#include "LoadCases.h"
#include "TestFiles.h"

#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace testutil;

// Checks the searchlist functions against real Search.ini files, calling them directly with a
// profile::IniFile. A test that needs a file writes its bytes into a temporary folder of its own,
// names the file to an IniFile or passes its path to load() or save(), and compares the result.
// The IniFile carries state between calls, namely its file name and its current section, so
// several tests also check what a call leaves in it. Tests with a _data partner run once for each
// row and share nothing through the class, which has no fields.
class tst_SearchList : public QObject {
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void loadStatus();
    void namesBeyondTheLimit();
    void numberedKey_data();
    void numberedKey();
    void numberedList_data();
    void numberedList();
    void entryKind_data();
    void entryKind();
    void lines();
    void pinnedFile();
    void saveRefusesWhatItCannotWrite_data();
    void saveRefusesWhatItCannotWrite();
};

void tst_SearchList::load_data()
{
    // The columns come from the shared cases as well, so they must keep the names and types that
    // load() fetches: file, searchList, engines, groups and cut.
    addLoadCases();
}

void tst_SearchList::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, searchList);
    QFETCH(QStringList, engines);
    QFETCH(QStringList, groups);
    QFETCH(bool, cut);

    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    profile::IniFile ini;
    const searchlist::Loaded loaded = searchlist::load(ini, path);
    QCOMPARE(loaded.status.kind, profile::FileStatus::Kind::Ok);
    QCOMPARE(loaded.searchList, searchList);
    QCOMPARE(loaded.engines, engines);
    QCOMPARE(loaded.groups, groups);
    QCOMPARE(loaded.searchListCut, cut);
    // Loading names the file in ini by itself, without a setFileName() before it, and leaves the
    // bytes on disk as they were.
    QCOMPARE(ini.FileName(), path);
    QCOMPARE(readFile(path), file);
}

void tst_SearchList::loadStatus()
{
    QTemporaryDir dir;
    const QString before = dir.filePath("Search.ini");
    writeFile(before, "[Search-List]\nListCount=1\n01=a\n");
    profile::IniFile ini;
    // A first good load gives ini a file name, so that the checks below can tell a name that was
    // taken from one that was kept.
    QCOMPARE(searchlist::load(ini, before).searchList, QStringList{"a"});

    // Missing: empty lists, and the name is taken (a save would create it).
    const QString gone = dir.filePath("gone.ini");
    searchlist::Loaded loaded = searchlist::load(ini, gone);
    QCOMPARE(loaded.status.kind, profile::FileStatus::Kind::Missing);
    QVERIFY(loaded.searchList.isEmpty() && loaded.engines.isEmpty() && loaded.groups.isEmpty());
    QCOMPARE(ini.FileName(), gone);
    QVERIFY(!QFile::exists(gone));

    // There but not readable: nothing loaded, the reason given, and ini
    // still names the file loaded before.
    ini.setFileName(before);
    const QString blocked = dir.filePath("blocked.ini");
    // A folder under that name exists but cannot be read as a file. Unlike permission bits, this
    // also holds when the tests run as root.
    QVERIFY(QDir().mkdir(blocked));
    loaded = searchlist::load(ini, blocked);
    QCOMPARE(loaded.status.kind, profile::FileStatus::Kind::Unreadable);
    QVERIFY(!loaded.status.reason.isEmpty());
    QVERIFY(loaded.searchList.isEmpty() && loaded.engines.isEmpty() && loaded.groups.isEmpty());
    QCOMPARE(ini.FileName(), before);
}

// 32768 engine and 32767 group sections: the engines are cut at the limit and
// say so, the groups just fit.
void tst_SearchList::namesBeyondTheLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QByteArray file;
    for (int i = 0; i < 32768; ++i) {
        file += "[e" + QByteArray::number(i) + "]\n";
        // The last pass, i = 32767, adds an engine but no group, so the file has engines e0 to
        // e32767 and groups g0 to g32766. Alternating them shows that each kind is counted by
        // itself: 65535 sections in all, yet the groups are not cut.
        if (i < 32767)
            file += "[g" + QByteArray::number(i) + "]\nGroup=1\n";
    }
    writeFile(path, file);
    profile::IniFile ini;
    const searchlist::Loaded loaded = searchlist::load(ini, path);
    QCOMPARE(loaded.engines.size(), 32767);
    // Counting starts at 0, so the 32767th and last name kept is e32766; e32767 is the one
    // dropped.
    QCOMPARE(loaded.engines.last(), QString("e32766"));
    QVERIFY(loaded.enginesCut);
    QCOMPARE(loaded.groups.size(), 32767);
    QCOMPARE(loaded.groups.last(), QString("g32766"));
    QVERIFY(!loaded.groupsCut);
    QVERIFY(!loaded.searchListCut);
}

void tst_SearchList::numberedKey_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("key");
    // Numbers below 10 are padded to two digits; from 10 on the key is the plain number.
    QTest::newRow("1") << 1 << "01";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "10";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "100";
    QTest::newRow("32767") << 32767 << "32767";
}

void tst_SearchList::numberedKey()
{
    QFETCH(int, n);
    QFETCH(QString, key);
    QCOMPARE(searchlist::numberedKey(n), key);
}

void tst_SearchList::numberedList_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("section"); // the lines under [L]
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("cut");

    QTest::newRow("in order") << QByteArray("ListCount=3\n01=a\n02=b\n03=c\n") << QStringList{"a", "b", "c"} << false;
    // Key 02 is absent and 03 is empty. Both are left out, so d, the fourth entry, becomes the
    // second value: a position in the result is not the number of its key.
    QTest::newRow("gaps and empty values close up")
        << QByteArray("ListCount=4\n01=a\n03=\n04=d\n") << QStringList{"a", "d"} << false;
    QTest::newRow("keys 09, 10 and 100; 1 is no key")
        << QByteArray("ListCount=100\n1=no\n09=nine\n10=ten\n99=x\n100=hundred\n101=beyond\n")
        << QStringList{"nine", "ten", "x", "hundred"} << false;
    QTest::newRow("count missing") << QByteArray("01=a\n") << QStringList{} << false;
    QTest::newRow("count negative") << QByteArray("ListCount=-1\n01=a\n") << QStringList{} << false;
    QTest::newRow("count 32767 reads key 32767")
        << QByteArray("ListCount=32767\n01=a\n32767=z\n32768=beyond\n") << QStringList{"a", "z"} << false;
    // The count alone decides the cut: one more than 32767 sets the flag, and key 32768 is not
    // read although it is there.
    QTest::newRow("count 32768 is cut")
        << QByteArray("ListCount=32768\n01=a\n32767=z\n32768=beyond\n") << QStringList{"a", "z"} << true;
    QTest::newRow("count far too large")
        << QByteArray("ListCount=2147483647\n01=a\n32768=beyond\n") << QStringList{"a"} << true;
    // clang-format on
}

void tst_SearchList::numberedList()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, values);
    QFETCH(bool, cut);

    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[L]\n" + section);
    profile::IniFile ini;
    ini.setFileName(path);
    ini.setSection("L");
    // The pin is taken after the file is named, since without a name there is nothing to pin, and
    // it lasts to the end of the test, past the read.
    const searchlist::PinnedFile pin(ini);
    const searchlist::NumberedList list = searchlist::readNumberedList(ini);
    QCOMPARE(list.values, values);
    QCOMPARE(list.cut, cut);
}

void tst_SearchList::entryKind_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<searchlist::EntryKind>("kind");

    QTest::newRow("Group 1") << "G" << searchlist::EntryKind::Group;
    QTest::newRow("Group 1 and FrontURL") << "GE" << searchlist::EntryKind::Group;
    QTest::newRow("FrontURL") << "E" << searchlist::EntryKind::Engine;
    // Only the value 1 was seen to make a group; with -1 the FrontURL decides, and the entry is an
    // engine.
    QTest::newRow("Group -1 and FrontURL") << "GN" << searchlist::EntryKind::Engine;
    QTest::newRow("Group 0, empty FrontURL") << "Z" << searchlist::EntryKind::Comment;
    QTest::newRow("no section") << "-- note --" << searchlist::EntryKind::Comment;
}

void tst_SearchList::entryKind()
{
    QFETCH(QString, entry);
    QFETCH(searchlist::EntryKind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path,
              "[G]\nGroup=1\n[GE]\nGroup=1\nFrontURL=x\n[E]\nFrontURL=x\n[GN]\nGroup=-1\nFrontURL=x\n"
              "[Z]\nGroup=0\nFrontURL=\n");
    profile::IniFile ini;
    ini.setFileName(path);
    QCOMPARE(searchlist::entryKind(ini, entry), kind);
    // The call leaves ini on the entry's section, even for an entry that has none, so a caller
    // that needs its former section must set it again.
    QCOMPARE(ini.Section(), entry);
}

void tst_SearchList::lines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path,
              sj("[E]\nFrontURL=http://e/?q=\nEncode=1\nBackURL=&b=1\n[F]\nFrontURL=F\nEncode=0\n"
                 "[G]\nGroup=1\nListCount=3\n01=検索\n02=\n03=F\n[H]\nGroup=1\n"));
    profile::IniFile ini;
    ini.setFileName(path);
    // The line is FrontURL, the placeholder for the search words, a mark when Encode is 1, then
    // BackURL. Section F has Encode=0 and no BackURL, so only its FrontURL and the placeholder
    // remain; a missing section leaves the placeholder alone.
    QCOMPARE(searchlist::engineLine(ini, "E"), QStringLiteral("http://e/?q=検索文字列(エンコード)&b=1"));
    QCOMPARE(searchlist::engineLine(ini, "F"), QStringLiteral("F検索文字列"));
    QCOMPARE(searchlist::engineLine(ini, "none"), QStringLiteral("検索文字列"));
    // The empty 02 is dropped before joining, so no doubled comma appears. H has no ListCount and
    // gives an empty line.
    QCOMPARE(searchlist::groupLine(ini, "G"), QStringLiteral("検索, F"));
    QCOMPARE(ini.Section(), QStringLiteral("G"));
    QCOMPARE(searchlist::groupLine(ini, "H"), QString());
}

void tst_SearchList::pinnedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[E]\nFrontURL=old\n");
    profile::IniFile ini;
    // The section is set before any file is named and is still in force after setFileName() below.
    ini.setSection("E");
    {
        // No file named: nothing to pin, and reads find nothing.
        const searchlist::PinnedFile none(ini);
        QCOMPARE(ini.GetString(searchlist::KeyFrontUrl), QString());
    }
    ini.setFileName(path);
    {
        const searchlist::PinnedFile pin(ini);
        QCOMPARE(ini.GetString(searchlist::KeyFrontUrl), QString("old"));
        // The file changes on disk while the pin is held, and the next read must still give the
        // old value. Only when the block ends and the pin is destroyed does a read see the new
        // one.
        writeFile(path, "[E]\nFrontURL=changed\n");
        QCOMPARE(ini.GetString(searchlist::KeyFrontUrl), QString("old"));
    }
    QCOMPARE(ini.GetString(searchlist::KeyFrontUrl), QString("changed"));
}

void tst_SearchList::saveRefusesWhatItCannotWrite_data()
{
    QTest::addColumn<QString>("bad"); // the second of three entries
    QTest::addColumn<int>("at");      // where in it the save stops, or -1

    QTest::newRow("line feed") << "a\nb" << 1;
    QTest::newRow("carriage return") << "\ra" << 0;
    // The length is given because the NUL would otherwise end the string at "ab"; the save stops
    // at index 2.
    QTest::newRow("NUL") << QString::fromUtf16(u"ab\0", 3) << 2;
    QTest::newRow("euro sign") << QStringLiteral("x€") << 1;
    // Positions count UTF-16 units: x is unit 0 and the pair takes units 1 and 2, so 1 is
    // reported.
    QTest::newRow("pair outside the BMP, at its first unit") << QStringLiteral("x😀") << 1;
    QTest::newRow("lone low surrogate") << QString::fromUtf16(u"\xDC00") << 0;
    QTest::newRow("the first of two") << QStringLiteral("€\n") << 0;
    QTest::newRow("best fit is written") << QStringLiteral("é") << -1;
    QTest::newRow("TAB is written") << "a\tb" << -1;
}

void tst_SearchList::saveRefusesWhatItCannotWrite()
{
    QFETCH(QString, bad);
    QFETCH(int, at);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray file("[Search-List]\nListCount=1\n01=old\n");
    writeFile(path, file);
    profile::IniFile ini;
    // The bad text stands between two entries that can be written, so a refusal must name index 1,
    // counted from 0.
    const searchlist::SaveResult result = searchlist::save(ini, path, {"a", bad, "c"});
    if (at == -1) {
        QVERIFY(result.ok);
        QCOMPARE(result.entry, qsizetype(-1));
        // Shows only that the file was rewritten, not which bytes stand for the entry.
        QVERIFY(readFile(path) != file);
        return;
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.entry, qsizetype(1));
    QCOMPARE(result.at, qsizetype(at));
    // A refused save leaves the old file whole, although the entry before the bad one could have
    // been written.
    QCOMPARE(readFile(path), file);
}

// Runs on a QCoreApplication, so this suite needs no display.
QTEST_GUILESS_MAIN(tst_SearchList)
#include "tst_searchlist.moc"
