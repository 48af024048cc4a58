// The list clicks, the information line, the double-click and the commands
// that edit the search list, driven through the shown window as a user would.

#include "TestUtil.h"

#include "profile/Cp932.h"
#include "searchlist/SearchList.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QtTest>

using namespace testutil;

namespace {

// A Search.ini with the search list, engine sections (FrontURL "u:<name>")
// and group sections (Group=1, one member), in code page 932.
QByteArray makeFile(const QStringList &searchList, const QStringList &engines, const QStringList &groups)
{
    // The count comes from the list itself, so ListCount and the numbered keys below cannot
    // disagree. An empty list still gets its section, with ListCount=0.
    QString s = QStringLiteral("[Search-List]\r\nListCount=%1\r\n").arg(searchList.size());
    // Keys count from 1 while the list counts from 0, hence i + 1.
    for (qsizetype i = 0; i < searchList.size(); ++i)
        s += QString::fromLatin1(listKey(int(i + 1))) + '=' + searchList.at(i) + "\r\n";
    // The URL carries the engine's own name, so the information line tells which engine was read:
    // section E yields u:E followed by the search placeholder.
    for (const QString &e : engines)
        s += '[' + e + "]\r\nFrontURL=u:" + e + "\r\n";
    // Group=1 with a single member m:<name> makes a group click show exactly that member, for
    // example m:G1.
    for (const QString &g : groups)
        s += '[' + g + "]\r\nGroup=1\r\nListCount=1\r\n01=m:" + g + "\r\n";
    // Encoding is the last step, over the whole text, so names with double-byte characters reach
    // the file in its code page.
    return profile::cp932::encode(s);
}

// Copies the positions into a plain QList<int>, which QCOMPARE can set against a literal. The
// callers expect rising row order and an empty list when nothing is selected.
QList<int> selected(const ListBox *list)
{
    QList<int> out;
    for (const int i : list->selectedPositions())
        out.append(i);
    return out;
}

// Finds the first item with exactly this text and returns -1 if there is none. Callers must check
// for -1 before they build an action from the row.
int rowOf(const ListBox *list, const QString &text)
{
    return int(list->items().indexOf(text));
}

// Members are destroyed in reverse order, so the window goes before the directory that holds its
// file. Keep dir ahead of w.
struct Loaded {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<formMain> w;
};

// Writes the file first and then opens it in a new window. The caller has to keep the result for
// the whole test: when it goes, the window and the temporary directory go too. Tests that play
// another program writing the file use the path kept in it.
std::unique_ptr<Loaded> load(const QByteArray &bytes)
{
    auto l = std::make_unique<Loaded>();
    l->path = l->dir.filePath("Search.ini");
    writeFile(l->path, bytes);
    l->w = makeWindow();
    open(*l->w, l->path);
    return l;
}

// No section bears these names, so the window takes them for comments; the digit equals the
// starting row, which makes moves easy to follow in the results.
const QStringList Five{"s0", "s1", "s2", "s3", "s4"};
// Not in alphabetical order, so a list that sorted its engines would fail the comparisons by row.
const QStringList Engines{"A", "X", "B"};
const QStringList Groups{"G1", "G2"};

} // namespace

// Qt Test calls the private slots one after another as test functions. A slot whose name ends in
// _data only fills the table for the slot of the same name, which then runs once for each row and
// reads the columns with QFETCH. Column names and types must match in both.
class tst_Lists : public QObject {
    Q_OBJECT

private slots:
    void infoLine_data();
    void infoLine();
    void searchListButtons_data();
    void searchListButtons();
    void clickWithoutCurrentEntry();
    void loadLeavesButtons();
    void pickListsExclude();
    void engineClickDisablesGroupInsertWithNothingToClear();
    void doubleClick_data();
    void doubleClick();
    void doubleClickEmptyTargetOrNoCurrent();
    void commands_data();
    void commands();
    void commandsUpdateButtonsAndLine();
    void commentButtonFollowsBox();
    void commentInsertWithEmptyBox();
    void commentBoxHoldsOneLine_data();
    void commentBoxHoldsOneLine();
    void longTextsNotCut();
    void hugeEntryShownCut();
    void fullList();
    void everyWriteRaisesItsClick();
    void fileChangeShowsAtNextClick();
    void memoEndsWithItsAction();
    void beforeAnyFileIsOpened();
    void largeLists();
};

