// The list box: notifications, selection flags, the current entry, the user's
// clicks and keys, the bulk operations and the item limit, on a real shown
// widget.

#include "app/ListBox.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

QStringList letters(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts.append(QString(QChar(u'a' + i)));
    return texts;
}

QStringList numbered(int n)
{
    QStringList texts;
    texts.reserve(n);
    for (int i = 0; i < n; ++i)
        texts.append(QString::number(i));
    return texts;
}

QList<int> selectedOf(const ListBox &box)
{
    QList<int> rows;
    for (int i = 0; i < box.ListCount(); ++i)
        if (box.Selected(i))
            rows.append(i);
    return rows;
}

// What the view shows, as assistive technology reads it: the accessible
// interface answers from the view's selection model as it stands, without
// bringing it in line with the list box. Each read takes a new interface:
// without a screen reader the platform reports no model changes to a kept
// one, whose cells would go on naming rows that have moved.
struct Shown {
    QList<int> selected;
    int current = -1;
};

Shown shownBy(ListBox &box)
{
    Shown shown;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&box);
    if (!list || !list->tableInterface()) {
        qWarning("the list box has no accessible table");
        shown.current = -2;
        return shown;
    }
    shown.selected = list->tableInterface()->selectedRows();
    std::sort(shown.selected.begin(), shown.selected.end());
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->state().focused)
            shown.current = i;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(list));
    return shown;
}

// What the screen shows of a widget's viewport once the pending repaints are
// done: the window's backing store as the paints left it. grab() would paint
// the widget afresh, and hide a part that was never repainted.
QImage onScreen(QAbstractScrollArea *area)
{
    QTest::qWait(50);
    const QPoint at = area->viewport()->mapTo(area->window(), QPoint(0, 0));
    const QSize size = area->viewport()->size();
    return area->screen()
        ->grabWindow(area->window()->winId(), at.x(), at.y(), size.width(), size.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The viewport painted afresh, whole.
QImage paintedAfresh(QAbstractScrollArea *area)
{
    return area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A shown list box with every Click and DblClick logged in order.
struct Fixture {
    std::unique_ptr<ListBox> box = std::make_unique<ListBox>();
    QStringList log;
    int clicks = 0;

    explicit Fixture(const QStringList &texts = letters(6))
    {
        box->resize(200, 300);
        box->setItems(texts);
        QObject::connect(box.get(), &ListBox::Click, box.get(), [this] {
            ++clicks;
            log.append(QStringLiteral("Click"));
        });
        QObject::connect(box.get(), &ListBox::DblClick, box.get(), [this] { log.append(QStringLiteral("DblClick")); });
        box->show();
        if (!QTest::qWaitForWindowExposed(box.get()))
            qWarning("list box not exposed");
    }

    QPoint centre(int row) const { return box->itemRect(row).center(); }

    // One step of a script: "click 2", "shift+click 3", "ctrl+click 1",
    // "Down", "shift+Down", "Up", "ctrl+A", and the code writes "sel 2" and "cur 3".
    void run(const QString &step)
    {
        QString what = step.trimmed();
        Qt::KeyboardModifiers mods;
        if (what.startsWith(QLatin1String("shift+"))) {
            mods = Qt::ShiftModifier;
            what = what.mid(6);
        } else if (what.startsWith(QLatin1String("ctrl+"))) {
            mods = Qt::ControlModifier;
            what = what.mid(5);
        }
        const QStringList words = what.split(u' ');
        const int n = words.size() > 1 ? words.at(1).toInt() : 0;
        if (words.at(0) == QLatin1String("click"))
            QTest::mouseClick(box->viewport(), Qt::LeftButton, mods, centre(n));
        else if (words.at(0) == QLatin1String("sel"))
            box->setSelected(n, true);
        else if (words.at(0) == QLatin1String("cur"))
            box->setListIndex(n);
        else if (words.at(0) == QLatin1String("Down"))
            QTest::keyClick(box.get(), Qt::Key_Down, mods);
        else if (words.at(0) == QLatin1String("Up"))
            QTest::keyClick(box.get(), Qt::Key_Up, mods);
        else if (words.at(0) == QLatin1String("A"))
            QTest::keyClick(box.get(), Qt::Key_A, mods);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }

    void script(const QString &steps)
    {
        for (const QString &step : steps.split(u';', Qt::SkipEmptyParts))
            run(step);
    }

    // The view agrees with Selected and ListIndex once control has been back
    // in the event loop, both as assistive technology reads it (without
    // bringing it in line) and through view().
    void verifyViewAgrees()
    {
        QCoreApplication::processEvents();
        const Shown shown = shownBy(*box);
        QCOMPARE(shown.selected, selectedOf(*box));
        QCOMPARE(shown.current, box->ListIndex());
        const QListView &view = box->view();
        for (int i = 0; i < box->ListCount(); ++i)
            QVERIFY2(view.selectionModel()->isSelected(view.model()->index(i, 0)) == box->Selected(i),
                     qPrintable(QStringLiteral("row %1").arg(i)));
        QCOMPARE(view.currentIndex().isValid() ? view.currentIndex().row() : -1, box->ListIndex());
    }
};

} // namespace

class tst_ListBox : public QObject {
    Q_OBJECT

private slots:
    void codeWriteRaisesOneClick_data();
    void codeWriteRaisesOneClick();
    void currentAndSelectionAreIndependent();
    void viewFollowsBeforePainting();
    void operationsRaiseNothing_data();
    void operationsRaiseNothing();
    void itemsKeepTheirFlags();
    void itemLimit();
    void noCurrentUntilOneIsMade();
    void userAction_data();
    void userAction();
    void dragSelectsRange();
    void selectionModelCallsAreReported();
    void doubleClick();
    void removeSelectedItems_data();
    void removeSelectedItems();
    void manyWritesStayCheap();
    void focusCueWithoutCurrent_data();
    void focusCueWithoutCurrent();
    void hugeItemDrawsItsStart_data();
    void hugeItemDrawsItsStart();
    void randomSequence_data();
    void randomSequence();
};

void tst_ListBox::codeWriteRaisesOneClick_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("ListIndex to a new entry") << "" << "index 3" << 3 << QList<int>{};
    QTest::newRow("ListIndex to the value held") << "cur 2" << "index 2" << 2 << QList<int>{};
    QTest::newRow("ListIndex -1") << "cur 2" << "index -1" << -1 << QList<int>{};
    QTest::newRow("ListIndex -1 without current") << "" << "index -1" << -1 << QList<int>{};
    QTest::newRow("Selected true") << "" << "select 1" << -1 << QList<int>{1};
    QTest::newRow("Selected true on a selected item") << "sel 1" << "select 1" << -1 << QList<int>{1};
    QTest::newRow("Selected false on an unselected item") << "sel 1" << "deselect 4" << -1 << QList<int>{1};
    QTest::newRow("Selected false") << "sel 1;sel 2" << "deselect 1" << -1 << QList<int>{2};
    // clang-format on
}

void tst_ListBox::codeWriteRaisesOneClick()
{
    QFETCH(QString, setup);
    QFETCH(QString, write);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);

    Fixture f;
    f.script(setup);
    QCoreApplication::processEvents();
    f.clicks = 0;

    // The handler runs before the write returns and sees the state it left.
    int seenCurrent = -2;
    QList<int> seenSelected;
    connect(f.box.get(), &ListBox::Click, f.box.get(), [&] {
        seenCurrent = f.box->ListIndex();
        seenSelected = selectedOf(*f.box);
    });
    const QStringList words = write.split(u' ');
    const int n = words.at(1).toInt();
    if (words.at(0) == QLatin1String("index"))
        f.box->setListIndex(n);
    else
        f.box->setSelected(n, words.at(0) == QLatin1String("select"));

    QCOMPARE(f.clicks, 1);
    QCOMPARE(seenCurrent, current);
    QCOMPARE(seenSelected, selected);
    QCOMPARE(f.box->ListIndex(), current);
    QCOMPARE(selectedOf(*f.box), selected);
    f.verifyViewAgrees();
    QCOMPARE(f.clicks, 1);
}

