// What assistive technology reads from the window: every control's accessible
// name through QAccessible, and the labels tied to the controls they name.

#include "app/ListBox.h"
#include "app/formMain.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_Accessibility : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void buddies_data();
    void buddies();
    void everyControlIsNamed();
};

void tst_Accessibility::names_data()
{
    // clang-format off
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");

    // Symbol captions and captions shared by two buttons.
    QTest::newRow("cmdFileBrowse") << "cmdFileBrowse" << "ファイルを選択";
    QTest::newRow("cmdUp") << "cmdUp" << "上へ移動";
    QTest::newRow("cmdDown") << "cmdDown" << "下へ移動";
    QTest::newRow("cmdInsertEngine") << "cmdInsertEngine" << "検索エンジンを挿入";
    QTest::newRow("cmdInsertGroup") << "cmdInsertGroup" << "グループを挿入";
    QTest::newRow("cmdInsertComment") << "cmdInsertComment" << "コメントを挿入";
    QTest::newRow("cmdEditEngine") << "cmdEditEngine" << "検索エンジンを編集";
    QTest::newRow("cmdEditGroup") << "cmdEditGroup" << "グループを編集";
    // Captions that say what the button does.
    QTest::newRow("cmdOpen") << "cmdOpen" << "開く";
    QTest::newRow("cmdSave") << "cmdSave" << "保存";
    QTest::newRow("cmdDelete") << "cmdDelete" << "削除";
    // Lists and boxes, named after their labels.
    QTest::newRow("txtFile") << "txtFile" << "Search.iniの場所";
    QTest::newRow("lstList") << "lstList" << "リスト";
    QTest::newRow("lstEngine") << "lstEngine" << "検索エンジン";
    QTest::newRow("lstGroup") << "lstGroup" << "グループ";
    QTest::newRow("txtComment") << "txtComment" << "コメント";
    QTest::newRow("txtMessage") << "txtMessage" << "情報";
    // The labels read as their captions.
    QTest::newRow("lblFile") << "lblFile" << "Search.iniの場所";
    QTest::newRow("lblList") << "lblList" << "リスト";
    QTest::newRow("lblEngine") << "lblEngine" << "検索エンジン";
    QTest::newRow("lblGroup") << "lblGroup" << "グループ";
    QTest::newRow("lblComment") << "lblComment" << "コメント";
    // clang-format on
}

void tst_Accessibility::names()
{
    QFETCH(QString, control);
    QFETCH(QString, name);

    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *widget = window.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The name is reached from the window too, as a screen reader walks it.
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root);
    QVERIFY(root->indexOfChild(iface) >= 0);
}

void tst_Accessibility::buddies_data()
{
    // clang-format off
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("buddy");
    // Qt's accessible interface of an item view reports no label relation;
    // the lists get their names set directly instead (see names()).
    QTest::addColumn<bool>("relation");

    QTest::newRow("lblFile") << "lblFile" << "Search.iniの場所" << "txtFile" << true;
    QTest::newRow("lblList") << "lblList" << "リスト" << "lstList" << false;
    QTest::newRow("lblEngine") << "lblEngine" << "検索エンジン" << "lstEngine" << false;
    QTest::newRow("lblGroup") << "lblGroup" << "グループ" << "lstGroup" << false;
    QTest::newRow("lblComment") << "lblComment" << "コメント" << "txtComment" << true;
    // clang-format on
}

void tst_Accessibility::buddies()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, buddy);
    QFETCH(bool, relation);

    formMain window;
    auto *lbl = window.findChild<QLabel *>(label);
    QVERIFY(lbl);
    QVERIFY(lbl->buddy());
    QCOMPARE(lbl->buddy()->objectName(), buddy);
    // The caption is untouched, and the label still takes no focus.
    QCOMPARE(lbl->text(), caption);
    QCOMPARE(lbl->focusPolicy(), Qt::NoFocus);
    if (!relation)
        return;

    // The relation is what assistive technology sees: the control is
    // labelled by the label.
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(lbl->buddy());
    QVERIFY(control);
    bool labelled = false;
    const auto relations = control->relations(QAccessible::Label);
    for (const auto &relation : relations)
        labelled = labelled || relation.first->object() == lbl;
    QVERIFY2(labelled, qPrintable(buddy + QStringLiteral(" is not labelled by ") + label));
}

// A control added later without a name would otherwise go unnoticed by the
// table above.
void tst_Accessibility::everyControlIsNamed()
{
    formMain window;
    const auto children = window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    int controls = 0;
    for (QWidget *child : children) {
        if (child->isWindow())
            continue; // the open-file dialog, a window of its own
        ++controls;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        QVERIFY(iface);
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(child->objectName()));
    }
    QCOMPARE(controls, 22);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