// Each row gives a file, the object name of a list box, the entry to click in it and the exact
// line expected afterwards. The first rows cover engines, the next ones groups, the last ones the
// kinds of search-list entries.
void tst_Lists::infoLine_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");

    // The line for an engine is FrontURL, this placeholder for the search text, the encode mark if
    // there is one, then BackURL.
    const QString fu = QStringLiteral("検索文字列");
    const QString enc = QStringLiteral("(エンコード)");
    // The mark appears for an Encode above zero: 1 and 7 show it, while 0, -1 and a missing key do
    // not.
    QTest::newRow("engine, Encode 1")
        << QByteArray("[E]\nFrontURL=http://f/?q=\nEncode=1\nBackURL=&b=1\n") << "lstEngine" << "E"
        << "http://f/?q=" + fu + enc + "&b=1";
    QTest::newRow("engine, Encode 7")
        << QByteArray("[E]\nFrontURL=F\nEncode=7\nBackURL=B\n") << "lstEngine" << "E" << "F" + fu + enc + "B";
    QTest::newRow("engine, Encode 0")
        << QByteArray("[E]\nFrontURL=F\nEncode=0\nBackURL=B\n") << "lstEngine" << "E" << "F" + fu + "B";
    QTest::newRow("engine, Encode negative")
        << QByteArray("[E]\nFrontURL=F\nEncode=-1\nBackURL=B\n") << "lstEngine" << "E" << "F" + fu + "B";
    QTest::newRow("engine, Encode missing")
        << QByteArray("[E]\nFrontURL=F\nBackURL=B\n") << "lstEngine" << "E" << "F" + fu + "B";
    // With neither URL present both parts are empty and the placeholder stands alone.
    QTest::newRow("engine, no keys") << QByteArray("[E]\nOther=1\n") << "lstEngine" << "E" << fu;
    QTest::newRow("engine, double-byte")
        << sj("[検索]\r\nFrontURL=http://例/?語=\r\nEncode=1\r\nBackURL=＆終\r\n") << "lstEngine"
        << QStringLiteral("検索") << QStringLiteral("http://例/?語=") + fu + enc + QStringLiteral("＆終");

    // A skipped member leaves no separator behind: M1, an empty 02 and M3 give "M1, M3", not "M1,
    // , M3".
    QTest::newRow("group, empty member skipped")
        << QByteArray("[G]\nGroup=1\nListCount=3\n01=M1\n02=\n03=M3\n") << "lstGroup" << "G" << "M1, M3";
    // Keys that are absent count like empty ones, and the search goes on past them: 01 is missing,
    // 02 is still found.
    QTest::newRow("group, only second member")
        << QByteArray("[G]\nGroup=1\nListCount=3\n02=M2\n") << "lstGroup" << "G" << "M2";
    QTest::newRow("group, keys beyond count unread")
        << QByteArray("[G]\nGroup=1\nListCount=2\n01=a\n02=b\n03=c\n") << "lstGroup" << "G" << "a, b";
    // Group=2 also makes a group, since the entry has to turn up in lstGroup. Members are shown
    // whether or not a section of that name exists.
    QTest::newRow("group, members as stored")
        << sj("[G]\nGroup=2\nListCount=2\n01=ない\n02=x\n") << "lstGroup" << "G" << QStringLiteral("ない, x");
    // Keys have two digits, so 09 is followed by 10. The eight absent keys before them add nothing
    // to the line.
    QTest::newRow("group, tenth member key 10")
        << QByteArray("[G]\nGroup=1\nListCount=10\n09=nine\n10=ten\n") << "lstGroup" << "G" << "nine, ten";
    // Without a usable count no member is read, even though key 01 is there. Missing, 0 and
    // negative counts all leave the line empty.
    QTest::newRow("group, count missing") << QByteArray("[G]\nGroup=1\n01=a\n") << "lstGroup" << "G" << "";
    QTest::newRow("group, count 0") << QByteArray("[G]\nGroup=1\nListCount=0\n01=a\n") << "lstGroup" << "G" << "";
    QTest::newRow("group, count negative")
        << QByteArray("[G]\nGroup=1\nListCount=-2\n01=a\n") << "lstGroup" << "G" << "";
    // The count is the largest 32-bit signed integer. The click must still come back with just the
    // two members that exist, so the work may not grow with the number in the file.
    QTest::newRow("group, count far too large")
        << QByteArray("[G]\nGroup=1\nListCount=2147483647\n01=a\n02=b\n") << "lstGroup" << "G" << "a, b";

    // One file for all kinds, which shows the order of the tests: a Group above zero makes a
    // group, whatever FrontURL says (GE); otherwise a FrontURL that is not empty makes an engine
    // (GN, with Group=-1); everything else is a comment (Z, with Group=0 and an empty FrontURL, or
    // no section at all).
    const QByteArray kinds("[Search-List]\nListCount=6\n01=G\n02=E\n03=-- note --\n04=GE\n05=Z\n06=GN\n"
                           "[G]\nGroup=1\n[E]\nFrontURL=x\n[GE]\nGroup=1\nFrontURL=x\n[Z]\nGroup=0\nFrontURL=\n"
                           "[GN]\nGroup=-1\nFrontURL=x\n");
    QTest::newRow("search list, group") << kinds << "lstList" << "G" << QStringLiteral("[グループ] G");
    QTest::newRow("search list, engine") << kinds << "lstList" << "E" << QStringLiteral("[検索エンジン] E");
    QTest::newRow("search list, no section") << kinds << "lstList" << "-- note --" << QStringLiteral("[コメント] -- note --");
    QTest::newRow("search list, Group 1 and FrontURL") << kinds << "lstList" << "GE" << QStringLiteral("[グループ] GE");
    QTest::newRow("search list, Group -1 and FrontURL") << kinds << "lstList" << "GN" << QStringLiteral("[検索エンジン] GN");
    QTest::newRow("search list, Group 0, empty FrontURL") << kinds << "lstList" << "Z" << QStringLiteral("[コメント] Z");
    QTest::newRow("search list, double-byte comment")
        << sj("[Search-List]\nListCount=1\n01=★ニュース\n") << "lstList" << QStringLiteral("★ニュース")
        << QStringLiteral("[コメント] ★ニュース");
    // clang-format on
}

// Clicks one entry and compares the whole information line. The list box is looked up by object
// name, so one function serves all three lists.
void tst_Lists::infoLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, list);
    QFETCH(QString, entry);
    QFETCH(QString, message);

    auto l = load(file);
    auto *box = l->w->findChild<ListBox *>(list);
    QVERIFY(box);
    const int row = rowOf(box, entry);
    // An entry missing from its list would give row -1 and a meaningless action, so the test stops
    // here and prints the items it did find.
    QVERIFY2(row >= 0, qPrintable(box->items().join('|')));
    // Something else stands in the line first, so that clearing shows.
    l->w->txtMessage->setText("stale");
    // The fourth letter of the object name is also the list's letter in an action: lstGroup with
    // row 0 becomes "G0", lstList with row 2 becomes "L2".
    act(*l->w, list.at(3) + QString::number(row)); // "lstEngine": E
    QCOMPARE(l->w->txtMessage->text(), message);
}

// Up is expected when a row lies above the clicked one, down when a row lies below. A single entry
// has neither.
void tst_Lists::searchListButtons_data()
{
    // clang-format off
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");

    QTest::newRow("only entry") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
    // clang-format on
}

void tst_Lists::searchListButtons()
{
    QFETCH(int, count);
    QFETCH(int, row);
    QFETCH(bool, up);
    QFETCH(bool, down);

    // Takes the first count names, so the text of row n is s<n>, which the check of the line
    // relies on.
    auto l = load(makeFile(Five.mid(0, count), {}, {}));
    formMain &w = *l->w;
    act(w, "L" + QString::number(row));
    QVERIFY(w.cmdDelete->isEnabled());
    QCOMPARE(w.cmdUp->isEnabled(), up);
    QCOMPARE(w.cmdDown->isEnabled(), down);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] s%1").arg(row));
    // The list's buttons are the only ones a search-list click sets.
    QVERIFY(!w.cmdInsertEngine->isEnabled());
    QVERIFY(!w.cmdInsertGroup->isEnabled());
    QVERIFY(!w.cmdInsertComment->isEnabled());
}

// Covers the Click that arrives when a list has no current entry, both after a command and after
// code sets the index to -1. Such a Click touches one button and leaves the line as it was.
void tst_Lists::clickWithoutCurrentEntry()
{
    auto l = load(makeFile({"a", "b", "c"}, {"E"}, {"G"}));
    formMain &w = *l->w;

    // Search list: 削除 goes off, ↑, ↓ and the line stay.
    act(w, "L1");
    // Deleting b takes the current entry away. The ↑ and ↓ states still date from the click on row
    // 1 of three, where both were on.
    act(w, "Del");
    QCOMPARE(w.lstList->items(), (QStringList{"a", "c"}));
    QCOMPARE(w.lstList->ListIndex(), -1);
    QVERIFY(!w.cmdDelete->isEnabled());
    QVERIFY(w.cmdUp->isEnabled());
    QVERIFY(w.cmdDown->isEnabled());
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] b"));
    // ↓ and ↑ enabled with no current entry: nothing to move.
    act(w, "Down");
    act(w, "Up");
    QCOMPARE(w.lstList->items(), (QStringList{"a", "c"}));
    QCOMPARE(w.lstList->ListIndex(), -1);

    // Pick lists: only their own "<" goes off; the line stays.
    act(w, "E0");
    QVERIFY(w.cmdInsertEngine->isEnabled());
    const QString line = w.txtMessage->text();
    QCOMPARE(line, QStringLiteral("u:E検索文字列"));
    // Setting the index from code raises Click just as a mouse click does, so the handler runs
    // here with no current entry.
    w.lstEngine->setListIndex(-1);
    QVERIFY(!w.cmdInsertEngine->isEnabled());
    QCOMPARE(w.txtMessage->text(), line);
    act(w, "G0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("m:G"));
    w.lstGroup->setListIndex(-1);
    QVERIFY(!w.cmdInsertGroup->isEnabled());
    QCOMPARE(w.txtMessage->text(), QStringLiteral("m:G"));
    // Still off since the deletion: clicks in the pick lists do not touch the search list's
    // buttons.
    QVERIFY(!w.cmdDelete->isEnabled());
}

