// "保存": writing the search list back, all or nothing.

#include "TestUtil.h"

#include "profile/IniFile.h"
#include "searchlist/SearchList.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testutil;

namespace {

// What the user can see of the window, to show that a failed or successful
// save changes none of it.
struct WindowState {
    QStringList lists[3];
    int current[3] = {};
    std::vector<int> selected[3];
    QList<bool> enabled;
    QString message, comment, file;

    bool operator==(const WindowState &) const = default;
};

WindowState snapshot(formMain &w)
{
    WindowState s;
    ListBox *lists[3] = {w.lstList, w.lstEngine, w.lstGroup};
    for (int i = 0; i < 3; ++i) {
        s.lists[i] = lists[i]->items();
        s.current[i] = lists[i]->ListIndex();
        s.selected[i] = lists[i]->selectedPositions();
    }
    for (QPushButton *b : w.findChildren<QPushButton *>())
        s.enabled << b->isEnabled();
    s.message = w.txtMessage->text();
    s.comment = w.txtComment->text();
    s.file = w.txtFile->text();
    return s;
}

// A file with everything a save must leave alone: comments, blank lines, odd
// spacing, CRLF, double-byte names, a NUL byte and an invalid sequence.
QByteArray richFile()
{
    return QByteArray("; tests\r\n\r\n[Web]\r\n  FrontURL = http://w/?q=   \r\nEncode=1\r\n\r\n")
        + "[Search-List]\r\nListCount = 2\r\n; keep me\r\n01=Web\r\n" + sj("02=日本\r\n") + "Extra=zzz\r\n\r\n\r\n"
        + sj("[日本]\r\nFrontURL=http://j/") + QByteArray("\0tail\r\nBackURL=\x81\r\n", 18)
        + "[G]\r\nGroup=1\r\n01=Web";
}

} // namespace

class tst_Save : public QObject {
    Q_OBJECT

private slots:
    void keepsEverythingOutsideTheSection();
    void sectionContents_data();
    void sectionContents();
    void emptyEntrySavedAndReloaded();
    void refusedCharacters_data();
    void refusedCharacters();
    void heldCharacters_data();
    void heldCharacters();
    void saveTwiceSameBytes();
    void saveIntoNewlyChosenFile();
    void saveBeforeOpen();
    void failures_data();
    void failures();
    void permissionFailures_data();
    void permissionFailures();
    void diskFull();
    void killedMidSave();
};

void tst_Save::keepsEverythingOutsideTheSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, richFile());
    auto w = makeWindow();
    open(*w, path);
    QCOMPARE(w->lstList->items(), (QStringList{"Web", "日本"}));
    QCOMPARE(w->lstEngine->items(), (QStringList{"Web", "日本"}));

    // Insert the engine 日本 in front of the first entry, delete "Web".
    act(*w, "E1");
    act(*w, "<E");
    act(*w, "L1");
    act(*w, "Del");
    QCOMPARE(w->lstList->items(), (QStringList{"日本", "日本"}));
    act(*w, "L0");
    const WindowState before = snapshot(*w);

    MessageBoxCatcher boxes;
    act(*w, "Save");
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(snapshot(*w) == before);

    const QByteArray expected = QByteArray("; tests\r\n\r\n[Web]\r\n  FrontURL = http://w/?q=   \r\nEncode=1\r\n\r\n")
        + "[Search-List]\r\n; keep me\r\nListCount=2\r\n" + sj("01=日本\r\n02=日本\r\n") + "\r\n\r\n"
        + sj("[日本]\r\nFrontURL=http://j/") + QByteArray("\0tail\r\nBackURL=\x81\r\n", 18)
        + "[G]\r\nGroup=1\r\n01=Web";
    QCOMPARE(readFile(path), expected);
}

