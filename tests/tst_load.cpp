// "開く": filling the three lists from the file.

#include "LoadCases.h"
#include "TestUtil.h"

#include "searchlist/SearchList.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testutil;

// Tests write a Search.ini into a temporary folder of their own, open it in a fresh window and
// compare the three list boxes. Message boxes are recorded by a MessageBoxCatcher, which has to
// exist before the open whose messages it should see.
class tst_Load : public QObject {
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void numberedKeys();
    void missingFileGivesEmptyLists();
    void unreadableFileKeepsLists();
    void loadingTwiceGivesSameLists();
    void tooLongSearchList_data();
    void tooLongSearchList();
    void tooManyNames();
    void loadTouchesNothingElse();
};

void tst_Load::lists_data()
{
    // The rows come from a shared helper. lists() fetches its columns by name and type, so the
    // helper must supply file, searchList, engines, groups and cut.
    addLoadCases();
}

void tst_Load::lists()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, searchList);
    QFETCH(QStringList, engines);
    QFETCH(QStringList, groups);
    QFETCH(bool, cut);

    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);

    QCOMPARE(w->lstList->items(), searchList);
    QCOMPARE(w->lstEngine->items(), engines);
    QCOMPARE(w->lstGroup->items(), groups);
    // A row marked cut expects exactly one message for the whole load; the other rows expect none.
    QCOMPARE(boxes.texts.size(), cut ? 1 : 0);
    // A load leaves every list without a current entry.
    QCOMPARE(w->lstList->ListIndex(), -1);
    QCOMPARE(w->lstEngine->ListIndex(), -1);
    QCOMPARE(w->lstGroup->ListIndex(), -1);
}

void tst_Load::numberedKeys()
{
    // Keys 01..09, 10.., 100: a key written without its zero is not read.
    QByteArray file = "[Search-List]\r\nListCount=100\r\n1=one-without-zero\r\n";
    // Starts at 2 because key 1 is already in the file, spelt without its zero. listKey supplies
    // the proper spelling for the rest.
    for (int i = 2; i <= 100; ++i)
        file += listKey(i) + "=e" + QByteArray::number(i) + "\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    auto w = makeWindow();
    open(*w, path);

    // ListCount promises 100 entries, but 01 is missing, so 99 load and the gap leaves no empty
    // row. Key n therefore sits at index n - 2: 02 at 0, 10 at 8, 100 at 98.
    QCOMPARE(w->lstList->ListCount(), 99);
    QCOMPARE(w->lstList->List(0), QString("e2"));
    QCOMPARE(w->lstList->List(7), QString("e9"));
    QCOMPARE(w->lstList->List(8), QString("e10"));
    QCOMPARE(w->lstList->List(98), QString("e100"));
}

void tst_Load::missingFileGivesEmptyLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    // Loaded first so that the list holds an entry; otherwise an open that left the lists alone
    // would pass as well.
    writeFile(path, "[Search-List]\nListCount=1\n01=a\n[E]\n");
    auto w = makeWindow();
    open(*w, path);
    QCOMPARE(w->lstList->ListCount(), 1);

    MessageBoxCatcher boxes;
    open(*w, dir.filePath("gone.ini"));
    QCOMPARE(w->lstList->ListCount(), 0);
    QCOMPARE(w->lstEngine->ListCount(), 0);
    QCOMPARE(w->lstGroup->ListCount(), 0);
    QVERIFY(boxes.texts.isEmpty());
    // Opening a missing file must not create it.
    QVERIFY(!QFile::exists(dir.filePath("gone.ini")));
}

void tst_Load::unreadableFileKeepsLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    // E has no Group key and is listed as an engine, while G has Group=1 and is listed as a group.
    // Both lists thus hold something that the failed open could lose.
    writeFile(path, "[Search-List]\nListCount=1\n01=a\n[E]\n[G]\nGroup=1\n");
    auto w = makeWindow();
    open(*w, path);

    // A directory stands where the file was: it exists but cannot be read.
    const QString blocked = dir.filePath("blocked.ini");
    QVERIFY(QDir().mkdir(blocked));
    MessageBoxCatcher boxes;
    open(*w, blocked);

    QCOMPARE(boxes.titles, QStringList{"Quillmere"});
    QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    // Compared as a prefix, because the text after the path is the system's reason and differs
    // between systems.
    QVERIFY2(boxes.texts.value(0).startsWith(QStringLiteral("ファイルを読み込めませんでした。\n")
                                             + QDir::toNativeSeparators(blocked) + '\n'),
             qPrintable(boxes.texts.value(0)));
    QCOMPARE(w->lstList->items(), QStringList{"a"});
    QCOMPARE(w->lstEngine->items(), QStringList{"E"});
    QCOMPARE(w->lstGroup->items(), QStringList{"G"});
    // Clicks still read the file that was loaded.
    QCOMPARE(w->iniFile().FileName(), path);
}

void tst_Load::loadingTwiceGivesSameLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[Search-List]\nListCount=2\n01=E\n02=G\n[E]\nFrontURL=x\n[G]\nGroup=1\n");
    auto w = makeWindow();
    open(*w, path);
    const QStringList first = w->lstList->items();
    // Put at index 0 without saving. The second open has to replace the list, so this entry must
    // vanish and the old ones must not appear twice.
    w->lstList->AddItem("unsaved edit", 0);
    open(*w, path);
    QCOMPARE(w->lstList->items(), first);
    QCOMPARE(w->lstEngine->items(), QStringList{"E"});
    QCOMPARE(w->lstGroup->items(), QStringList{"G"});
}

void tst_Load::tooLongSearchList_data()
{
    QTest::addColumn<int>("gap"); // a key below the limit that the file lacks, or 0
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("last");
    QTest::newRow("no gap") << 0 << 32767 << "e32767";
    // Keys 1 to 32767 without 2 make 32766 entries. The last is still e32767: key 32768 does not
    // move up to fill the gap.
    QTest::newRow("gap below the limit") << 2 << 32766 << "e32767";
    QTest::newRow("last key of the limit missing") << 32767 << 32766 << "e32766";
}

void tst_Load::tooLongSearchList()
{
    QFETCH(int, gap);
    QFETCH(int, loaded);
    QFETCH(QString, last);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");

    // Keys beyond what the list can hold: the ones up to the limit load, and
    // the user is told how many did and that a save would drop the rest.
    QByteArray file = "[Search-List]\r\nListCount=32768\r\n";
    // Runs one key past the limit of 32767. A gap of 0 matches no key, so that row writes all
    // 32768.
    for (int i = 1; i <= 32768; ++i) {
        if (i != gap)
            file += listKey(i) + "=e" + QByteArray::number(i) + "\r\n";
    }
    writeFile(path, file);
    auto w = makeWindow();
    {
        // Scoped so that this catcher is gone before the second one below starts recording.
        MessageBoxCatcher boxes;
        open(*w, path);
        QCOMPARE(w->lstList->ListCount(), loaded);
        QCOMPARE(w->lstList->List(loaded - 1), last);
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("検索リストが長すぎます。先頭の%1項目だけを読み込みました。"
                                            "このまま保存すると、残りの項目はファイルから消えます。")
                                 .arg(loaded)});
    }

    // A damaged count does not make the load walk two billion keys.
    writeFile(path, "[Search-List]\nListCount=2147483647\n01=a\n02=b\n[Grp]\nGroup=2147483647\n");
    QElapsedTimer clock;
    clock.start();
    MessageBoxCatcher boxes;
    open(*w, path);
    // A generous bound that tells a walk over the whole count from one that stops at the limit; it
    // does not measure speed.
    QVERIFY2(clock.elapsed() < 20000, "load hung on a huge ListCount");
    QCOMPARE(w->lstList->items(), (QStringList{"a", "b"}));
    QCOMPARE(w->lstGroup->items(), QStringList{"Grp"});
    // The count alone exceeds the limit, so the message appears although both existing keys were
    // loaded.
    QCOMPARE(boxes.texts.size(), 1);
}

// More engine and group sections than a list holds: the first 32767 of
// each are listed, and one message after the load says so for both.
void tst_Load::tooManyNames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QByteArray file = "[Search-List]\r\nListCount=1\r\n01=e0\r\n";
    // Writes 32768 engines and as many groups, alternating. With g32768 added below, the engines
    // exceed the limit by one and the groups by two.
    for (int i = 0; i < 32768; ++i)
        file += "[e" + QByteArray::number(i) + "]\r\n[g" + QByteArray::number(i) + "]\r\nGroup=1\r\n";
    file += "[g32768]\r\nGroup=1\r\n";
    writeFile(path, file);
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);
    QCOMPARE(w->lstList->items(), QStringList{"e0"});
    QCOMPARE(w->lstEngine->ListCount(), 32767);
    // Numbering starts at 0, so the 32767th name is e32766 and e32767 is the first left out.
    QCOMPARE(w->lstEngine->List(32766), QString("e32766"));
    QCOMPARE(w->lstGroup->ListCount(), 32767);
    QCOMPARE(w->lstGroup->List(32766), QString("g32766"));
    QCOMPARE(boxes.texts,
             QStringList{QStringLiteral("検索エンジンが多すぎます。先頭の32767項目だけを読み込みました。"
                                        "残りの検索エンジンは表示されませんが、ファイルには残ります。\n"
                                        "グループが多すぎます。先頭の32767項目だけを読み込みました。"
                                        "残りのグループは表示されませんが、ファイルには残ります。")});
}

void tst_Load::loadTouchesNothingElse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray bytes = "[Search-List]\nListCount=1\n01=a\n";
    writeFile(path, bytes);
    auto w = makeWindow();
    w->txtComment->setText("kept");
    // Taken before the load and compared afterwards, so the test does not depend on which state
    // the button starts in.
    const bool deleteEnabled = w->cmdDelete->isEnabled();
    open(*w, path);
    QCOMPARE(w->txtComment->text(), QString("kept"));
    QCOMPARE(w->cmdDelete->isEnabled(), deleteEnabled);
    QCOMPARE(readFile(path), bytes);
}

QTEST_MAIN(tst_Load)
#include "tst_load.moc"
