// "開く": filling the three lists from the file.

#include "TestUtil.h"

#include "searchlist/SearchList.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testutil;

class tst_Load : public QObject {
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void numberedKeys();
    void missingFileGivesEmptyLists();
    void unreadableFileKeepsLists();
    void loadingTwiceGivesSameLists();
    void tooLongSearchList();
    void loadTouchesNothingElse();
};

void tst_Load::lists_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("searchList");
    QTest::addColumn<QStringList>("engines");
    QTest::addColumn<QStringList>("groups");

    QTest::newRow("example file")
        << QByteArray("[Search-List]\r\nListCount=4\r\n01=Web\r\n02=Web and pictures\r\n03=---- news ----\r\n"
                      "04=Pictures\r\n\r\n[Web]\r\nFrontURL=http://w/?q=\r\nEncode=1\r\nBackURL=&x=1\r\n\r\n"
                      "[Pictures]\r\nFrontURL=http://p/?q=\r\nBackURL=\r\n\r\n"
                      "[Web and pictures]\r\nGroup=1\r\nListCount=2\r\n01=Web\r\n02=Pictures\r\n")
        << QStringList{"Web", "Web and pictures", "---- news ----", "Pictures"}
        << QStringList{"Web", "Pictures"} << QStringList{"Web and pictures"};
    QTest::newRow("double-byte names")
        << (sj("[検索]\r\nFrontURL=http://k/\r\n[Search-List]\r\nListCount=2\r\n01=検索\r\n02=ニュース\r\n"
               "[全部]\r\nGroup=2\r\n"))
        << QStringList{"検索", "ニュース"} << QStringList{"検索"} << QStringList{"全部"};
    QTest::newRow("gap in keys")
        << QByteArray("[Search-List]\nListCount=3\n01=a\n03=c\n")
        << QStringList{"a", "c"} << QStringList{} << QStringList{};
    QTest::newRow("empty value skipped")
        << QByteArray("[Search-List]\nListCount=3\n01=a\n02=\n03=c\n")
        << QStringList{"a", "c"} << QStringList{} << QStringList{};
    QTest::newRow("more keys than count")
        << QByteArray("[Search-List]\nListCount=2\n01=a\n02=b\n03=c\n04=d\n05=e\n")
        << QStringList{"a", "b"} << QStringList{} << QStringList{};
    QTest::newRow("keys in any order")
        << QByteArray("[Search-List]\n02=b\nListCount=2\n01=a\n")
        << QStringList{"a", "b"} << QStringList{} << QStringList{};
    for (const char *count : {"", "ListCount=0\n", "ListCount=-5\n", "ListCount=abc\n"}) {
        QTest::addRow("count '%s'", QByteArray(count).trimmed().constData())
            << (QByteArray("[Search-List]\n") + count + "01=a\n02=b\n")
            << QStringList{} << QStringList{} << QStringList{};
    }
    QTest::newRow("no search list")
        << QByteArray("[A]\nFrontURL=x\n[B]\nGroup=1\n")
        << QStringList{} << QStringList{"A"} << QStringList{"B"};
    QTest::newRow("only search list")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{} << QStringList{};
    QTest::newRow("case differs from Search-List")
        << QByteArray("[search-list]\nGroup=1\nListCount=1\n01=a\n[SEARCH-list]\n")
        << QStringList{} << QStringList{} << QStringList{"search-list", "SEARCH-list"};
    QTest::newRow("search list with Group")
        << QByteArray("[Search-List]\nGroup=1\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{} << QStringList{};
    QTest::newRow("group rules")
        << QByteArray("[G1]\nGroup=1\nFrontURL=x\n[E0]\nGroup=0\n[Eneg]\nGroup=-3\n[Enone]\n[G7]\nGroup=7\n[Eempty]\nGroup=\n")
        << QStringList{} << QStringList{"E0", "Eneg", "Enone", "Eempty"} << QStringList{"G1", "G7"};
    QTest::newRow("entry naming no section")
        << QByteArray("[Search-List]\nListCount=1\n01=nowhere\n")
        << QStringList{"nowhere"} << QStringList{} << QStringList{};
    QTest::newRow("two search lists append")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[X]\n[Search-List]\nListCount=1\n01=b\n")
        << QStringList{"a", "a"} << QStringList{"X"} << QStringList{};
    // A single nameless section makes the same empty list of names as no
    // section; beside another one it is an empty name.
    QTest::newRow("lone nameless section")
        << QByteArray("[]\nFrontURL=x\n") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("nameless section beside another")
        << QByteArray("[]\nFrontURL=x\n[Search-List]\nListCount=1\n01=a\n")
        << QStringList{"a"} << QStringList{QString()} << QStringList{};
    QTest::newRow("no sections")
        << QByteArray("; nothing\nk=v\n")
        << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("empty file")
        << QByteArray() << QStringList{} << QStringList{} << QStringList{};
    // clang-format on
}