// Opening a file resets the current entries but does not run the click handling: buttons and line
// keep what the last clicks gave them. Other tests start from that state, for instance an insert
// button that is on without a current engine.
void tst_Lists::loadLeavesButtons()
{
    auto l = load(makeFile({"a", "b", "c"}, {"E"}, {"G"}));
    formMain &w = *l->w;
    act(w, "L1");
    act(w, "E0");
    act(w, "T:note");
    const QString line = w.txtMessage->text();
    // Reads the buttons afresh at each call, always in the same order, so the states before and
    // after the load can be compared as one list.
    const auto states = [&w] {
        return QList<bool>{w.cmdInsertEngine->isEnabled(), w.cmdInsertGroup->isEnabled(),
                           w.cmdDelete->isEnabled(),       w.cmdUp->isEnabled(),
                           w.cmdDown->isEnabled(),         w.cmdInsertComment->isEnabled()};
    };
    // Only the group insert is off, because the last pick-list click was on an engine. Row 1 of
    // three allows both moves, and the typed note allows the comment insert.
    const QList<bool> before{true, false, true, true, true, true};
    QCOMPARE(states(), before);

    act(w, "Open");
    QCOMPARE(w.lstList->ListIndex(), -1);
    QCOMPARE(w.lstEngine->ListIndex(), -1);
    // Had the load raised Clicks with no current entry, 削除 and the engine insert would be off now.
    QCOMPARE(states(), before);
    QCOMPARE(w.txtMessage->text(), line);
}

// At most one pick list holds a selection. A click in one list clears the flags and the current
// entry of the other and switches the other's insert button off. In the actions, ^ is a
// Ctrl+click, which toggles one row, and + extends the selection from the last plain click.
void tst_Lists::pickListsExclude()
{
    auto l = load(makeFile({}, {"E0", "E1", "E2"}, {"G0", "G1", "G2"}));
    formMain &w = *l->w;

    act(w, "G0");
    // Two selected rows with a gap between them, so the clearing below has to reach every row and
    // not just the current one.
    act(w, "^G2");
    QCOMPARE(selected(w.lstGroup), (QList<int>{0, 2}));
    QVERIFY(w.cmdInsertGroup->isEnabled());

    act(w, "E1");
    QCOMPARE(w.lstGroup->ListIndex(), -1);
    QCOMPARE(selected(w.lstGroup), QList<int>{});
    QVERIFY(!w.cmdInsertGroup->isEnabled());
    QVERIFY(w.cmdInsertEngine->isEnabled());
    QCOMPARE(w.txtMessage->text(), QStringLiteral("u:E1検索文字列"));

    act(w, "+E2");
    QCOMPARE(selected(w.lstEngine), (QList<int>{1, 2}));
    act(w, "G1");
    QCOMPARE(w.lstEngine->ListIndex(), -1);
    QCOMPARE(selected(w.lstEngine), QList<int>{});
    QVERIFY(!w.cmdInsertEngine->isEnabled());
    QVERIFY(w.cmdInsertGroup->isEnabled());
    QCOMPARE(w.txtMessage->text(), QStringLiteral("m:G1"));
}

// After the second load the group list is empty but its insert button is still on. There is no
// group row left to deselect, so the engine click has to switch that button off all the same.
void tst_Lists::engineClickDisablesGroupInsertWithNothingToClear()
{
    QTemporaryDir dir;
    const QString withGroups = dir.filePath("a.ini");
    const QString noGroups = dir.filePath("b.ini");
    writeFile(withGroups, makeFile({}, {}, {"G"}));
    writeFile(noGroups, makeFile({}, {"E"}, {}));
    auto w = makeWindow();
    open(*w, withGroups);
    act(*w, "G0");
    QVERIFY(w->cmdInsertGroup->isEnabled());
    // The same window opens the second file, which keeps the button states of the first; a new
    // window would have nothing left over to test.
    open(*w, noGroups);
    QCOMPARE(w->lstGroup->ListCount(), 0);
    QVERIFY(w->cmdInsertGroup->isEnabled());
    act(*w, "E0");
    QVERIFY(!w->cmdInsertGroup->isEnabled());
    QVERIFY(w->cmdInsertEngine->isEnabled());
}

// Each row gives the actions beforehand, the search-list row to double-click, and the selection,
// current entry, line and insert buttons expected afterwards. A current entry of -1 means none.
void tst_Lists::doubleClick_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("before");    // actions that set the scene
    QTest::addColumn<int>("entry");             // search-list row double-clicked
    QTest::addColumn<QList<int>>("engineSel");
    QTest::addColumn<int>("engineCurrent");
    QTest::addColumn<QList<int>>("groupSel");
    QTest::addColumn<int>("groupCurrent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("engineInsert");
    QTest::addColumn<bool>("groupInsert");

    // Search list: 0 "B", 1 "G2", 2 "b" and 5 " B" (engine entries: the file finds [B] for them), 3 "A",
    // 4 "Gx" (a group not in the list).
    // Engines A X B A; groups G1 G2.
    QTest::newRow("engine, two equal items")
        << QStringList{"G1"} << 3 << QList<int>{0, 3} << 3 << QList<int>{} << -1 << "u:A検索文字列" << true << false;
    // Rows 1 and 2 are selected before; the double-click leaves just row 2, where "B" stands.
    QTest::newRow("engine, other selection dropped")
        << QStringList{"E1", "^E2"} << 0 << QList<int>{2} << 2 << QList<int>{} << -1 << "u:B検索文字列" << true << false;
    // Finding a group is a group click like any other, so the engine selected before loses its
    // selection and its current mark.
    QTest::newRow("group")
        << QStringList{"E1"} << 1 << QList<int>{} << -1 << QList<int>{1} << 1 << "m:G2" << false << true;
    // The search clears every flag of the group list, but the current entry stays at row 1.
    // Writing the flags raises Clicks for that entry, and so the line ends as m:G2 instead of
    // naming Gx, and the group insert stays on.
    QTest::newRow("not found, target has a current entry")
        << QStringList{"G0", "^G1"} << 4 << QList<int>{} << -1 << QList<int>{} << 1 << "m:G2" << false << true;
    // The pick list is searched for the very text: letter case and blanks count.
    QTest::newRow("other letter case is not found")
        << QStringList{"E1"} << 2 << QList<int>{} << 1 << QList<int>{} << -1 << "u:X検索文字列" << true << false;
    // The line has two blanks in a row: one ends the label, the other begins the entry's text.
    // With no current engine the Clicks of the search change nothing in it.
    QTest::newRow("leading blank is not found")
        << QStringList{} << 5 << QList<int>{} << -1 << QList<int>{} << -1 << "[検索エンジン]  B" << false << false;
    // Nothing is current in the group list, so its Clicks do not clear the engine list: the engine
    // selection, its button and the line all stay as they were before the double-click.
    QTest::newRow("not found, target has no current entry")
        << QStringList{"E1"} << 4 << QList<int>{1} << 1 << QList<int>{} << -1 << "[グループ] Gx" << true << false;
    // clang-format on
}

