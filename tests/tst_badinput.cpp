// Hostile files on the real window: absurd counts, huge and many-sectioned
// files, bytes that are no text, and a file that changes under the window
// between "開く" and "保存". Each action has a generous upper bound on its
// time, there to catch a hang, not to measure speed.

#include "TestUtil.h"

#include "searchlist/SearchList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace testutil;

namespace {

// Far beyond what any of these actions needs, even under the sanitizers.
constexpr qint64 HangMs = 60000;

const QString TooLong = QStringLiteral("検索リストが長すぎます。先頭の%1項目だけを読み込みました。"
                                       "このまま保存すると、残りの項目はファイルから消えます。");

// Runs an action and fails the test when it takes longer than a hang bound.
#define WITHIN_BOUND(what, action)                                                                                     \
    do {                                                                                                               \
        QElapsedTimer clock_;                                                                                          \
        clock_.start();                                                                                                \
        action;                                                                                                        \
        const qint64 ms_ = clock_.elapsed();                                                                           \
        QVERIFY2(ms_ < HangMs, qPrintable(QStringLiteral("%1 took %2 ms").arg(what).arg(ms_)));                        \
    } while (0)

} // namespace

class tst_BadInput : public QObject {
    Q_OBJECT

private slots:
    void hugeListCount();
    void hugeGroupCount();
    void largeFile();
    void manySections();
    void randomBytes();
    void oddBytes_data();
    void oddBytes();
    void fileReplacedByDirectory();
    void fileDeletedBeforeSave();
    void fileChangedBeforeSave();
    void oddLengthUtf16Save();
};

// ListCount 2147483647: the load stops at 32767 keys and says so once.
void tst_BadInput::hugeListCount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path,
              "[Search-List]\r\nListCount=2147483647\r\n01=Web\r\n02=G\r\n32767=last\r\n32768=beyond\r\n"
              "[Web]\r\nFrontURL=http://w/\r\n[G]\r\nGroup=1\r\nListCount=1\r\n01=Web\r\n");
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    WITHIN_BOUND("open", open(*w, path));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts.first(), TooLong.arg(3));
    QCOMPARE(w->lstList->items(), (QStringList{"Web", "G", "last"}));

    WITHIN_BOUND("clicks", {
        act(*w, "L1");
        act(*w, "L2");
    });
    QCOMPARE(w->txtMessage->text(), QStringLiteral("[コメント] last"));
    QTest::qWait(50);
    QCOMPARE(boxes.texts.size(), 1);
}

// A group's member count above 32767 reads as 32767: the click returns, and
// member 32767 is shown but 32768 is not.
void tst_BadInput::hugeGroupCount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    for (const char *count : {"2147483647", "40000"}) {
        writeFile(path,
                  QByteArray("[Big]\r\nGroup=1\r\nListCount=") + count
                      + "\r\n01=first\r\n32767=last\r\n32768=beyond\r\n");
        auto w = makeWindow();
        MessageBoxCatcher boxes;
        WITHIN_BOUND("open", open(*w, path));
        QCOMPARE(w->lstGroup->items(), QStringList{"Big"});
        WITHIN_BOUND("group click", act(*w, "G0"));
        QCOMPARE(w->txtMessage->text(), QStringLiteral("first, last"));
        QVERIFY(boxes.texts.isEmpty());
    }
}

// 50 MB of a section the editor never reads: the open returns, the lists are
// right, and a save that changes nothing leaves every byte.
void tst_BadInput::largeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QByteArray bytes("[Search-List]\r\nListCount=2\r\n01=Web\r\n02=note\r\n[Web]\r\nFrontURL=http://w/?q=\r\n"
                     "[Filler]\r\n");
    const QByteArray pad(1000, 'x');
    for (int i = 0; bytes.size() < 50 * 1024 * 1024; ++i)
        bytes += "k" + QByteArray::number(i) + "=" + pad + "\r\n";
    bytes += "[Last]\r\nFrontURL=http://l/\r\n";
    writeFile(path, bytes);

    auto w = makeWindow();
    MessageBoxCatcher boxes;
    WITHIN_BOUND("open", open(*w, path));
    QCOMPARE(w->lstList->items(), (QStringList{"Web", "note"}));
    QCOMPARE(w->lstEngine->items(), (QStringList{"Web", "Filler", "Last"}));
    WITHIN_BOUND("click", act(*w, "E2"));
    QCOMPARE(w->txtMessage->text(), QStringLiteral("http://l/検索文字列"));
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(readFile(path) == bytes);
}

