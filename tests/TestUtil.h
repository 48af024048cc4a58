#pragma once
// Helpers shared by the window suites: the window, choosing and opening a
// file, clicking list items as a user does, and message boxes that pop up
// during an action. The file and byte helpers are in TestFiles.h.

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

inline void open(formMain &w, const QString &path)
{
    chooseFile(w, path);
    w.cmdOpen->click();
}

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

} // namespace testutil