void tst_Lists::doubleClick()
{
    QFETCH(QStringList, before);
    QFETCH(int, entry);
    QFETCH(QList<int>, engineSel);
    QFETCH(int, engineCurrent);
    QFETCH(QList<int>, groupSel);
    QFETCH(int, groupCurrent);
    QFETCH(QString, message);
    QFETCH(bool, engineInsert);
    QFETCH(bool, groupInsert);

    // The quotes around the last entry keep its leading blank when the file is read; the list then
    // holds the text without them.
    QByteArray file = makeFile({"B", "G2", "b", "A", "Gx", "\" B\""}, {"A", "X", "B"}, Groups);
    auto l = load(file);
    formMain &w = *l->w;
    // Two engine items of one name, and a group section that came after the load.
    w.lstEngine->setItems({"A", "X", "B", "A"});
    // The kind of an entry is read from the file at the click, whereas the group list was filled
    // at the load. Gx therefore counts as a group that the list does not contain.
    file += "[Gx]\r\nGroup=1\r\n";
    writeFile(l->path, file);

    for (const QString &a : before)
        act(w, a);
    // A single click first makes the row current, so that its selection can be noted and compared
    // after the double-click.
    act(w, "L" + QString::number(entry));
    const QList<int> listSel = selected(w.lstList);
    act(w, "DL" + QString::number(entry));

    QCOMPARE(selected(w.lstEngine), engineSel);
    QCOMPARE(w.lstEngine->ListIndex(), engineCurrent);
    QCOMPARE(selected(w.lstGroup), groupSel);
    QCOMPARE(w.lstGroup->ListIndex(), groupCurrent);
    QCOMPARE(w.txtMessage->text(), message);
    QCOMPARE(w.cmdInsertEngine->isEnabled(), engineInsert);
    QCOMPARE(w.cmdInsertGroup->isEnabled(), groupInsert);
    // The search list itself is left alone, and so is the comment box.
    QCOMPARE(w.lstList->ListIndex(), entry);
    QCOMPARE(selected(w.lstList), listSel);
    QCOMPARE(w.txtComment->text(), QString());
    QVERIFY(!w.cmdInsertComment->isEnabled());
}

// Three double-clicks in one window that must not disturb the engine selected at the start: on a
// comment, on a group while the group list is empty, and with no current entry.
void tst_Lists::doubleClickEmptyTargetOrNoCurrent()
{
    // A comment: into the comment box, pick lists untouched.
    QByteArray file = makeFile({"---- 仕事 ----", "G"}, {"E0", "E1"}, {});
    auto l = load(file);
    formMain &w = *l->w;
    act(w, "E1");
    act(w, "L0");
    act(w, "DL0");
    QCOMPARE(w.txtComment->text(), QStringLiteral("---- 仕事 ----"));
    QVERIFY(w.cmdInsertComment->isEnabled());
    QCOMPARE(w.lstEngine->ListIndex(), 1);
    QCOMPARE(selected(w.lstEngine), QList<int>{1});
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] ---- 仕事 ----"));

    // A group whose section came after the load, with an empty group list.
    file += "[G]\r\nGroup=1\r\n";
    // Before this write G has no section and would count as a comment. Afterwards it is a group,
    // but the list to search for it has no rows, so no Click changes the line or the buttons.
    writeFile(l->path, file);
    act(w, "L1");
    act(w, "DL1");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[グループ] G"));
    QCOMPARE(w.lstEngine->ListIndex(), 1);
    QCOMPARE(selected(w.lstEngine), QList<int>{1});
    QVERIFY(w.cmdInsertEngine->isEnabled());
    QVERIFY(!w.cmdInsertGroup->isEnabled());
    QCOMPARE(w.txtComment->text(), QStringLiteral("---- 仕事 ----"));

    // No current entry in the search list: nothing happens.
    w.txtComment->setText("keep");
    w.lstList->setListIndex(-1);
    // The signal is raised directly, because a mouse double-click on a row would make that row
    // current first.
    emit w.lstList->DblClick();
    QCOMPARE(w.txtComment->text(), QString("keep"));
    QCOMPARE(w.lstEngine->ListIndex(), 1);
    QCOMPARE(selected(w.lstEngine), QList<int>{1});
}