// 100000 sections: more than a list can hold. The open returns, the engine
// list holds its first 32767 and the user is told so, a click and a save work.
void tst_BadInput::manySections()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QByteArray bytes("[Search-List]\r\nListCount=1\r\n01=S99999\r\n");
    for (int i = 0; i < 100000; ++i)
        bytes += "[S" + QByteArray::number(i).rightJustified(5, '0') + "]\r\nFrontURL=u" + QByteArray::number(i)
            + "\r\n";
    writeFile(path, bytes);

    auto w = makeWindow();
    MessageBoxCatcher boxes;
    WITHIN_BOUND("open", open(*w, path));
    QCOMPARE(w->lstList->items(), QStringList{"S99999"});
    QCOMPARE(w->lstEngine->ListCount(), ListBox::MaxItems);
    QCOMPARE(w->lstEngine->List(0), QStringLiteral("S00000"));
    QCOMPARE(w->lstEngine->List(ListBox::MaxItems - 1), QStringLiteral("S32766"));
    QCOMPARE(boxes.texts,
             QStringList{QStringLiteral("検索エンジンが多すぎます。先頭の32767項目だけを読み込みました。"
                                        "残りの検索エンジンは表示されませんが、ファイルには残ります。")});
    WITHIN_BOUND("click", act(*w, "L0"));
    QCOMPARE(w->txtMessage->text(), QStringLiteral("[検索エンジン] S99999"));
    WITHIN_BOUND("save", act(*w, "Save"));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(readFile(path) == bytes);
}

// Random bytes: opening, clicking every list's first entry and saving work,
// and the save touches nothing but the search list.
void tst_BadInput::randomBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QRandomGenerator rng(20261222);
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    for (char &c : bytes) {
        // Mostly noise, with enough brackets, "=" and line ends to make lines.
        const quint32 r = rng.bounded(64u);
        c = r == 0 ? '[' : r == 1 ? ']' : r == 2 ? '=' : r == 3 ? '\n' : r == 4 ? '\r' : char(rng.bounded(256u));
    }
    writeFile(path, bytes);

    auto w = makeWindow();
    MessageBoxCatcher boxes;
    WITHIN_BOUND("open", open(*w, path));
    for (const auto &[l, first] : {std::pair{w->lstList, "L0"}, {w->lstEngine, "E0"}, {w->lstGroup, "G0"}}) {
        QVERIFY(l->ListCount() <= ListBox::MaxItems);
        if (l->ListCount() > 0)
            WITHIN_BOUND("click", act(*w, first));
    }
    QVERIFY(w->lstEngine->ListCount() + w->lstGroup->ListCount() > 0);
    const QStringList engines = w->lstEngine->items(), groups = w->lstGroup->items();
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    WITHIN_BOUND("open again", open(*w, path));
    QCOMPARE(w->lstEngine->items(), engines);
    QCOMPARE(w->lstGroup->items(), groups);
}

// Bytes that are no valid text: what the lists show, and that a save of the
// search list keeps the other lines' bytes.
void tst_BadInput::oddBytes_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("searchList");
    QTest::addColumn<QStringList>("engines");
    QTest::addColumn<QByteArray>("kept"); // bytes a save must leave in the file

    const QString dot(QChar(0x30FB));
    QTest::newRow("lone lead byte before CR LF")
        << BYTES("[Search-List]\r\nListCount=1\r\n01=a\x81\r\n[F]\r\nFrontURL=u\x81\r\n[G\x81\r\nBackURL=b\r\n")
        << QStringList{"a" + dot} << QStringList{"F"} << BYTES("[F]\r\nFrontURL=u\x81\r\n[G\x81\r\nBackURL=b\r\n");
    QTest::newRow("trail byte 5D is no bracket")
        << BYTES("[Search-List]\r\nListCount=1\r\n01=a\r\n[E]\r\nFrontURL=u\r\n[x\x81]\r\nBackURL=b\r\n")
        << QStringList{"a"} << QStringList{"E"} << BYTES("[E]\r\nFrontURL=u\r\n[x\x81]\r\nBackURL=b\r\n");
    QTest::newRow("invalid and unassigned sequences")
        << BYTES("[\x80\xA0\xFD\xFF]\r\nFrontURL=u\r\n[\x85\x40]\r\nFrontURL=v\r\nx\x81")
        << QStringList{}
        << QStringList{QString(QChar(0x80)) + QChar(0xF8F0) + QChar(0xF8F1) + QChar(0xF8F3), dot}
        << BYTES("[\x80\xA0\xFD\xFF]\r\nFrontURL=u\r\n[\x85\x40]\r\nFrontURL=v\r\nx\x81");
    QTest::newRow("NUL bytes")
        << BYTES("[Search-List]\r\nListCount=2\r\n01=ab\0cd\r\n02=x\r\n[E]\0junk\r\nFrontURL=u\0v\r\n")
        << QStringList{"ab", "x"} << QStringList{"E"} << BYTES("[E]\0junk\r\nFrontURL=u\0v\r\n");
    QTest::newRow("UTF-8 BOM hides the first header")
        << QByteArray("\xEF\xBB\xBF[Search-List]\r\nListCount=1\r\n01=a\r\n[E]\r\nFrontURL=u\r\n")
        << QStringList{} << QStringList{"E"} << QByteArray("\xEF\xBB\xBF[Search-List]\r\nListCount=1\r\n01=a\r\n");
    QTest::newRow("UTF-16LE")
        << u16(QStringLiteral("[Search-List]\r\nListCount=2\r\n01=検索\r\n02=b\r\n[検索]\r\nFrontURL=u\r\n"))
        << QStringList{"検索", "b"} << QStringList{"検索"}
        << u16(QStringLiteral("[検索]\r\nFrontURL=u\r\n")).mid(2);
    // clang-format on
}