void tst_ListBox::currentAndSelectionAreIndependent()
{
    Fixture f;
    f.script("sel 1;sel 3");
    f.box->setListIndex(2);
    QCOMPARE(selectedOf(*f.box), (QList<int>{1, 3}));
    f.verifyViewAgrees();

    f.box->setSelected(4, true);
    f.box->setSelected(1, false);
    QCOMPARE(f.box->ListIndex(), 2);
    f.verifyViewAgrees();

    // A current entry that is not selected, and selected items without one.
    f.box->setListIndex(0);
    QCOMPARE(selectedOf(*f.box), (QList<int>{3, 4}));
    f.box->setListIndex(-1);
    QCOMPARE(selectedOf(*f.box), (QList<int>{3, 4}));
    f.verifyViewAgrees();
}

void tst_ListBox::viewFollowsBeforePainting()
{
    // A paint that comes before control returns to the event loop shows the
    // written state, and the list still scrolls to the new current entry.
    Fixture f(numbered(1000));
    f.box->setSelected(900, true);
    f.box->setListIndex(900);
    f.box->viewport()->repaint();
    const Shown shown = shownBy(*f.box);
    QCOMPARE(shown.selected, QList<int>{900});
    QCOMPARE(shown.current, 900);
    f.verifyViewAgrees();
    QVERIFY(f.box->viewport()->rect().intersects(f.box->itemRect(900)));
}

void tst_ListBox::operationsRaiseNothing_data()
{
    // clang-format off
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("Clear") << "Clear" << QStringList{};
    QTest::newRow("AddItem appends") << "AddItem" << QStringList{"a", "b", "c", "d", "e", "f", "x"};
    QTest::newRow("AddItem at 0") << "AddItem 0" << QStringList{"x", "a", "b", "c", "d", "e", "f"};
    QTest::newRow("AddItem at the current entry") << "AddItem 2" << QStringList{"a", "b", "x", "c", "d", "e", "f"};
    QTest::newRow("RemoveItem before the current entry") << "RemoveItem 0" << QStringList{"b", "c", "d", "e", "f"};
    QTest::newRow("RemoveItem of the current entry") << "RemoveItem 2" << QStringList{"a", "b", "d", "e", "f"};
    QTest::newRow("List write") << "setList" << QStringList{"a", "b", "x", "d", "e", "f"};
    QTest::newRow("setItems") << "setItems" << QStringList{"x", "y"};
    QTest::newRow("insertItems") << "insertItems" << QStringList{"a", "x", "y", "b", "c", "d", "e", "f"};
    QTest::newRow("removeSelectedItems") << "removeSelectedItems" << QStringList{"a", "c", "e", "f"};
    // clang-format on
}