// Each row gives the starting search list, the actions, and the list, selected rows and current
// row at the end. In the actions, T: fills the comment box, and <E, <G and <C press the three
// insert buttons.
void tst_Lists::commands_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("searchList");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<int>("current");

    // Engines: A X B; groups: G1 G2.
    const QStringList none;
    QTest::newRow("engines into empty list")
        << none << QStringList{"E0", "^E2", "<E"} << QStringList{"A", "B"} << QList<int>{0, 1} << -1;
    // The last click makes s2 current, so the engines go in at row 2. They were clicked as B, then
    // A, but arrive in list order. They replace the old selection, and s2 stays current while it
    // moves from row 2 to row 4.
    QTest::newRow("engines before current, engine-list order")
        << Five << QStringList{"L4", "^L2", "E2", "^E0", "<E"}
        << QStringList{"s0", "s1", "A", "B", "s2", "s3", "s4"} << QList<int>{2, 3} << 4;
    // The two Ctrl+clicks select row 1 and deselect it again, so Del removes nothing but still
    // drops the current entry. Without one, the insert goes to the top.
    QTest::newRow("engines to the top without current")
        << Five << QStringList{"^L1", "^L1", "Del", "E1", "<E"}
        << QStringList{"X", "s0", "s1", "s2", "s3", "s4"} << QList<int>{0} << -1;
    // The first insert moves s0 from row 0 to row 2 and the second puts its copies there. Just the
    // second pair stays selected, at rows 2 and 3.
    QTest::newRow("engines twice")
        << QStringList{"s0"} << QStringList{"L0", "E0", "+E1", "<E", "<E"}
        << QStringList{"A", "X", "A", "X", "s0"} << QList<int>{2, 3} << 4;
    // What is inserted is decided by selection, not by the current entry: A is current but
    // deselected, so B alone goes in.
    QTest::newRow("current engine not selected")
        << QStringList{"s0"} << QStringList{"L0", "E0", "^E2", "^E0", "<E"}
        << QStringList{"B", "s0"} << QList<int>{0} << 1;
    // With a current engine the command runs, clears the rows 1 to 3 selected in the search list
    // and then finds nothing to insert. Row 3 stays current.
    QTest::newRow("engine current, none selected: only deselects")
        << Five << QStringList{"L1", "+L3", "E0", "^E0", "<E"} << Five << QList<int>{} << 3;
    // The load drops the current engine but leaves the button on, so the press gets through. The
    // command then stops at once, and even the old selection survives, unlike in the row above.
    QTest::newRow("engine insert after a load: no current engine")
        << Five << QStringList{"E0", "Open", "L1", "<E"} << Five << QList<int>{1} << 1;
    QTest::newRow("groups")
        << QStringList{"s0", "s1"} << QStringList{"L1", "G0", "^G1", "<G"}
        << QStringList{"s0", "G1", "G2", "s1"} << QList<int>{1, 2} << 3;

    // A comment becomes the current entry but is not selected. The old selection moves along with
    // its entries: rows 1 and 3 become 2 and 4.
    QTest::newRow("comment before current, selection kept")
        << Five << QStringList{"L3", "^L1", "T:c", "<C"}
        << QStringList{"s0", "c", "s1", "s2", "s3", "s4"} << QList<int>{2, 4} << 1;
    // The first comment is current at row 2, so the second goes in before it. s2 stays selected
    // and ends at row 4.
    QTest::newRow("comment twice")
        << Five << QStringList{"L2", "T:c", "<C", "<C"}
        << QStringList{"s0", "s1", "c", "c", "s2", "s3", "s4"} << QList<int>{4} << 2;
    // Blanks are text like any other. Without a current entry the comment goes to the top and
    // becomes current there.
    QTest::newRow("comment of blanks, no current: top")
        << QStringList{"s0"} << QStringList{"T:   ", "<C"} << QStringList{"   ", "s0"} << QList<int>{} << 0;
    QTest::newRow("comment named like an engine")
        << none << QStringList{"T:A", "<C"} << QStringList{"A"} << QList<int>{} << 0;

    QTest::newRow("delete 3 and 4")
        << (Five + QStringList{"s5"}) << QStringList{"L3", "+L4", "Del"} << QStringList{"s0", "s1", "s2", "s5"}
        << QList<int>{} << -1;
    // Only selected rows are deleted. s2 is current but deselected and stays in the list; the
    // current entry is still dropped.
    QTest::newRow("delete 1 and 3, current 2 unselected stays")
        << Five << QStringList{"L1", "^L3", "^L2", "^L2", "Del"}
        << QStringList{"s0", "s2", "s4"} << QList<int>{} << -1;
    QTest::newRow("delete all")
        << Five << QStringList{"L0", "+L4", "Del"} << QStringList{} << QList<int>{} << -1;
    // Even with nothing selected and nothing removed, the command ends without a current entry.
    QTest::newRow("delete none")
        << Five << QStringList{"L2", "^L2", "Del"} << Five << QList<int>{} << -1;

    // The buttons are off there; pressed all the same, the commands' own
    // checks keep the list as it is.
    QTest::newRow("up at top")
        << Five << QStringList{"L0", "Up!"} << Five << QList<int>{0} << 0;
    // Moving row 4 of five down would need a row 5. The entry, its selection and the current mark
    // all stay.
    QTest::newRow("down at bottom")
        << Five << QStringList{"L4", "Down!"} << Five << QList<int>{4} << 4;

    // ↓ stays on after the deletion, so this press does reach the command, which has no current
    // entry to move.
    QTest::newRow("down after delete")
        << Five << QStringList{"L1", "Del", "Down"} << QStringList{"s0", "s2", "s3", "s4"} << QList<int>{} << -1;
    // Just the current entry moves, from row 4 to row 3. It ends up as the sole selected row, and
    // s1, selected before, loses its flag.
    QTest::newRow("1 and 4 selected, 4 current, up")
        << Five << QStringList{"L1", "^L4", "Up"}
        << QStringList{"s0", "s1", "s2", "s4", "s3"} << QList<int>{3} << 3;
    QTest::newRow("down with others selected")
        << Five << QStringList{"L0", "^L2", "^L1", "Down"}
        << QStringList{"s0", "s2", "s1", "s3", "s4"} << QList<int>{2} << 2;
    QTest::newRow("up then down restores")
        << Five << QStringList{"L2", "Up", "Down"} << Five << QList<int>{2} << 2;
    // clang-format on
}

// Runs the actions one at a time, so that a command that disturbs a pick list is caught at the
// step where it happens and not merely at the end.
void tst_Lists::commands()
{
    QFETCH(QStringList, searchList);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, result);
    QFETCH(QList<int>, sel);
    QFETCH(int, current);

    auto l = load(makeFile(searchList, Engines, Groups));
    formMain &w = *l->w;
    const QStringList engines = w.lstEngine->items(), groups = w.lstGroup->items();
    for (const QString &a : actions) {
        // A command never writes the pick lists: each finds them as the
        // clicks before it left them, and leaves them so.
        const QList<int> engineSel = selected(w.lstEngine), groupSel = selected(w.lstGroup);
        const int engineCurrent = w.lstEngine->ListIndex(), groupCurrent = w.lstGroup->ListIndex();
        act(w, a);
        // Matching by prefix also covers the forced presses "Up!" and "Down!". Clicks, typed text
        // and "Open" are left out, since clicks and loads may change the pick lists.
        const bool command = a.startsWith('<') || a.startsWith("Del") || a.startsWith("Up") || a.startsWith("Down");
        if (!command)
            continue;
        QCOMPARE(selected(w.lstEngine), engineSel);
        QCOMPARE(selected(w.lstGroup), groupSel);
        QCOMPARE(w.lstEngine->ListIndex(), engineCurrent);
        QCOMPARE(w.lstGroup->ListIndex(), groupCurrent);
    }
    QCOMPARE(w.lstEngine->items(), engines);
    QCOMPARE(w.lstGroup->items(), groups);
    QCOMPARE(w.lstList->items(), result);
    QCOMPARE(selected(w.lstList), sel);
    QCOMPARE(w.lstList->ListIndex(), current);
}