void tst_Save::sectionContents_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("empty list") << QByteArray("[Search-List]\nListCount=0\n[E]\n")
                                << QByteArray("[Search-List]\nListCount=0\n[E]\n");
    QTest::newRow("gap renumbered") << QByteArray("[Search-List]\nListCount=3\n01=a\n03=c\n")
                                    << QByteArray("[Search-List]\nListCount=2\n01=a\n02=c\n");
    QTest::newRow("other keys gone")
        << QByteArray("[Search-List]\r\nListCount=1\r\nName=x\r\n01=a\r\n02=old\r\nlone line\r\n[E]\r\n")
        << QByteArray("[Search-List]\r\nListCount=1\r\n01=a\r\n[E]\r\n");
    QTest::newRow("no section yet") << QByteArray("[E]\nFrontURL=x")
                                    << QByteArray("[E]\nFrontURL=x\n[Search-List]\nListCount=0\n");
    // The first section of the name, in any letter case, is the search list
    // the file was loaded from, and the one the save writes; a file holding
    // only a case variant gets no second section.
    QTest::newRow("second header left alone")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[X]\n[Search-List]\nListCount=1\n01=b\n")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[X]\n[Search-List]\nListCount=1\n01=b\n");
    QTest::newRow("case variant written into")
        << QByteArray("[search-list]\r\nListCount=2\r\n01=a\r\n02=b\r\nOld=1\r\n[E]\r\nFrontURL=x\r\n")
        << QByteArray("[search-list]\r\nListCount=2\r\n01=a\r\n02=b\r\n[E]\r\nFrontURL=x\r\n");
    QTest::newRow("case variant after the search list left alone")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[SEARCH-LIST]\nListCount=1\n01=b\n")
        << QByteArray("[Search-List]\nListCount=1\n01=a\n[SEARCH-LIST]\nListCount=1\n01=b\n");
    QByteArray hundred = "[Search-List]\r\nListCount=100\r\n";
    for (int i = 1; i <= 100; ++i)
        hundred += listKey(i) + "=e" + QByteArray::number(i) + "\r\n";
    QTest::newRow("100 entries") << hundred << hundred;
    // clang-format on
}

void tst_Save::sectionContents()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, file);
    auto w = makeWindow();
    open(*w, path);
    act(*w, "Save");
    QCOMPARE(readFile(path), saved);
}

// An empty entry (the engine of a nameless section) is saved with an empty
// value; the next load skips it, as the host does.
void tst_Save::emptyEntrySavedAndReloaded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[]\nFrontURL=x\n[Search-List]\nListCount=1\n01=a\n");
    auto w = makeWindow();
    open(*w, path);
    QCOMPARE(w->lstEngine->items(), QStringList{QString()});
    act(*w, {"L0", "E0", "<E"});
    QCOMPARE(w->lstList->items(), (QStringList{"", "a"}));
    act(*w, "Save");
    QCOMPARE(readFile(path), QByteArray("[]\nFrontURL=x\n[Search-List]\nListCount=2\n01=\n02=a\n"));
    open(*w, path);
    QCOMPARE(w->lstList->items(), QStringList{"a"});
}

// A character the file cannot hold would reach it as "?" (the host reaches a
// UTF-16LE file through code page 932 too): the save is refused, quoting the
// entry and the character, and nothing is written.
void tst_Save::refusedCharacters_data()
{
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("reason");

    QTest::newRow("euro sign") << false << QStringLiteral("価格€100")
                               << QStringLiteral("2番目の項目「価格€100」の「€」(U+20AC)は、"
                                                 "ファイルの文字コード(シフトJIS)で表せない文字です。");
    QTest::newRow("outside the BMP") << false << QStringLiteral("笑😀")
                                     << QStringLiteral("2番目の項目「笑😀」の「😀」(U+1F600)は、"
                                                       "ファイルの文字コード(シフトJIS)で表せない文字です。");
    QTest::newRow("UTF-16LE file") << true << QStringLiteral("€")
                                   << QStringLiteral("2番目の項目「€」の「€」(U+20AC)は、"
                                                     "ファイルの文字コード(シフトJIS)で表せない文字です。");
    QTest::newRow("long entry quoted around it")
        << false << QString(30, 'a') + QStringLiteral("€") + QString(30, 'b')
        << QStringLiteral("2番目の項目「…aaaaaaaaaaaaaaaaaaaa€bbbbbbbbbbbbbbbbbbbb…」の「€」(U+20AC)は、"
                          "ファイルの文字コード(シフトJIS)で表せない文字です。");
}