void tst_ListBox::operationsRaiseNothing()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, items);

    Fixture f;
    f.script("cur 2;sel 1;sel 3");
    QCoreApplication::processEvents();
    f.clicks = 0;

    const QStringList words = operation.split(u' ');
    const QString &op = words.at(0);
    if (op == QLatin1String("Clear"))
        f.box->Clear();
    else if (op == QLatin1String("AddItem"))
        f.box->AddItem(QStringLiteral("x"), words.size() > 1 ? words.at(1).toInt() : -1);
    else if (op == QLatin1String("RemoveItem"))
        f.box->RemoveItem(words.at(1).toInt());
    else if (op == QLatin1String("setList"))
        f.box->setList(2, QStringLiteral("x"));
    else if (op == QLatin1String("setItems"))
        f.box->setItems({QStringLiteral("x"), QStringLiteral("y")});
    else if (op == QLatin1String("insertItems"))
        QCOMPARE(f.box->insertItems(1, {QStringLiteral("x"), QStringLiteral("y")}), 2);
    else if (op == QLatin1String("removeSelectedItems"))
        QCOMPARE(f.box->removeSelectedItems(), 2);

    QCOMPARE(f.box->items(), items);
    QCOMPARE(f.box->ListCount(), items.size());
    if (op == QLatin1String("Clear") || op == QLatin1String("setItems")) {
        QCOMPARE(f.box->ListIndex(), -1);
        QCOMPARE(selectedOf(*f.box), QList<int>{});
    }
    f.verifyViewAgrees();
    QCOMPARE(f.clicks, 0);
}

void tst_ListBox::itemsKeepTheirFlags()
{
    Fixture f(letters(4));
    f.script("sel 1;sel 3;cur 0");

    // Inserting at ListCount appends, unselected.
    f.box->AddItem(QStringLiteral("e"), 4);
    QCOMPARE(f.box->items(), (QStringList{"a", "b", "c", "d", "e"}));
    QCOMPARE(selectedOf(*f.box), (QList<int>{1, 3}));

    // Flags move with their items.
    f.box->AddItem(QStringLiteral("x"), 0);
    QCOMPARE(selectedOf(*f.box), (QList<int>{2, 4}));
    QCOMPARE(f.box->insertItems(1, {QStringLiteral("y"), QStringLiteral("z")}), 2);
    QCOMPARE(f.box->items(), (QStringList{"x", "y", "z", "a", "b", "c", "d", "e"}));
    QCOMPARE(selectedOf(*f.box), (QList<int>{4, 6}));
    QCOMPARE(f.box->insertItems(f.box->ListCount(), {QStringLiteral("w")}), 1);
    QCOMPARE(f.box->List(8), QStringLiteral("w"));
    f.box->RemoveItem(0);
    QCOMPARE(selectedOf(*f.box), (QList<int>{3, 5}));
    QCOMPARE(f.box->selectedPositions(), (std::vector<int>{3, 5}));

    // Replacing the text of a selected item leaves it selected.
    f.box->setList(3, QStringLiteral("B"));
    QCOMPARE(f.box->List(3), QStringLiteral("B"));
    QVERIFY(f.box->Selected(3));
    f.verifyViewAgrees();
}

void tst_ListBox::itemLimit()
{
    QStringList many = numbered(ListBox::MaxItems + 1);
    Fixture f(many);
    QCOMPARE(f.box->ListCount(), ListBox::MaxItems);
    QCOMPARE(f.box->List(ListBox::MaxItems - 1), QString::number(ListBox::MaxItems - 1));

    f.box->AddItem(QStringLiteral("x"));
    f.box->AddItem(QStringLiteral("x"), 0);
    QCOMPARE(f.box->insertItems(0, {QStringLiteral("x")}), 0);
    QCOMPARE(f.box->ListCount(), ListBox::MaxItems);
    QCOMPARE(f.box->List(0), QStringLiteral("0"));

    f.box->RemoveItem(0);
    f.box->RemoveItem(0);
    QCOMPARE(f.box->insertItems(0, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}), 2);
    QCOMPARE(f.box->ListCount(), ListBox::MaxItems);
    QCOMPARE(f.box->List(1), QStringLiteral("y"));
    QCOMPARE(f.box->List(2), QStringLiteral("2"));
}

void tst_ListBox::noCurrentUntilOneIsMade()
{
    // The view would make row 0 current when the first item arrives or when
    // the list gains the focus; after a load the list has no current entry.
    Fixture f;
    f.box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.box.get()));
    QCOMPARE(f.box->ListIndex(), -1);
    f.box->SetFocus();
    QCoreApplication::processEvents();
    QVERIFY(f.box->hasFocus());
    QCOMPARE(f.box->ListIndex(), -1);
    f.verifyViewAgrees();

    f.box->Clear();
    f.box->AddItem(QStringLiteral("a"));
    f.box->AddItem(QStringLiteral("b"), 0);
    QCOMPARE(f.box->ListIndex(), -1);
    f.box->clearFocus();
    f.box->setItems(letters(3));
    f.box->SetFocus();
    QCOMPARE(f.box->ListIndex(), -1);
    f.verifyViewAgrees();
    QCOMPARE(f.clicks, 0);

    // The user's first arrow key then starts at the top.
    QTest::keyClick(f.box.get(), Qt::Key_Down);
    QCOMPARE(f.box->ListIndex(), 0);
    QCOMPARE(selectedOf(*f.box), QList<int>{0});
    QCOMPARE(f.clicks, 1);
}