// One window goes through a chain of commands, each step starting from the list the last one left.
// After each, the buttons and the line must suit the new current entry.
void tst_Lists::commandsUpdateButtonsAndLine()
{
    auto l = load(makeFile({"s0", "A", "s2"}, Engines, Groups));
    formMain &w = *l->w;

    // QApplication::focusWidget() gives a widget only while a window of the application is active,
    // so the test waits for that before it checks the focus.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Moving the last-but-one entry down: it is last now, so ↓ goes off; the
    // keyboard focus goes to the search list.
    act(w, "L1");
    // Puts the focus elsewhere first; otherwise the check after the move could pass without the
    // command doing anything.
    w.txtComment->setFocus();
    act(w, "Down");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[検索エンジン] A"));
    QVERIFY(w.cmdUp->isEnabled());
    QVERIFY(!w.cmdDown->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w.lstList);

    // Comment at the top: current, first, ↑ off.
    w.lstList->setListIndex(-1);
    act(w, "T:top");
    act(w, "<C");
    QCOMPARE(w.lstList->ListIndex(), 0);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] top"));
    QVERIFY(w.cmdDelete->isEnabled());
    QVERIFY(!w.cmdUp->isEnabled());
    QVERIFY(w.cmdDown->isEnabled());
    QVERIFY(w.txtComment->text() == "top" && w.cmdInsertComment->isEnabled());

    // Engine insert before the current entry: the line follows the current
    // entry wherever the list box put it.
    act(w, "L3");
    act(w, "E2");
    act(w, "<E");
    QCOMPARE(w.lstList->items(), (QStringList{"top", "s0", "s2", "B", "A"}));
    // The row is read from the list and not fixed here; the line and ↓ are then checked against
    // whichever entry is current. ↓ must be on for rows before the last one, row 4.
    const int n = w.lstList->ListIndex();
    QVERIFY(n != -1);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[検索エンジン] ") + w.lstList->List(n));
    QCOMPARE(w.cmdDown->isEnabled(), n < 4);

    // Delete: 削除 off, line stays.
    const QString line = w.txtMessage->text();
    // Removes the selected entries and leaves no current one, which is why the comment X below
    // arrives at row 0.
    act(w, "Del");
    QVERIFY(!w.cmdDelete->isEnabled());
    QCOMPARE(w.txtMessage->text(), line);

    // A comment typed with an engine's name is that engine's entry from now on.
    act(w, "T:X");
    act(w, "<C");
    QCOMPARE(w.lstList->ListIndex(), 0);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[検索エンジン] X"));
    // [X] exists in the file, so the double-click looks in the engine list, where X is row 1 of A,
    // X, B, and does not fill the comment box.
    act(w, "DL0");
    QCOMPARE(w.lstEngine->ListIndex(), 1);
    QCOMPARE(selected(w.lstEngine), QList<int>{1});
    QCOMPARE(w.txtMessage->text(), QStringLiteral("u:X検索文字列"));
}

// Uses real key events in a window without a file: the button depends on the box alone. Deleting
// the last character switches it off again, and a single blank is enough to switch it on.
void tst_Lists::commentButtonFollowsBox()
{
    auto w = makeWindow();
    QVERIFY(!w->cmdInsertComment->isEnabled());
    QTest::keyClick(w->txtComment, Qt::Key_A);
    QVERIFY(w->cmdInsertComment->isEnabled());
    QTest::keyClick(w->txtComment, Qt::Key_Backspace);
    QCOMPARE(w->txtComment->text(), QString());
    QVERIFY(!w->cmdInsertComment->isEnabled());
    QTest::keyClick(w->txtComment, Qt::Key_Space);
    QVERIFY(w->cmdInsertComment->isEnabled());
}

void tst_Lists::commentInsertWithEmptyBox()
{
    // The button is off while the box is empty; forced on, the command still
    // sets the current entry, and with an empty list names none.
    auto l = load(makeFile({}, {}, {}));
    formMain &w = *l->w;
    // A press on a disabled button would do nothing, so the button is enabled by hand to reach the
    // command.
    w.cmdInsertComment->setEnabled(true);
    act(w, "<C");
    QCOMPARE(w.lstList->ListCount(), 0);
    QCOMPARE(w.lstList->ListIndex(), -1);

    // Two rows without a current entry: the command adds nothing for the empty text but makes row
    // 0 current, and the line follows.
    w.lstList->setItems({"a", "b"});
    act(w, "<C");
    QCOMPARE(w.lstList->items(), (QStringList{"a", "b"}));
    QCOMPARE(w.lstList->ListIndex(), 0);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] a"));
}

// Whatever way text reaches the comment box, each line break and control
// character becomes a space as it arrives, so that an entry is always one
// line the file can hold.
void tst_Lists::commentBoxHoldsOneLine_data()
{
    QTest::addColumn<QString>("how"); // paste, input method, double-click
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");

    // CR and LF are replaced one by one, so the pair turns into two blanks; the length of the text
    // does not change.
    QTest::newRow("pasted CR LF") << "paste"
                                  << "line 1\r\nline 2"
                                  << "line 1  line 2";
    // The length 7 is given because the text contains a NUL, at which a conversion without a
    // length would stop.
    QTest::newRow("pasted LF, TAB and NUL") << "paste" << QString::fromUtf16(u"a\nb\tc\0d", 7) << "a b c d";
    // The literal is split because a \x escape takes in all hex digits that follow: joined to the
    // next piece, \x2028 would swallow the letter b.
    QTest::newRow("pasted Unicode line breaks") << "paste"
                                                << QString::fromUtf16(u"a\x2028"
                                                                      u"b\x2029"
                                                                      u"c\x0085"
                                                                      u"d\x007F")
                                                << "a b c d ";
    // The full-width blank is neither a line break nor a control character, so it stays, as do the
    // blanks at both ends.
    QTest::newRow("pasted text kept as it is")
        << "paste" << QStringLiteral(" 全角　スペース ") << QStringLiteral(" 全角　スペース ");
    // Text from an input method arrives through an event of its own, neither as key presses nor
    // through the clipboard.
    QTest::newRow("committed by an input method") << "input method"
                                                  << "一行\n二行" << QStringLiteral("一行 二行");
    QTest::newRow("written by code") << "code"
                                     << "x\ry"
                                     << "x y";
}

void tst_Lists::commentBoxHoldsOneLine()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, box);

    auto l = load(makeFile({"s0"}, {}, {}));
    formMain &w = *l->w;
    // The cursor stands between the brackets, so the new text arrives in the middle of existing
    // text, and blanks at its ends show in the comparison.
    w.txtComment->setText("[]");
    w.txtComment->setFocus();
    w.txtComment->setCursorPosition(1);
    if (how == "paste") {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(w.txtComment, Qt::Key_V, Qt::ControlModifier);
    } else if (how == "input method") {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(w.txtComment, &commit);
    } else {
        // setText replaces the whole content, so the brackets have to be part of the new text to
        // give the same result as the other two ways.
        w.txtComment->setText('[' + text + ']');
    }
    QCOMPARE(w.txtComment->text(), '[' + box + ']');
    // The insert must carry over exactly what the box shows; the cleaning has already happened by
    // then. The comment lands before s0, the current row.
    act(w, {"L0", "<C"});
    QCOMPARE(w.lstList->items(), (QStringList{'[' + box + ']', "s0"}));
}

// Nothing cuts a long text: not the comment box, not the information line.
void tst_Lists::longTextsNotCut()
{
    // 40000 characters exceed 32767, the default maximum length of a QLineEdit, so a limit left at
    // that value would show here.
    const QString longUrl = "http://e/?" + QString(40000, 'u');
    auto l = load(sj("[Search-List]\r\nListCount=0\r\n[E]\r\nFrontURL=") + longUrl.toLatin1() + "\r\n");
    formMain &w = *l->w;
    act(w, "E0");
    QCOMPARE(w.txtMessage->text(), longUrl + QStringLiteral("検索文字列"));

    const QString comment(40000, 'c');
    QGuiApplication::clipboard()->setText(comment);
    w.txtComment->setFocus();
    QTest::keyClick(w.txtComment, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.txtComment->text(), comment);
    act(w, "<C");
    QCOMPARE(w.lstList->items(), QStringList{comment});
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] ") + comment);
    act(w, "Save");
    // A run of exactly 40000 matches once. One character less would give 0, and one more would
    // give 2, since count() includes overlapping matches.
    QCOMPARE(readFile(l->path).count(QByteArray(40000, 'c')), 1);
}