void tst_BadInput::oddBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, searchList);
    QFETCH(QStringList, engines);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);

    auto w = makeWindow();
    MessageBoxCatcher boxes;
    WITHIN_BOUND("open", open(*w, path));
    QCOMPARE(w->lstList->items(), searchList);
    QCOMPARE(w->lstEngine->items(), engines);
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    const QByteArray after = readFile(path);
    QVERIFY2(after.contains(kept), after.toPercentEncoding().constData());
    QCOMPARE(after.startsWith("\xFF\xFE"), file.startsWith("\xFF\xFE"));
    WITHIN_BOUND("open again", open(*w, path));
    QCOMPARE(w->lstEngine->items(), engines);
    QCOMPARE(w->lstList->items(), searchList);
}

// Between "開く" and "保存" the file became a directory: the save fails,
// says so, and the directory stays.
void tst_BadInput::fileReplacedByDirectory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[Search-List]\r\nListCount=1\r\n01=a\r\n");
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    WITHIN_BOUND("save", act(*w, "Save"));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("保存できませんでした。")), qPrintable(boxes.texts.first()));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(w->lstList->items(), QStringList{"a"});
}

// The file was deleted between "開く" and "保存": the save makes it afresh.
void tst_BadInput::fileDeletedBeforeSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n[a]\r\nFrontURL=u\r\n");
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);
    QVERIFY(QFile::remove(path));
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(readFile(path), QByteArray("[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n"));
}

// Another program changed the file between "開く" and "保存": the save
// replaces the search list only and keeps that program's other changes.
void tst_BadInput::fileChangedBeforeSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n[a]\r\nFrontURL=old\r\n");
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);
    w->lstList->setItems({"b", "a"});
    const QByteArray other("; added elsewhere\r\n[Search-List]\r\nListCount=1\r\n01=z\r\n[a]\r\nFrontURL=new\r\n"
                           "[n]\r\nGroup=1\r\n");
    writeFile(path, other);
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(readFile(path),
             QByteArray("; added elsewhere\r\n[Search-List]\r\nListCount=2\r\n01=b\r\n02=a\r\n"
                        "[a]\r\nFrontURL=new\r\n[n]\r\nGroup=1\r\n"));
}

// A UTF-16LE file whose last 16-bit unit is cut. The save succeeds without a
// message: every old byte stays where it was, the cut unit is completed with
// a zero byte so that the lines after it stay whole units, and the search
// list reads back.
void tst_BadInput::oddLengthUtf16Save()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray original = u16(QStringLiteral("[E]\r\nFrontURL=u\r\nx")) + "\xFD";
    writeFile(path, original);
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    open(*w, path);
    QCOMPARE(w->lstEngine->items(), QStringList{"E"});
    w->lstList->setItems({"E", "note"});
    WITHIN_BOUND("save", act(*w, "Save"));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(readFile(path),
             original + BYTES("\0")
                 + u16(QStringLiteral("\r\n[Search-List]\r\nListCount=2\r\n01=E\r\n02=note\r\n")).mid(2));
    open(*w, path);
    QCOMPARE(w->lstEngine->items(), QStringList{"E"});
    QCOMPARE(w->lstList->items(), (QStringList{"E", "note"}));
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