void tst_ListBox::userAction_data()
{
    // clang-format off
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("clicks");

    QTest::newRow("click") << "" << "click 2" << QList<int>{2} << 2 << 1;
    QTest::newRow("click replaces the selection") << "click 0;ctrl+click 1;ctrl+click 4" << "click 2"
                                                  << QList<int>{2} << 2 << 1;
    QTest::newRow("click on a selected item among others") << "click 1;shift+click 3" << "click 2"
                                                           << QList<int>{2} << 2 << 1;
    QTest::newRow("click on the current, only selected item") << "click 2" << "click 2" << QList<int>{2} << 2 << 0;
    QTest::newRow("shift+click down") << "click 1" << "shift+click 3" << QList<int>{1, 2, 3} << 3 << 1;
    QTest::newRow("shift+click up") << "click 3" << "shift+click 1" << QList<int>{1, 2, 3} << 1 << 1;
    QTest::newRow("shift+click again from the same anchor") << "click 2;shift+click 4" << "shift+click 0"
                                                            << QList<int>{0, 1, 2} << 0 << 1;
    QTest::newRow("ctrl+click adds") << "click 1" << "ctrl+click 3" << QList<int>{1, 3} << 3 << 1;
    QTest::newRow("ctrl+click removes") << "click 1;ctrl+click 3" << "ctrl+click 1" << QList<int>{3} << 1 << 1;
    QTest::newRow("Down") << "click 1" << "Down" << QList<int>{2} << 2 << 1;
    QTest::newRow("Down without a current entry") << "" << "Down" << QList<int>{0} << 0 << 1;
    QTest::newRow("Up at the top") << "click 0" << "Up" << QList<int>{0} << 0 << 0;
    QTest::newRow("shift+Down") << "click 1" << "shift+Down" << QList<int>{1, 2} << 2 << 1;
    QTest::newRow("shift+Up after shift+Down") << "click 2;shift+Down;shift+Down" << "shift+Up"
                                               << QList<int>{2, 3} << 3 << 1;
    QTest::newRow("ctrl+A") << "click 1" << "ctrl+A" << QList<int>{0, 1, 2, 3, 4, 5} << 1 << 1;
    QTest::newRow("ctrl+A with everything selected") << "click 0;shift+click 5" << "ctrl+A"
                                                     << QList<int>{0, 1, 2, 3, 4, 5} << 5 << 0;
    // Code writes not yet mirrored in the view: the user's action starts
    // from them.
    QTest::newRow("ctrl+click after code selected") << "sel 1;sel 3" << "ctrl+click 2" << QList<int>{1, 2, 3} << 2
                                                    << 1;
    QTest::newRow("Down after code set the current") << "click 0;cur 3" << "Down" << QList<int>{4} << 4 << 1;
    QTest::newRow("click on an item code selected alone") << "sel 2;cur 2" << "click 2" << QList<int>{2} << 2 << 0;
    // clang-format on
}

void tst_ListBox::userAction()
{
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(int, clicks);

    Fixture f;
    f.box->setFocus();
    f.script(setup);
    f.clicks = 0;
    f.run(action);
    QCOMPARE(selectedOf(*f.box), selected);
    QCOMPARE(f.box->ListIndex(), current);
    QCOMPARE(f.clicks, clicks);
    f.verifyViewAgrees();
    QCOMPARE(f.clicks, clicks);
}

void tst_ListBox::dragSelectsRange()
{
    Fixture f;
    QTest::mousePress(f.box->viewport(), Qt::LeftButton, {}, f.centre(1));
    QCOMPARE(f.clicks, 1);
    QMouseEvent move(QEvent::MouseMove, f.centre(3), f.box->viewport()->mapToGlobal(f.centre(3)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.box->viewport(), &move);
    QCOMPARE(f.clicks, 2);
    QTest::mouseRelease(f.box->viewport(), Qt::LeftButton, {}, f.centre(3));
    QCOMPARE(f.clicks, 2);
    QCOMPARE(selectedOf(*f.box), (QList<int>{1, 2, 3}));
    QCOMPARE(f.box->ListIndex(), 3);
    f.verifyViewAgrees();
}

void tst_ListBox::selectionModelCallsAreReported()
{
    // Code that reaches past ListBox to the view's selection model still
    // updates the flags and the current entry, and the change is reported
    // once, from the event loop.
    Fixture f;
    f.box->setSelected(3, true);
    QCoreApplication::processEvents();
    f.clicks = 0;

    const QListView &view = f.box->view();
    view.selectionModel()->setCurrentIndex(view.model()->index(4, 0), QItemSelectionModel::NoUpdate);
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select);
    QCOMPARE(f.box->ListIndex(), 4);
    QCOMPARE(selectedOf(*f.box), (QList<int>{1, 3}));
    QCOMPARE(f.clicks, 0);
    QCoreApplication::processEvents();
    QCOMPARE(f.clicks, 1);
    f.verifyViewAgrees();
}

void tst_ListBox::doubleClick()
{
    Fixture f;
    QTest::mouseDClick(f.box->viewport(), Qt::LeftButton, {}, f.centre(2));
    QCOMPARE(f.log, (QStringList{"Click", "DblClick"}));
    QCOMPARE(f.box->ListIndex(), 2);
    QCOMPARE(selectedOf(*f.box), QList<int>{2});

    // Below the last item there is nothing to double-click.
    f.log.clear();
    const QPoint below = f.box->itemRect(5).bottomLeft() + QPoint(5, 20);
    QVERIFY(!f.box->view().indexAt(below).isValid());
    QTest::mouseDClick(f.box->viewport(), Qt::LeftButton, {}, below);
    QVERIFY(!f.log.contains(QStringLiteral("DblClick")));
}