// An entry of megabytes stays whole in the list and the file, but the
// information line shows only its first 65535 characters and "…": a text box
// shapes all of its text, which would freeze the window at every click.
void tst_Lists::hugeEntryShownCut()
{
    // The first 70000 characters alone exceed the limit of the line, so the cut falls among them
    // and the x characters must not appear in it.
    const QString huge = QString(70000, u'あ') + QString(2000000, u'x');
    auto l = load("[Search-List]\r\nListCount=1\r\n01=" + profile::cp932::encode(huge) + "\r\n");
    formMain &w = *l->w;
    QElapsedTimer clock;
    clock.start();
    act(w, "L0");
    QVERIFY2(clock.elapsed() < 60000, "the click hung");
    // The label "[コメント] " takes 7 of the 65535 characters, which leaves 65528 for the entry. The …
    // comes on top of that.
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] ") + QString(65528, u'あ') + QChar(0x2026));
    QCOMPARE(w.lstList->List(0), huge);
    act(w, "Save");
    // The saved file must equal the loaded one byte for byte, so the cut concerns the display and
    // not the entry.
    QCOMPARE(readFile(l->path), "[Search-List]\r\nListCount=1\r\n01=" + profile::cp932::encode(huge) + "\r\n");
}

void tst_Lists::fullList()
{
    auto l = load(makeFile({}, Engines, {}));
    formMain &w = *l->w;
    QStringList texts;
    // One entry short of the limit. The names run up to e32765, which the last check expects in
    // the final row.
    for (int i = 0; i < searchlist::MaxEntries - 1; ++i)
        texts.append(QStringLiteral("e%1").arg(i));
    w.lstList->setItems(texts);

    // One place left: only the first selected engine goes in, and only it is marked.
    act(w, "L5");
    // Three engines are selected for one free place. A goes in at row 5 and pushes e5 to row 6; X
    // and B are dropped without disturbing the list.
    act(w, "E0");
    act(w, "+E2");
    act(w, "<E");
    QCOMPARE(w.lstList->ListCount(), searchlist::MaxEntries);
    QCOMPARE(w.lstList->List(5), QString("A"));
    QCOMPARE(w.lstList->List(6), QString("e5"));
    QCOMPARE(selected(w.lstList), QList<int>{5});

    // Full: nothing goes in and nothing old is marked in its place.
    act(w, "L0");
    // The old selection is cleared before the insert finds no room, so nothing is selected
    // afterwards. Marking row 0 here would present e0 as the new entry.
    act(w, "<E");
    QCOMPARE(w.lstList->ListCount(), searchlist::MaxEntries);
    QCOMPARE(w.lstList->List(0), QString("e0"));
    QCOMPARE(selected(w.lstList), QList<int>{});
    act(w, "T:c");
    act(w, "<C");
    // The comment is refused in the same way: the first and last rows are unchanged, so nothing
    // was pushed out at the end.
    QCOMPARE(w.lstList->ListCount(), searchlist::MaxEntries);
    QCOMPARE(w.lstList->List(0), QString("e0"));
    QCOMPARE(w.lstList->List(searchlist::MaxEntries - 1), QString("e32765"));
}

// Every write of a flag or of the current entry that a command or the
// double-click makes raises its Click, in order, on the list as it stands at
// that write: an insert shows each entry arriving.
void tst_Lists::everyWriteRaisesItsClick()
{
    auto l = load(makeFile(Five, Engines, Groups));
    formMain &w = *l->w;
    act(w, "L2");
    act(w, "E0");
    act(w, "^E2");

    QStringList seen;
    // Puts the list into one string, current row/count, current text and selected rows: "3/6 s2
    // [2]" means row 3 of six entries is current, its text is s2, and row 2 is selected.
    const auto state = [](const ListBox *list) {
        QStringList flags;
        for (const int i : list->selectedPositions())
            flags << QString::number(i);
        const int n = list->ListIndex();
        return QStringLiteral("%1/%2 %3 [%4]").arg(n).arg(list->ListCount()).arg(list->List(n), flags.join(','));
    };
    // Slots run in the order in which they were connected, so the window's own handler, connected
    // earlier, has already updated the line when this one records it.
    connect(w.lstList, &ListBox::Click, &w, [&] { seen << state(w.lstList) + " " + w.txtMessage->text(); });

    act(w, "<E");
    const QString line = QStringLiteral(" [コメント] s2");
    // Five Clicks come from clearing the flags of rows 0 to 4; the selection disappears at the
    // third, row 2. Then A and B arrive, one Click each: the count goes to 6 and 7, and s2 moves
    // from row 2 to 3 and 4.
    QCOMPARE(seen,
             (QStringList{"2/5 s2 [2]" + line, "2/5 s2 [2]" + line, "2/5 s2 []" + line, "2/5 s2 []" + line,
                          "2/5 s2 []" + line, "3/6 s2 [2]" + line, "4/7 s2 [2,3]" + line}));
    QCOMPARE(w.cmdUp->isEnabled(), true);
    QCOMPARE(w.cmdDown->isEnabled(), true);

    seen.clear();
    act(w, "Up");
    // s2 has already changed places with B at the first Click, which comes from making row 3
    // current. Seven Clicks follow from clearing rows 0 to 6, with [2,3] shrinking to [3] and then
    // to nothing, and the last one comes from selecting row 3.
    QCOMPARE(seen,
             (QStringList{"3/7 s2 [2,3]" + line, "3/7 s2 [2,3]" + line, "3/7 s2 [2,3]" + line, "3/7 s2 [3]" + line,
                          "3/7 s2 []" + line, "3/7 s2 []" + line, "3/7 s2 []" + line, "3/7 s2 []" + line,
                          "3/7 s2 [3]" + line}));

    // Locating "A" among A, X, B: four writes on the engine list, each of
    // whose Clicks clears the group list with three writes of its own.
    int engineClicks = 0, groupClicks = 0;
    connect(w.lstEngine, &ListBox::Click, &w, [&] { ++engineClicks; });
    connect(w.lstGroup, &ListBox::Click, &w, [&] { ++groupClicks; });
    act(w, "L2");
    QCOMPARE(w.lstList->List(2), QString("A"));
    act(w, "DL2");
    // Three flags and the current entry make four. For each of them the group list has two flags
    // and its current entry written, 4 × 3 = 12. Those group Clicks find no current group and do
    // not clear the engine list in turn, or the count here would be higher.
    QCOMPARE(engineClicks, 4);
    QCOMPARE(groupClicks, 12);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("u:A検索文字列"));
}