void tst_Save::refusedCharacters()
{
    QFETCH(bool, utf16);
    QFETCH(QString, comment);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray file = utf16 ? u16("[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n")
                                  : QByteArray("[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n");
    writeFile(path, file);
    auto w = makeWindow();
    open(*w, path);
    act(*w, {"L1", "T:" + comment, "<C"});
    QCOMPARE(w->lstList->items(), (QStringList{"a", comment, "b"}));
    const WindowState before = snapshot(*w);

    MessageBoxCatcher boxes;
    act(*w, "Save");
    QCOMPARE(boxes.texts,
             QStringList{QStringLiteral("保存できませんでした。\n") + QDir::toNativeSeparators(path) + '\n' + reason});
    QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    QVERIFY(snapshot(*w) == before);
    QCOMPARE(readFile(path), file);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Search.ini"});
}

// What Windows itself writes for a character is not refused: the best-fit
// forms, and the characters Linux input methods type for the code page's own.
void tst_Save::heldCharacters_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("best fit e acute") << QStringLiteral("café") << QByteArray("cafe");
    QTest::newRow("wave dash") << QStringLiteral("〜") << QByteArray("\x81\x60");
    QTest::newRow("minus sign") << QStringLiteral("−1")
                                << QByteArray("\x81\x7C"
                                              "1");
}

void tst_Save::heldCharacters()
{
    QFETCH(QString, comment);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[Search-List]\r\nListCount=0\r\n");
    auto w = makeWindow();
    open(*w, path);
    act(*w, {"T:" + comment, "<C"});
    MessageBoxCatcher boxes;
    act(*w, "Save");
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(readFile(path), "[Search-List]\r\nListCount=1\r\n01=" + saved + "\r\n");
}

void tst_Save::saveTwiceSameBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, richFile());
    auto w = makeWindow();
    open(*w, path);
    act(*w, "Save");
    const QByteArray once = readFile(path);
    QVERIFY(once != richFile());
    act(*w, "Save");
    QCOMPARE(readFile(path), once);
}

void tst_Save::saveIntoNewlyChosenFile()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("Search.ini");
    const QString second = dir.filePath("other.ini");
    writeFile(first, "[Search-List]\nListCount=2\n01=a\n02=b\n");
    writeFile(second, "[Search-List]\nListCount=1\n01=z\n[X]\n");
    auto w = makeWindow();
    open(*w, first);
    chooseFile(*w, second);
    act(*w, "Save");
    QCOMPARE(readFile(second), QByteArray("[Search-List]\nListCount=2\n01=a\n02=b\n[X]\n"));
    QCOMPARE(readFile(first), QByteArray("[Search-List]\nListCount=2\n01=a\n02=b\n"));
    // Later clicks read the file last saved to.
    QCOMPARE(w->iniFile().FileName(), second);

    // A file that does not exist yet is created.
    const QString fresh = dir.filePath("fresh.ini");
    chooseFile(*w, fresh);
    act(*w, "Save");
    QCOMPARE(readFile(fresh), QByteArray("[Search-List]\r\nListCount=2\r\n01=a\r\n02=b\r\n"));
}

void tst_Save::saveBeforeOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, "[A]\nk=v\n[Search-List]\nListCount=2\n01=a\n02=b\n");
    auto w = makeWindow();
    chooseFile(*w, path);
    act(*w, "Save");
    QCOMPARE(readFile(path), QByteArray("[A]\nk=v\n[Search-List]\nListCount=0\n"));
}

void tst_Save::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory at the path") << "directory";
    QTest::newRow("folder gone") << "folder";
}

void tst_Save::failures()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    writeFile(path, richFile());
    auto w = makeWindow();
    open(*w, path);
    act(*w, "E0");
    act(*w, "L1");

    QString target;
    if (kind == "directory") {
        target = dir.filePath("dir.ini");
        QVERIFY(QDir().mkdir(target));
    } else {
        target = dir.filePath("gone/Search.ini");
    }
    chooseFile(*w, target);
    const WindowState before = snapshot(*w);

    MessageBoxCatcher boxes;
    act(*w, "Save");
    QCOMPARE(boxes.titles, QStringList{"Quillmere"});
    QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    const QString text = boxes.texts.value(0);
    QVERIFY2(text.startsWith(QStringLiteral("保存できませんでした。\n") + QDir::toNativeSeparators(target) + '\n'),
             qPrintable(text));
    QVERIFY2(text.section('\n', 2).size() > 0, "no reason given");
    QVERIFY(snapshot(*w) == before);
    QCOMPARE(readFile(path), richFile());
    if (kind == "directory")
        QVERIFY(QFileInfo(target).isDir());
    else
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
}