void tst_ListBox::removeSelectedItems_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("select");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("currentAfter");
    // A row the user clicks first; the code then clears its flag unless it
    // is among those to select, and the view has not shown that yet.
    QTest::addColumn<int>("clicked");

    const QStringList six = letters(6);
    QTest::newRow("block, current after it") << six << QList<int>{1, 2} << 4 << QStringList{"a", "d", "e", "f"} << 2
                                             << -1;
    QTest::newRow("current removed") << six << QList<int>{1, 2} << 2 << QStringList{"a", "d", "e", "f"} << -1 << -1;
    QTest::newRow("current before, unselected") << six << QList<int>{3, 5} << 0 << QStringList{"a", "b", "c", "e"}
                                                << 0 << -1;
    QTest::newRow("no current") << six << QList<int>{0, 5} << -1 << QStringList{"b", "c", "d", "e"} << -1 << -1;
    QTest::newRow("everything") << six << QList<int>{0, 1, 2, 3, 4, 5} << 3 << QStringList{} << -1 << -1;
    QTest::newRow("nothing selected") << six << QList<int>{} << 3 << six << 3 << -1;
    QTest::newRow("the user's selection cleared by code, not yet shown")
        << six << QList<int>{3} << -1 << QStringList{"a", "b", "c", "e", "f"} << -1 << 1;

    // Scattered selections take the rebuilding path.
    QList<int> odd;
    QStringList even;
    const QStringList many = numbered(400);
    for (int i = 0; i < 400; ++i)
        (i % 2 ? odd.append(i) : even.append(many.at(i)));
    QTest::newRow("scattered, current kept") << many << odd << 300 << even << 150 << -1;
    QTest::newRow("scattered, current removed") << many << odd << 301 << even << -1 << -1;
    QTest::newRow("scattered, the user's selection cleared by code") << many << odd << -1 << even << -1 << 0;
    // clang-format on
}

void tst_ListBox::removeSelectedItems()
{
    QFETCH(QStringList, items);
    QFETCH(QList<int>, select);
    QFETCH(int, current);
    QFETCH(QStringList, left);
    QFETCH(int, currentAfter);
    QFETCH(int, clicked);

    Fixture f(items);
    if (clicked != -1) {
        f.run(QStringLiteral("click %1").arg(clicked));
        QCoreApplication::processEvents();
        f.box->setSelected(clicked, select.contains(clicked));
    }
    for (int i : select)
        f.box->setSelected(i, true);
    f.box->setListIndex(current);
    f.clicks = 0;

    QCOMPARE(f.box->removeSelectedItems(), int(select.size()));
    QCOMPARE(f.box->items(), left);
    QCOMPARE(f.box->ListIndex(), currentAfter);
    QCOMPARE(selectedOf(*f.box), QList<int>{});
    f.verifyViewAgrees();
    QCOMPARE(f.clicks, 0);
}

void tst_ListBox::manyWritesStayCheap()
{
    // Many writes on a full, shown list with a cheap Click handler. The
    // bounds only catch a hang; how fast they are, the benchmark says.
    QElapsedTimer timer;
    timer.start();
    Fixture f(numbered(ListBox::MaxItems));
    QCoreApplication::processEvents();
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));

    timer.restart();
    for (int round = 0; round < 300; ++round)
        for (int i = 0; i < 3000; ++i)
            f.box->setSelected(i * 10, (round + i) % 2 == 0);
    for (int i = 0; i < 3000; ++i)
        f.box->setListIndex(i % 2 ? -1 : i);
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(f.clicks, 903000);
    f.verifyViewAgrees();
}

void tst_ListBox::focusCueWithoutCurrent_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected"); // a row that code selects first, or -1
    QTest::newRow("empty") << QStringList{} << -1;
    QTest::newRow("items") << letters(6) << -1;
    QTest::newRow("first row selected") << letters(6) << 0;
    QTest::newRow("more than it shows") << numbered(200) << -1;
}

// A list with the focus and no current entry looks different from the same
// list without the focus, and the cue follows the current entry and the
// scrolling on the screen itself; no entry becomes current for it.
void tst_ListBox::focusCueWithoutCurrent()
{
    QFETCH(QStringList, items);
    QFETCH(int, selected);

    Fixture f(items);
    f.box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.box.get()));
    // The active window gave the list, its only control, the focus.
    f.box->clearFocus();
    if (selected != -1)
        f.box->setSelected(selected, true);
    const QImage unfocused = onScreen(f.box.get());
    f.clicks = 0;
    // After each step the screen shows what painting the list afresh shows:
    // nothing of the cue is left behind where it no longer belongs.
    const auto shown = [&f] {
        const QImage screen = onScreen(f.box.get());
        if (screen == paintedAfresh(f.box.get()))
            return screen;
        qWarning("the screen shows what painting the list afresh does not: a part was not repainted");
        return QImage();
    };

    f.box->setFocus(Qt::TabFocusReason);
    const QImage focused = shown();
    QVERIFY(!focused.isNull());
    QVERIFY(focused != unfocused);
    QCOMPARE(f.box->ListIndex(), -1);
    QCOMPARE(f.clicks, 0);
    f.verifyViewAgrees();

    if (!items.isEmpty()) {
        // A current entry takes the focus frame; without one the cue returns.
        f.box->setListIndex(1);
        const QRect first = f.box->itemRect(0);
        const QImage current = shown();
        QVERIFY(!current.isNull());
        QCOMPARE(current.copy(first), unfocused.copy(first));
        f.box->setListIndex(-1);
        QCOMPARE(shown(), focused);
    }
    if (items.size() > 100) {
        // The first row scrolled out of view, a row at a time and all at
        // once: the cue goes around the list, and does not scroll with the
        // rows.
        f.box->verticalScrollBar()->setValue(1);
        const QImage scrolled = shown();
        QVERIFY(!scrolled.isNull());
        f.box->clearFocus();
        QVERIFY(shown() != scrolled);
        f.box->setFocus(Qt::TabFocusReason);
        QCOMPARE(shown(), scrolled);
        f.box->scrollToItem(150);
        QVERIFY(!shown().isNull());
        f.box->verticalScrollBar()->setValue(0);
        QCOMPARE(shown(), focused);
    }
    f.box->clearFocus();
    QCOMPARE(shown(), unfocused);
    QCOMPARE(f.box->ListIndex(), -1);
}