// The window keeps its lists as loaded but reads the details of an entry at the click. The new
// file has ListCount=0 and no [F] or [H], and the rows are still there to be clicked.
void tst_Lists::fileChangeShowsAtNextClick()
{
    QByteArray file = makeFile({"E", "new"}, {"E", "F"}, {"G", "H"});
    auto l = load(file);
    formMain &w = *l->w;
    act(w, "E0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("u:E検索文字列"));
    act(w, "G0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("m:G"));
    act(w, "L1");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] new"));

    // Another program rewrites the file.
    writeFile(l->path,
              "[Search-List]\r\nListCount=0\r\n[E]\r\nFrontURL=changed\r\nEncode=1\r\n"
              "[G]\r\nGroup=1\r\nListCount=2\r\n01=p\r\n02=q\r\n[new]\r\nGroup=1\r\n");
    // Goes to another row and back, so that the entry becomes current anew. The test after this
    // one covers a second click on the same entry.
    act(w, "E1");
    act(w, "E0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("changed検索文字列(エンコード)"));
    act(w, "G1");
    act(w, "G0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("p, q"));
    act(w, "L0");
    act(w, "L1");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[グループ] new"));
}

// What a click reads from the file is kept for the rest of the action that
// raised it and no longer: another program's change shows at the next click
// on the same entry (a Ctrl+click, which keeps it current), also after a
// command whose clicks read that entry.
void tst_Lists::memoEndsWithItsAction()
{
    auto l = load(makeFile({"E", "x"}, {"E"}, {"G"}));
    formMain &w = *l->w;
    // Every list's entry is read before the file changes, and "Up" adds the Clicks of a command on
    // x. Anything kept beyond its action would show up below.
    act(w, {"E0", "G0", "L1", "Up"});
    QCOMPARE(w.lstList->items(), (QStringList{"x", "E"}));
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[コメント] x"));

    writeFile(l->path,
              "[Search-List]\r\nListCount=0\r\n[E]\r\nFrontURL=changed\r\n[G]\r\nGroup=1\r\nListCount=1\r\n"
              "01=new member\r\n[x]\r\nFrontURL=now an engine\r\n");
    // x had no section and counted as a comment. The new file gives it a FrontURL, so the same
    // entry must now be shown as an engine.
    act(w, "^L0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("[検索エンジン] x"));
    act(w, "^E0");
    QCOMPARE(w.lstEngine->ListIndex(), 0);
    QCOMPARE(w.txtMessage->text(), QStringLiteral("changed検索文字列"));
    act(w, {"G0", "E0"});
    writeFile(l->path, "[E]\r\nFrontURL=again\r\n[G]\r\nGroup=1\r\nListCount=1\r\n01=other member\r\n");
    // E is current already. The Ctrl+click toggles its selection and keeps it current, so the line
    // has to be read from the file again.
    act(w, "^E0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("again検索文字列"));
    act(w, "G0");
    QCOMPARE(w.txtMessage->text(), QStringLiteral("other member"));
}

// Before any file is opened the window names none: clicks and commands read
// nothing (not a Search.ini that happens to be in the working folder), show
// no message and write no file.
void tst_Lists::beforeAnyFileIsOpened()
{
    QTemporaryDir dir;
    // The file defines x as an engine and g as a group. Reading it would change the labels below,
    // where both must show as comments.
    const QByteArray file = makeFile({"x"}, {"x"}, {"g"});
    writeFile(dir.filePath("Search.ini"), file);
    const QString home = QDir::currentPath();
    // A relative file name would now lead to the file in this directory. The window is created
    // after the change, so its construction is covered as well.
    QVERIFY(QDir::setCurrent(dir.path()));
    auto w = makeWindow();
    MessageBoxCatcher boxes;
    // The first comment is current at row 0, so the second goes in before it and the order becomes
    // g, x.
    act(*w, {"T:x", "<C", "T:g", "<C"});
    QCOMPARE(w->lstList->items(), (QStringList{"g", "x"}));
    QCOMPARE(w->txtMessage->text(), QStringLiteral("[コメント] g"));
    // As a comment, x goes into the comment box; taken for an engine it would not.
    act(*w, {"L1", "DL1"});
    QCOMPARE(w->txtMessage->text(), QStringLiteral("[コメント] x"));
    QCOMPARE(w->txtComment->text(), QString("x"));
    act(*w, {"Up", "Del"});
    // Back to the old folder before the temporary directory is removed: some systems refuse to
    // delete a current directory.
    QVERIFY(QDir::setCurrent(home));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(w->iniFile().FileName(), QString());
    // Neither the commands nor the clicks may leave a file behind, and the one that was there must
    // keep its bytes.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Search.ini"});
    QCOMPARE(readFile(dir.filePath("Search.ini")), file);
}

// The results are checked exactly, while the times are only printed: a slow machine does not fail
// the test.
void tst_Lists::largeLists()
{
    // Lists of the largest size: the commands still give exact results.
    QStringList big;
    // Leaves room for exactly 100 more entries, the number of engines inserted below.
    for (int i = 0; i < searchlist::MaxEntries - 100; ++i)
        big.append(QStringLiteral("e%1").arg(i));
    // The one entry with an engine's name, and that engine is the last of 3000, so the
    // double-click has to search the whole engine list.
    big[20000] = QStringLiteral("E2999");
    QStringList engines;
    for (int i = 0; i < 3000; ++i)
        engines.append(QStringLiteral("E%1").arg(i));
    auto l = load(makeFile({}, engines, Groups));
    formMain &w = *l->w;
    w.lstList->setItems(big);

    QElapsedTimer t;
    act(w, "L20000");
    // Started after the click, so the time covers the double-click alone.
    t.start();
    act(w, "DL20000");
    qInfo("locating double-click: %lld ms", qlonglong(t.elapsed()));
    QCOMPARE(w.lstEngine->ListIndex(), 2999);
    QCOMPARE(selected(w.lstEngine), QList<int>{2999});

    act(w, "E0");
    // Extends the selection from E0 to E99, which is 100 engines.
    act(w, "+E99");
    t.start();
    act(w, "<E");
    qInfo("inserting 100 engines: %lld ms", qlonglong(t.elapsed()));
    QCOMPARE(w.lstList->ListCount(), searchlist::MaxEntries);
    // The engines fill rows 20000 to 20099, and the entry that was current moves from 20000 to
    // 20100.
    QCOMPARE(w.lstList->List(20000), QString("E0"));
    QCOMPARE(w.lstList->List(20099), QString("E99"));
    QCOMPARE(w.lstList->List(20100), QString("E2999"));
    QCOMPARE(selected(w.lstList).size(), 100);

    // A plain click leaves this one row selected; the move then swaps it with E99 above it.
    act(w, "L20100");
    t.start();
    act(w, "Up");
    qInfo("move: %lld ms", qlonglong(t.elapsed()));
    QCOMPARE(w.lstList->List(20099), QString("E2999"));
    QCOMPARE(selected(w.lstList), QList<int>{20099});

    act(w, "L0");
    // Row 32766 is the last one of the full list, so everything is selected and the deletion has
    // to empty it.
    act(w, "+L32766");
    t.start();
    act(w, "Del");
    qInfo("deleting all: %lld ms", qlonglong(t.elapsed()));
    QCOMPARE(w.lstList->ListCount(), 0);
}

// Supplies main(), which creates the application object and runs the class. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_Lists)
#include "tst_lists.moc"