void tst_Load::lists()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, searchList);
    QFETCH(QStringList, engines);
    QFETCH(QStringList, groups);

    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);

    QCOMPARE(w->lstList->items(), searchList);
    QCOMPARE(w->lstEngine->items(), engines);
    QCOMPARE(w->lstGroup->items(), groups);
    QVERIFY(boxes.texts.isEmpty());
    // A load leaves every list without a current entry.
    QCOMPARE(w->lstList->ListIndex(), -1);
    QCOMPARE(w->lstEngine->ListIndex(), -1);
    QCOMPARE(w->lstGroup->ListIndex(), -1);
}

void tst_Load::numberedKeys()
{
    // Keys 01..09, 10.., 100: a key written without its zero is not read.
    QByteArray file = "[Search-List]\r\nListCount=100\r\n1=one-without-zero\r\n";
    for (int i = 2; i <= 100; ++i)
        file += searchlist::numberedKey(i).toLatin1() + "=e" + QByteArray::number(i) + "\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    auto w = makeWindow();
    open(*w, path);

    QCOMPARE(w->lstList->ListCount(), 99);
    QCOMPARE(w->lstList->List(0), QString("e2"));
    QCOMPARE(w->lstList->List(7), QString("e9"));
    QCOMPARE(w->lstList->List(8), QString("e10"));
    QCOMPARE(w->lstList->List(98), QString("e100"));

    QCOMPARE(searchlist::numberedKey(1), QString("01"));
    QCOMPARE(searchlist::numberedKey(9), QString("09"));
    QCOMPARE(searchlist::numberedKey(10), QString("10"));
    QCOMPARE(searchlist::numberedKey(100), QString("100"));
    QCOMPARE(searchlist::numberedKey(32767), QString("32767"));
}

void tst_Load::missingFileGivesEmptyLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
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
    QVERIFY(!QFile::exists(dir.filePath("gone.ini")));
}

void tst_Load::unreadableFileKeepsLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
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
    w->lstList->AddItem("unsaved edit", 0);
    open(*w, path);
    QCOMPARE(w->lstList->items(), first);
    QCOMPARE(w->lstEngine->items(), QStringList{"E"});
    QCOMPARE(w->lstGroup->items(), QStringList{"G"});
}

void tst_Load::tooLongSearchList()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");

    // One key beyond what the list can hold: the first 32767 load, and the
    // user is told that a save would drop the rest.
    QByteArray file = "[Search-List]\r\nListCount=32768\r\n";
    for (int i = 1; i <= 32768; ++i)
        file += searchlist::numberedKey(i).toLatin1() + "=e" + QByteArray::number(i) + "\r\n";
    writeFile(path, file);
    auto w = makeWindow();
    {
        MessageBoxCatcher boxes;
        open(*w, path);
        QCOMPARE(w->lstList->ListCount(), 32767);
        QCOMPARE(w->lstList->List(32766), QString("e32767"));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].startsWith(QStringLiteral("検索リストが長すぎます。")));
    }

    // A damaged count does not make the load walk two billion keys.
    writeFile(path, "[Search-List]\nListCount=2147483647\n01=a\n02=b\n[Grp]\nGroup=2147483647\n");
    QElapsedTimer clock;
    clock.start();
    MessageBoxCatcher boxes;
    open(*w, path);
    QVERIFY2(clock.elapsed() < 20000, "load hung on a huge ListCount");
    QCOMPARE(w->lstList->items(), (QStringList{"a", "b"}));
    QCOMPARE(w->lstGroup->items(), QStringList{"Grp"});
    QCOMPARE(boxes.texts.size(), 1);
}

void tst_Load::loadTouchesNothingElse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray bytes = "[Search-List]\nListCount=1\n01=a\n";
    writeFile(path, bytes);
    auto w = makeWindow();
    w->txtComment->setText("kept");
    const bool deleteEnabled = w->cmdDelete->isEnabled();
    open(*w, path);
    QCOMPARE(w->txtComment->text(), QString("kept"));
    QCOMPARE(w->cmdDelete->isEnabled(), deleteEnabled);
    QCOMPARE(readFile(path), bytes);
}

QTEST_MAIN(tst_Load)
#include "tst_load.moc"