void tst_ListBox::hugeItemDrawsItsStart_data()
{
    QTest::addColumn<int>("at");
    QTest::newRow("between others") << 1;
    // The view takes the last row's size for every row's.
    QTest::newRow("last") << 2;
}

// An item of ten million characters keeps its whole text, and its row is
// drawn (and measured) from what a row can show: its start, as a row of a
// text just too long for it shows it.
void tst_ListBox::hugeItemDrawsItsStart()
{
    QFETCH(int, at);
    const QString words = QStringLiteral("長いコメント long comment ");
    const QString huge = words.repeated(10'000'000 / words.size());
    const QString longEnough = words.repeated(8);
    QStringList texts{QStringLiteral("a"), QStringLiteral("b")};
    QStringList shorter = texts;
    texts.insert(at, huge);
    shorter.insert(at, longEnough);

    QElapsedTimer timer;
    timer.start();
    Fixture f(texts);
    f.box->viewport()->repaint();
    // What the viewport shows of the row; a last row this long makes every
    // row wider than the list, and the list scrolls sideways.
    const QRect shown = f.box->itemRect(at) & f.box->viewport()->rect();
    const QImage drawn = f.box->viewport()->grab(shown).toImage();
    // A hang guard only: before rows were cut to what they show, this took
    // over ten seconds.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    const QRect other = f.box->itemRect(at == 0 ? 1 : 0) & f.box->viewport()->rect();
    QVERIFY(drawn != f.box->viewport()->grab(other).toImage()); // the text is drawn
    QCOMPARE(f.box->List(at), huge);
    QCOMPARE(f.box->items(), texts);

    Fixture reference(shorter);
    reference.box->viewport()->repaint();
    QCOMPARE(reference.box->itemRect(at) & reference.box->viewport()->rect(), shown);
    QCOMPARE(drawn, reference.box->viewport()->grab(shown).toImage());
}

// ---- the randomized sequence ------------------------------------------------

namespace {

// The list box as plain values: what every operation must leave.
struct Reference {
    QStringList items;
    std::vector<bool> selected;
    int current = -1;

    int count() const { return int(items.size()); }
    bool valid(int i) const { return i >= 0 && i < count(); }

    void insert(int at, const QString &text, bool flag = false)
    {
        items.insert(at, text);
        selected.insert(selected.begin() + at, flag);
        if (current >= at)
            ++current;
    }
};

QString joined(const QList<int> &rows)
{
    QStringList texts;
    for (const int row : rows)
        texts.append(QString::number(row));
    return texts.join(u',');
}

// Where the list box and the reference part, or "" when they agree. The view
// is compared too (brought in line through view()) when withView is set.
QString mismatch(const Reference &ref, ListBox &box, bool withView)
{
    if (box.ListCount() != ref.count())
        return QStringLiteral("ListCount %1, expected %2").arg(box.ListCount()).arg(ref.count());
    if (box.items() != ref.items)
        return QStringLiteral("items (%1), expected (%2)").arg(box.items().join(u','), ref.items.join(u','));
    if (box.ListIndex() != ref.current)
        return QStringLiteral("ListIndex %1, expected %2").arg(box.ListIndex()).arg(ref.current);
    std::vector<int> positions;
    for (int i = 0; i < ref.count(); ++i) {
        if (box.List(i) != ref.items.at(i))
            return QStringLiteral("List(%1) is %2").arg(i).arg(box.List(i));
        if (box.Selected(i) != ref.selected[std::size_t(i)])
            return QStringLiteral("Selected(%1) is %2").arg(i).arg(box.Selected(i));
        if (ref.selected[std::size_t(i)])
            positions.push_back(i);
    }
    if (box.selectedPositions() != positions)
        return QStringLiteral("selectedPositions differ");
    for (const int outside : {-1, ref.count()})
        if (!box.List(outside).isEmpty() || box.Selected(outside))
            return QStringLiteral("position %1 outside the list reads as an item").arg(outside);
    if (!withView)
        return QString();

    const QListView &view = box.view();
    if (view.model()->rowCount() != ref.count())
        return QStringLiteral("the view has %1 rows").arg(view.model()->rowCount());
    for (int i = 0; i < ref.count(); ++i) {
        const QModelIndex at = view.model()->index(i, 0);
        if (at.data().toString() != ref.items.at(i))
            return QStringLiteral("the view's row %1 is %2").arg(i).arg(at.data().toString());
        if (view.selectionModel()->isSelected(at) != ref.selected[std::size_t(i)])
            return QStringLiteral("the view's row %1 is %2selected")
                .arg(i)
                .arg(view.selectionModel()->isSelected(at) ? "" : "not ");
    }
    const int shownCurrent = view.currentIndex().isValid() ? view.currentIndex().row() : -1;
    if (shownCurrent != ref.current)
        return QStringLiteral("the view's current row is %1").arg(shownCurrent);
    return QString();
}

} // namespace

void tst_ListBox::randomSequence_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    // Another seed to try: QUILLMERE_SEED=n tst_listbox randomSequence
    bool ok = false;
    const quint32 extra = qEnvironmentVariable("QUILLMERE_SEED").toUInt(&ok);
    if (ok)
        QTest::newRow("QUILLMERE_SEED") << extra;
}

