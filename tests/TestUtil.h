#pragma once
// Helpers shared by the window suites: the window, choosing and opening a
// file, the user's actions written as tokens (act), and message boxes that
// pop up during an action. The file and byte helpers are in TestFiles.h.

#include "TestFiles.h"
#include "app/ListBox.h"
#include "app/formMain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace testutil {

// The window, shown and exposed.
inline std::unique_ptr<formMain> makeWindow()
{
    auto w = std::make_unique<formMain>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// Names the file in the file box, as choosing it in the dialog would.
inline void chooseFile(formMain &w, const QString &path)
{
    w.txtFile->setText(path);
}

// Records the text of every message box that opens while it lives, and
// closes each one, so that an action that shows one does not block the test.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (box && box->isVisible()) {
                    titles << box->windowTitle();
                    texts << box->text();
                    icons << box->icon();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start();
    }
    QStringList titles;
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

// A user clicks what the screen shows: what the last action changed is
// drawn (and scrolled into view) before the next press.
inline void clickItem(ListBox *list, int row, Qt::KeyboardModifiers mods = {})
{
    QCoreApplication::processEvents();
    QVERIFY2(row >= 0 && row < list->ListCount(),
             qPrintable(QStringLiteral("%1 has no row %2").arg(list->objectName()).arg(row)));
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->itemRect(row).center());
}

inline void doubleClickItem(ListBox *list, int row)
{
    QCoreApplication::processEvents();
    QVERIFY(row >= 0 && row < list->ListCount());
    list->scrollToItem(row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(row).center());
}

// One user action, written as a token:
//   L3 / ^L3 / +L3   click row 3 of lstList (plain, with Ctrl, with Shift);
//                    E and G for lstEngine and lstGroup; DL3 double-clicks
//   <E <G <C         the engine, group and comment "<"
//   Del Up Down      削除, ↑, ↓
//   Open Save        開く, 保存
//   T:text           the comment box's text becomes text
// A button token ending in "!" ("Up!") presses the button as one that an
// earlier click left enabled: it is enabled first, so that the command's own
// checks are what stands between the press and the list. Any other button
// token presses the button as it is: a disabled one does nothing.
inline void act(formMain &w, const QString &token)
{
    const bool force = token.endsWith('!');
    const QString name = force ? token.chopped(1) : token;
    QPushButton *const button = name == "<E" ? w.cmdInsertEngine
        : name == "<G"                       ? w.cmdInsertGroup
        : name == "<C"                       ? w.cmdInsertComment
        : name == "Del"                      ? w.cmdDelete
        : name == "Up"                       ? w.cmdUp
        : name == "Down"                     ? w.cmdDown
        : name == "Open"                     ? w.cmdOpen
        : name == "Save"                     ? w.cmdSave
                                             : nullptr;
    if (button) {
        QCoreApplication::processEvents();
        if (force)
            button->setEnabled(true);
        return button->click();
    }
    QVERIFY2(!force, qPrintable("bad token " + token));
    if (token.startsWith("T:"))
        return w.txtComment->setText(token.mid(2));

    QString t = token;
    Qt::KeyboardModifiers mods;
    bool dbl = false;
    if (t.startsWith('^'))
        mods = Qt::ControlModifier;
    else if (t.startsWith('+'))
        mods = Qt::ShiftModifier;
    else if (t.startsWith('D'))
        dbl = true;
    if (mods != Qt::NoModifier || dbl)
        t.remove(0, 1);
    ListBox *list = t.startsWith('L') ? w.lstList
        : t.startsWith('E')           ? w.lstEngine
        : t.startsWith('G')           ? w.lstGroup
                                      : nullptr;
    QVERIFY2(list, qPrintable("bad token " + token));
    bool ok = false;
    const int row = t.mid(1).toInt(&ok);
    QVERIFY2(ok, qPrintable("bad token " + token));
    if (dbl)
        doubleClickItem(list, row);
    else
        clickItem(list, row, mods);
}

// The actions in turn; stops at the first that fails the test.
inline void act(formMain &w, const QStringList &tokens)
{
    for (const QString &token : tokens) {
        act(w, token);
        if (QTest::currentTestFailed())
            return;
    }
}

// Names the file in the file box and presses 開く.
inline void open(formMain &w, const QString &path)
{
    chooseFile(w, path);
    act(w, "Open");
}

} // namespace testutil