void tst_Save::permissionFailures_data()
{
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::newRow("read-only") << (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("cannot be read") << (QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

void tst_Save::permissionFailures()
{
    QFETCH(QFile::Permissions, permissions);
    QTemporaryDir dir;
    // The unprivileged child must reach the folder, and may write in it.
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
    const QString path = dir.filePath("Search.ini");
    writeFile(path, richFile());
    auto w = makeWindow();
    open(*w, path);
    act(*w, "E0");
    QVERIFY(QFile::setPermissions(path, permissions));

    const int code = asNobody([&] {
        const WindowState before = snapshot(*w);
        MessageBoxCatcher boxes;
        act(*w, "Save");
        if (boxes.texts.size() != 1 || !boxes.texts[0].startsWith(QStringLiteral("保存できませんでした。")))
            return 1;
        if (!(snapshot(*w) == before))
            return 2;
        return 0;
    });
    QCOMPARE(code, 0);
    QCOMPARE(readFile(path), richFile());
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(path) & ~userBits, permissions);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Search.ini"});
}

void tst_Save::diskFull()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    QByteArray file = "[Search-List]\r\nListCount=0\r\n";
    writeFile(path, file);
    auto w = makeWindow();
    open(*w, path);
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("entry number %1").arg(i);
    w->lstList->setItems(many);
    const WindowState before = snapshot(*w);

    // Writes past 4 KB fail with EFBIG, as on a full disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageBoxCatcher boxes;
    act(*w, "Save");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].startsWith(QStringLiteral("保存できませんでした。")));
    QVERIFY(snapshot(*w) == before);
    QCOMPARE(readFile(path), file);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Search.ini"});
}

void tst_Save::killedMidSave()
{
    // A child saves two long lists in turn, over and over; killed at any
    // moment, it leaves the file old or new, byte for byte.
    QTemporaryDir dir;
    const QString path = dir.filePath("Search.ini");
    const QByteArray original = richFile();

    auto savedBytes = [&](const QString &prefix) {
        const QString scratch = dir.filePath("scratch.ini");
        writeFile(scratch, original);
        QStringList entries;
        for (int i = 0; i < 20000; ++i)
            entries << prefix + QString::number(i);
        profile::IniFile ini;
        searchlist::save(ini, scratch, entries);
        const QByteArray bytes = readFile(scratch);
        QFile::remove(scratch);
        return bytes;
    };
    const QList<QByteArray> allowed = {original, savedBytes("a"), savedBytes("b")};
    QVERIFY(allowed[1].size() > 200000);

    // What a killed save may leave beside the file: its own temporary file,
    // which the next save removes, so never more than one.
    auto leftovers = [&] {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("Search.ini"));
        return names;
    };

    // The child runs as on a file system without unnamed temporary files
    // (NFS, for one), where every temporary file has a name until its rename.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLMERE_FAULT_LIB));
    env.insert(QStringLiteral("QUILLMERE_FAULT_NO_TMPFILE"), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + ":verify_asan_link_order=0");

    QRandomGenerator rng(20261222);
    int sawNew = 0;
    for (int round = 0; round < 25; ++round) {
        writeFile(path, original);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(QUILLMERE_SAVE_CHILD), {path});
        QVERIFY(child.waitForStarted());
        // Every other round waits for a first finished save, however slow a
        // busy machine makes the child's start, so that the kill lands in
        // a later save; the others kill at once or within the first save.
        if (round % 2 == 0)
            QVERIFY(child.waitForReadyRead(60000));
        QTest::qWait(int(rng.bounded(0, 150)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        const QByteArray now = readFile(path);
        QVERIFY2(allowed.contains(now), qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        if (now != original)
            ++sawNew;
        profile::IniFile ini;
        ini.setFileName(path);
        QVERIFY(!ini.GetSectionNames().isEmpty());
        QVERIFY2(leftovers().size() <= 1, qPrintable(QStringLiteral("round %1: ").arg(round) + leftovers().join(' ')));
    }
    QVERIFY2(sawNew > 0, "the child never finished a save before it was killed");
    profile::IniFile ini;
    QVERIFY(searchlist::save(ini, path, {QStringLiteral("after")}).ok);
    QCOMPARE(leftovers(), QStringList());
}

QTEST_MAIN(tst_Save)
#include "tst_save.moc"