// Random operations of the list box's own, and the user's clicks and keys,
// against the reference; the list box, its view and what assistive
// technology reads are compared after the steps. A failure names the seed
// and the steps that led to it.
void tst_ListBox::randomSequence()
{
    QFETCH(quint32, seed);
    std::mt19937 rng(seed);
    const auto pick = [&rng](int lo, int hi) { return lo + int(rng() % quint32(hi - lo + 1)); };
    const auto chance = [&rng](int percent) { return int(rng() % 100u) < percent; };
    const auto text = [&] { return QStringLiteral("%1%2").arg(QChar(u'a' + pick(0, 5))).arg(pick(0, 9)); };
    const auto texts = [&](int most) {
        QStringList result;
        for (int i = pick(0, most); i > 0; --i)
            result.append(text());
        return result;
    };

    Fixture f(QStringList{});
    f.box->setFocus();
    Reference ref;
    QStringList steps;
    // The message of a failed step: the seed and every step so far.
    QByteArray message;
    const auto failure = [&](const QString &what) {
        message = QStringLiteral("seed %1, step %2: %3\nsteps:\n  %4")
                      .arg(seed)
                      .arg(steps.size())
                      .arg(what, steps.join(QStringLiteral("\n  ")))
                      .toUtf8();
        return message.constData();
    };

    // Clicks that insertSelectedItems raises, each checked against the
    // reference as it stands after that item's insertion and flag.
    QStringList staged;
    int stagedAt = 0;
    int stagedSeen = 0;
    QString stagedWrong;
    connect(f.box.get(), &ListBox::Click, f.box.get(), [&] {
        if (stagedSeen >= staged.size())
            return;
        ref.insert(stagedAt + stagedSeen, staged.at(stagedSeen), true);
        ++stagedSeen;
        const QString wrong = mismatch(ref, *f.box, false);
        if (stagedWrong.isEmpty() && !wrong.isEmpty())
            stagedWrong = QStringLiteral("in Click %1 of the insert: %2").arg(stagedSeen).arg(wrong);
    });

    for (int step = 0; step < 400; ++step) {
        const int n = ref.count();
        const int clicksBefore = f.clicks;
        int expectedClicks = 0;
        bool compareView = chance(50);
        const Reference before = ref;
        QString what;

        switch (pick(0, 19)) {
        case 0: {
            const QString t = text();
            const int at = pick(-2, n + 1);
            what = QStringLiteral("AddItem %1 at %2").arg(t).arg(at);
            f.box->AddItem(t, at);
            if (at == -1 || (at >= 0 && at <= n))
                ref.insert(at == -1 ? n : at, t);
            break;
        }
        case 1: {
            const int at = pick(-1, n);
            what = QStringLiteral("RemoveItem %1").arg(at);
            f.box->RemoveItem(at);
            if (ref.valid(at)) {
                ref.items.removeAt(at);
                ref.selected.erase(ref.selected.begin() + at);
                if (ref.current > at || (ref.current == at && at == ref.count()))
                    --ref.current;
            }
            break;
        }
        case 2: {
            const int at = pick(-1, n);
            const QString t = text();
            what = QStringLiteral("setList %1 to %2").arg(at).arg(t);
            f.box->setList(at, t);
            if (ref.valid(at))
                ref.items[at] = t;
            break;
        }
        case 3:
        case 4: {
            const int to = pick(-2, n);
            what = QStringLiteral("setListIndex %1").arg(to);
            f.box->setListIndex(to);
            if (to == -1 || ref.valid(to)) {
                ref.current = to;
                expectedClicks = 1;
            }
            break;
        }
        case 5:
        case 6: {
            const int at = pick(-1, n);
            const bool on = chance(50);
            what = QStringLiteral("setSelected %1 %2").arg(at).arg(on);
            f.box->setSelected(at, on);
            if (ref.valid(at)) {
                ref.selected[std::size_t(at)] = on;
                expectedClicks = 1;
            }
            break;
        }
        case 7: {
            if (chance(70)) {
                const QStringList t = texts(12);
                what = QStringLiteral("setItems (%1)").arg(t.join(u','));
                f.box->setItems(t);
                ref = Reference{t, std::vector<bool>(std::size_t(t.size()), false), -1};
            } else {
                what = QStringLiteral("Clear");
                f.box->Clear();
                ref = Reference{};
            }
            break;
        }
        case 8: {
            const QStringList t = texts(4);
            const int at = pick(-2, n + 1);
            what = QStringLiteral("insertItems (%1) at %2").arg(t.join(u',')).arg(at);
            const int fitted = f.box->insertItems(at, t);
            const bool fits = at == -1 || (at >= 0 && at <= n);
            QVERIFY2(fitted == (fits ? t.size() : 0), failure(what + QStringLiteral(": %1 fitted").arg(fitted)));
            for (int i = 0; fits && i < t.size(); ++i)
                ref.insert((at == -1 ? n : at) + i, t.at(i));
            break;
        }
        case 9: {
            const QStringList t = texts(4);
            const int at = pick(-2, n + 1);
            what = QStringLiteral("insertSelectedItems (%1) at %2").arg(t.join(u',')).arg(at);
            const bool fits = at == -1 || (at >= 0 && at <= n);
            staged = fits ? t : QStringList();
            stagedAt = at == -1 ? n : at;
            stagedSeen = 0;
            const int fitted = f.box->insertSelectedItems(at, t);
            QVERIFY2(fitted == staged.size(), failure(what + QStringLiteral(": %1 fitted").arg(fitted)));
            QVERIFY2(stagedSeen == staged.size(), failure(what + QStringLiteral(": too few Clicks")));
            QVERIFY2(stagedWrong.isEmpty(), failure(what + QStringLiteral(": ") + stagedWrong));
            expectedClicks = int(staged.size());
            staged.clear();
            break;
        }
        case 10: {
            what = QStringLiteral("removeSelectedItems");
            const int removed = f.box->removeSelectedItems();
            Reference kept;
            for (int i = 0; i < n; ++i) {
                if (ref.selected[std::size_t(i)])
                    continue;
                if (i == ref.current)
                    kept.current = kept.count();
                kept.items.append(ref.items.at(i));
                kept.selected.push_back(false);
            }
            QVERIFY2(removed == n - kept.count(), failure(what + QStringLiteral(": %1 removed").arg(removed)));
            ref = kept;
            break;
        }
        case 11:
            what = QStringLiteral("event loop");
            QCoreApplication::processEvents();
            break;
        default: {
            // The user. Plain and Ctrl clicks and keys follow the list box's
            // rules; Shift extends from an anchor that the toolkit keeps, so
            // there the list box is taken as it stands, once it agrees with
            // the view, with the user's target current and selected.
            const int c = ref.current;
            bool extends = false;
            int target = -1;
            const int kind = pick(0, 15);
            if (kind <= 4 && n > 0) {
                const int row = pick(0, n - 1);
                const Qt::KeyboardModifiers mods = kind <= 2 ? Qt::KeyboardModifiers()
                    : kind == 3                              ? Qt::ControlModifier
                                                             : Qt::ShiftModifier;
                what = QStringLiteral("%1click %2")
                           .arg(mods == Qt::ControlModifier     ? "ctrl+"
                                    : mods == Qt::ShiftModifier ? "shift+"
                                                                : "")
                           .arg(row);
                f.box->scrollToItem(row);
                QTest::mouseClick(f.box->viewport(), Qt::LeftButton, mods, f.box->itemRect(row).center());
                ref.current = row;
                target = row;
                extends = mods == Qt::ShiftModifier;
                if (mods == Qt::ControlModifier) {
                    ref.selected[std::size_t(row)] = !ref.selected[std::size_t(row)];
                } else if (mods == Qt::NoModifier) {
                    ref.selected.assign(std::size_t(n), false);
                    ref.selected[std::size_t(row)] = true;
                }
            } else {
                static const struct {
                    Qt::Key key;
                    Qt::KeyboardModifiers mods;
                    const char *name;
                } keys[] = {
                    {Qt::Key_Down, {}, "Down"},
                    {Qt::Key_Up, {}, "Up"},
                    {Qt::Key_Home, {}, "Home"},
                    {Qt::Key_End, {}, "End"},
                    {Qt::Key_A, Qt::ControlModifier, "ctrl+A"},
                    {Qt::Key_Down, Qt::ControlModifier, "ctrl+Down"},
                    {Qt::Key_Up, Qt::ControlModifier, "ctrl+Up"},
                    {Qt::Key_Space, {}, "Space"},
                    {Qt::Key_Space, Qt::ControlModifier, "ctrl+Space"},
                    {Qt::Key_Down, Qt::ShiftModifier, "shift+Down"},
                    {Qt::Key_Up, Qt::ShiftModifier, "shift+Up"},
                };
                const auto &k = keys[pick(0, int(std::size(keys)) - 1)];
                what = QString::fromLatin1(k.name);
                QTest::keyClick(f.box.get(), k.key, k.mods);
                const bool ctrl = k.mods == Qt::ControlModifier;
                if (k.key == Qt::Key_A) {
                    ref.selected.assign(std::size_t(n), true);
                } else if (k.key == Qt::Key_Space) {
                    if (c >= 0)
                        ref.selected[std::size_t(c)] = ctrl ? !ref.selected[std::size_t(c)] : true;
                } else if (n > 0) {
                    // Without a current entry every move goes to the top.
                    target = 0;
                    if (c >= 0 && k.key == Qt::Key_Down)
                        target = std::min(c + 1, n - 1);
                    else if (c >= 0 && k.key == Qt::Key_Up)
                        target = std::max(c - 1, 0);
                    else if (c >= 0 && k.key == Qt::Key_End)
                        target = n - 1;
                    extends = k.mods == Qt::ShiftModifier;
                    // A move that goes nowhere changes nothing.
                    if (target != c && !extends) {
                        ref.current = target;
                        if (!ctrl) {
                            ref.selected.assign(std::size_t(n), false);
                            ref.selected[std::size_t(target)] = true;
                        }
                    }
                }
            }
            if (extends) {
                ref.current = f.box->ListIndex();
                for (int i = 0; i < n; ++i)
                    ref.selected[std::size_t(i)] = f.box->Selected(i);
                if (target != c)
                    QVERIFY2(ref.current == target && ref.selected[std::size_t(target)],
                             failure(what + QStringLiteral(": the target is not current and selected")));
                compareView = true;
            }
            expectedClicks = ref.current != before.current || ref.selected != before.selected ? 1 : 0;
            break;
        }
        }
        steps.append(what);
        QVERIFY2(f.clicks - clicksBefore == expectedClicks,
                 failure(QStringLiteral("%1 Clicks, expected %2").arg(f.clicks - clicksBefore).arg(expectedClicks)));
        const QString wrong = mismatch(ref, *f.box, compareView);
        QVERIFY2(wrong.isEmpty(), failure(wrong));
        if (chance(15)) {
            QCoreApplication::processEvents();
            const Shown shown = shownBy(*f.box);
            QList<int> flagged;
            for (int i = 0; i < ref.count(); ++i)
                if (ref.selected[std::size_t(i)])
                    flagged.append(i);
            QVERIFY2(shown.selected == flagged && shown.current == ref.current,
                     failure(QStringLiteral("assistive technology reads rows (%1) selected and %2 current, "
                                            "expected (%3) and %4")
                                 .arg(joined(shown.selected))
                                 .arg(shown.current)
                                 .arg(joined(flagged))
                                 .arg(ref.current)));
        }
    }
}

QTEST_MAIN(tst_ListBox)
#include "tst_listbox.moc"
