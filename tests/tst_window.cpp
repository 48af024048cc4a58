// The window frame: controls and layout, focus order, choosing the file through
// the real open-file dialog, and the keys the window answers.

#include "TestFiles.h"

#include "app/ListBox.h"
#include "app/formMain.h"
#include "profile/IniFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace testutil;

namespace {

// A Search.ini that would fill all three lists if it were loaded.
const QByteArray LoadableFile = "[Search-List]\r\nListCount=2\r\n01=Alpha\r\n02=Pair\r\n"
                                "[Alpha]\r\nFrontURL=http://alpha.example/?q=\r\n"
                                "[Pair]\r\nGroup=1\r\nListCount=1\r\n01=Alpha\r\n";

// Clicks "..." and runs act on the open-file dialog while its exec() waits.
// Whatever act leaves open is cancelled, so that a failed check cannot hang
// the test in the modal loop.
void useDialog(formMain &window, const std::function<void(QFileDialog *)> &act)
{
    bool ran = false;
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = window.findChild<QFileDialog *>(QStringLiteral("FileOpenDialog"));
        if (dialog && QTest::qWaitFor([dialog] { return dialog->isVisible(); })) {
            ran = true;
            act(dialog);
        }
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    QTest::mouseClick(window.cmdFileBrowse, Qt::LeftButton);
    QVERIFY2(ran, "the open-file dialog was not shown");
}

void showActive(formMain &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

class tst_Window : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void windowFrame();
    void focusAtStart();
    void focusOrder();
    void focusIsVisible_data();
    void focusIsVisible();
    void chooseFile_data();
    void chooseFile();
    void dialogFilters();
    void dialogFilterMatches_data();
    void dialogFilterMatches();
    void enterOpensOnlyFromFileBox();
    void escapeKeepsWindow();

private:
    QTemporaryDir m_config;
};

// Qt's file dialog keeps its folder, view and column widths in the user's
// QtProject.conf and takes them back when it is made: a folder of this run's
// own, so that neither an earlier run nor the user's own use of a dialog
// decides what this one shows, and the user's file is left alone.
void tst_Window::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void tst_Window::controls_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("enabled");

    const auto row = [](const char *name, const char *kind, const QString &caption, int left, int top, int width,
                        int height, bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(kind) << caption << QRect(left, top, width, height) << enabled;
    };
    row("lblFile", "label", QStringLiteral("Search.iniの場所"), 180, 180, 1335, 195, true);
    row("txtFile", "display", QString(), 1560, 120, 2715, 285, true);
    row("cmdFileBrowse", "button", QStringLiteral("..."), 4320, 120, 255, 315, true);
    row("cmdOpen", "button", QStringLiteral("開く"), 4740, 120, 555, 315, false);
    row("cmdSave", "button", QStringLiteral("保存"), 5340, 120, 555, 315, false);
    row("lblList", "label", QStringLiteral("リスト"), 180, 660, 615, 195, true);
    row("cmdUp", "button", QStringLiteral("↑"), 840, 540, 555, 315, false);
    row("cmdDown", "button", QStringLiteral("↓"), 1440, 540, 555, 315, false);
    row("cmdDelete", "button", QStringLiteral("削除"), 2040, 540, 555, 315, false);
    row("lstList", "list", QString(), 120, 900, 2655, 3120, true);
    row("cmdInsertEngine", "button", QStringLiteral("<"), 2880, 900, 255, 555, false);
    row("cmdInsertGroup", "button", QStringLiteral("<"), 2880, 2520, 255, 555, false);
    row("cmdInsertComment", "button", QStringLiteral("<"), 2880, 3720, 255, 255, false);
    row("lblEngine", "label", QStringLiteral("検索エンジン"), 3420, 660, 1095, 195, true);
    row("cmdEditEngine", "button", QStringLiteral("編集"), 5340, 540, 555, 315, false);
    row("lstEngine", "list", QString(), 3240, 900, 2655, 1140, true);
    row("lblGroup", "label", QStringLiteral("グループ"), 3420, 2280, 855, 195, true);
    row("cmdEditGroup", "button", QStringLiteral("編集"), 5340, 2160, 555, 315, false);
    row("lstGroup", "list", QString(), 3240, 2520, 2655, 1140, true);
    row("lblComment", "label", QStringLiteral("コメント"), 3240, 3780, 495, 195, true);
    row("txtComment", "textbox", QString(), 3780, 3720, 2115, 270, true);
    row("txtMessage", "display", QString(), 120, 4140, 5775, 270, true);
    // clang-format on
}

// Every control of the window at 96 DPI, where 15 twips make one pixel.
void tst_Window::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QFETCH(bool, enabled);

    formMain window;
    QCOMPARE(window.logicalDpiX(), 96);
    QCOMPARE(window.logicalDpiY(), 96);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QList<QWidget *> found = window.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *control = found.constFirst();
    QCOMPARE(control->parentWidget(), &window);

    if (kind == QLatin1String("label")) {
        auto *label = qobject_cast<QLabel *>(control);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (kind == QLatin1String("button")) {
        auto *button = qobject_cast<QPushButton *>(control);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    } else if (kind == QLatin1String("list")) {
        auto *list = qobject_cast<ListBox *>(control);
        QVERIFY(list);
        QCOMPARE(list->ListCount(), 0);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    } else {
        auto *box = qobject_cast<QLineEdit *>(control);
        QVERIFY(box);
        QCOMPARE(box->text(), caption);
        const bool display = kind == QLatin1String("display");
        QCOMPARE(box->isReadOnly(), display);
        if (display)
            QCOMPARE(box->palette().color(QPalette::Base), box->palette().color(QPalette::Button));
    }

    const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    QCOMPARE(control->geometry(), pixels);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(control->font().families(), window.font().families());
    QCOMPARE(control->font().pointSize(), 9);
}

void tst_Window::windowFrame()
{
    formMain window;
    QVERIFY(!qobject_cast<QDialog *>(&window));
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillmere"));
    QCOMPARE(window.size(), QSize(401, 300));
    QCOMPARE(window.minimumSize(), QSize(401, 300));
    QCOMPARE(window.maximumSize(), QSize(401, 300));

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    const QStringList families{QStringLiteral("MS UI Gothic"), QStringLiteral("IPAGothic"),
                               QStringLiteral("Noto Sans CJK JP")};
    QCOMPARE(window.font().families(), families);
    QCOMPARE(window.font().pointSize(), 9);

    const QList<QSize> iconSizes = window.windowIcon().availableSizes();
    QVERIFY2(iconSizes.contains(QSize(32, 32)), "no 32 x 32 icon");
    QVERIFY2(iconSizes.contains(QSize(16, 16)), "no 16 x 16 icon");

    QCOMPARE(window.iniFile().DefaultInt(), 0);
    QCOMPARE(window.iniFile().DefaultString(), QString());
}

void tst_Window::focusAtStart()
{
    formMain window;
    showActive(window);
    QCOMPARE(QApplication::focusWidget(), window.lstGroup);
}

// Walks the whole chain with Tab, with every button enabled first: disabled
// buttons are skipped by Tab, and the two edit buttons are never enabled by
// the program, so only this shows their places in the order.
void tst_Window::focusOrder()
{
    formMain window;
    const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setEnabled(true);
    showActive(window);
    QCOMPARE(QApplication::focusWidget(), window.lstGroup);

    const QStringList expected{QStringLiteral("lstEngine"),       QStringLiteral("cmdEditEngine"),
                               QStringLiteral("cmdEditGroup"),    QStringLiteral("txtFile"),
                               QStringLiteral("cmdFileBrowse"),   QStringLiteral("cmdOpen"),
                               QStringLiteral("cmdSave"),         QStringLiteral("txtComment"),
                               QStringLiteral("txtMessage"),      QStringLiteral("cmdInsertComment"),
                               QStringLiteral("cmdDelete"),       QStringLiteral("cmdDown"),
                               QStringLiteral("cmdUp"),           QStringLiteral("cmdInsertGroup"),
                               QStringLiteral("cmdInsertEngine"), QStringLiteral("lstList"),
                               QStringLiteral("lstGroup")};
    QStringList walked;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(walked, expected);
}

void tst_Window::focusIsVisible_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("at start") << "start";
    // The lists filled, none with a current entry.
    QTest::newRow("after 開く") << "opened";
    // Every button Tab can reach at some time.
    QTest::newRow("every button enabled") << "buttons";
}

// Each control that Tab reaches looks different once it has the focus: its
// picture taken just before Tab moves the focus to it and just after.
void tst_Window::focusIsVisible()
{
    QFETCH(QString, state);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    formMain window;
    if (state == QLatin1String("buttons")) {
        const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
        for (QPushButton *button : buttons)
            button->setEnabled(true);
    }
    showActive(window);
    if (state == QLatin1String("opened")) {
        const QString path = dir.filePath(QStringLiteral("Search.ini"));
        writeFile(path, LoadableFile);
        window.txtFile->setText(path);
        window.cmdOpen->click();
        QCOMPARE(window.lstList->ListCount(), 2);
        window.lstGroup->setFocus();
    }
    QCOMPARE(QApplication::focusWidget(), window.lstGroup);

    // One lap to learn the stops, one to look at each as the focus arrives.
    QList<QWidget *> stops;
    do {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QApplication::focusWidget();
    } while (stops.last() != window.lstGroup && stops.size() < 30);
    QCOMPARE(stops.last(), window.lstGroup);

    QStringList unchanged;
    for (QWidget *stop : std::as_const(stops)) {
        QVERIFY(!stop->hasFocus());
        const QImage before = stop->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), stop);
        if (stop->grab().toImage() == before)
            unchanged << stop->objectName();
    }
    QVERIFY2(unchanged.isEmpty(), qPrintable(QStringLiteral("no focus shown on ") + unchanged.join(u' ')));
    QCOMPARE(window.lstGroup->ListIndex(), -1);
    QCOMPARE(window.lstEngine->ListIndex(), -1);
    QCOMPARE(window.lstList->ListIndex(), -1);
}

void tst_Window::chooseFile_data()
{
    // clang-format off
    // Each step confirms the named file in the dialog, or cancels it ("").
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");

    QTest::newRow("confirm") << QStringList{QStringLiteral("Search.ini")} << QStringLiteral("Search.ini");
    QTest::newRow("cancel on first use") << QStringList{QString()} << QString();
    QTest::newRow("cancel after confirm")
        << QStringList{QStringLiteral("Search.ini"), QString()} << QStringLiteral("Search.ini");
    QTest::newRow("confirm another")
        << QStringList{QStringLiteral("Search.ini"), QStringLiteral("other.ini")} << QStringLiteral("other.ini");
    // clang-format on
}

// Choosing names the file in the box and nothing else: the lists stay empty
// until "開く".
void tst_Window::chooseFile()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("Search.ini")), LoadableFile);
    writeFile(dir.filePath(QStringLiteral("other.ini")), LoadableFile);

    formMain window;
    showActive(window);
    QSignalSpy opened(window.cmdOpen, &QPushButton::clicked);
    QSignalSpy saved(window.cmdSave, &QPushButton::clicked);

    for (const QString &step : steps) {
        useDialog(window, [&](QFileDialog *dialog) {
            auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameBox);
            if (step.isEmpty()) {
                // What was typed before a cancel is not a choice.
                nameBox->setText(dir.filePath(QStringLiteral("other.ini")));
                dialog->reject();
                return;
            }
            nameBox->setText(dir.filePath(step));
            // As the dialog's Open button does; QFileDialog hides accept().
            static_cast<QDialog *>(dialog)->accept();
        });
        QVERIFY(!window.fileOpenDialog()->isVisible());
    }
    // The desktop gives the focus back to the window when the dialog closes;
    // the offscreen platform has no one to do it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QString expected = shown.isEmpty() ? QString() : dir.filePath(shown);
    QCOMPARE(window.txtFile->text(), expected);
    QCOMPARE(window.cmdOpen->isEnabled(), !shown.isEmpty());
    QCOMPARE(window.cmdSave->isEnabled(), !shown.isEmpty());
    QCOMPARE(window.focusWidget(), window.txtFile);
    QTRY_VERIFY(window.cmdOpen->isDefault());

    QCOMPARE(opened.count(), 0);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(window.lstList->ListCount(), 0);
    QCOMPARE(window.lstEngine->ListCount(), 0);
    QCOMPARE(window.lstGroup->ListCount(), 0);
}

void tst_Window::dialogFilters()
{
    formMain window;
    // Made at its first use, once.
    QVERIFY(!window.findChild<QFileDialog *>());
    QFileDialog *dialog = window.fileOpenDialog();
    QVERIFY(dialog);
    QCOMPARE(window.fileOpenDialog(), dialog);
    QCOMPARE(window.findChildren<QFileDialog *>().size(), 1);
    QCOMPARE(dialog->objectName(), QStringLiteral("FileOpenDialog"));
    QCOMPARE(dialog->parent(), &window);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

    auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown,
             (QStringList{QStringLiteral("Search.ini"), QStringLiteral("INIファイル(*.ini)"),
                          QStringLiteral("すべてのファイル(*.*)")}));
    QCOMPARE(combo->currentIndex(), 0);
}

void tst_Window::dialogFilterMatches_data()
{
    // clang-format off
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("Search.ini") << 0 << QStringList{QStringLiteral("Search.ini")};
    QTest::newRow("INI files") << 1 << QStringList{QStringLiteral("Search.ini"), QStringLiteral("old.ini")};
    QTest::newRow("all files, dot or not")
        << 2
        << QStringList{QStringLiteral("Search.ini"), QStringLiteral("notes.txt"), QStringLiteral("noext"),
                       QStringLiteral("old.ini")};
    // clang-format on
}

// What the dialog's file list shows under each filter choice.
void tst_Window::dialogFilterMatches()
{
    QFETCH(int, filter);
    QFETCH(QStringList, listed);
    listed.sort();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"Search.ini", "old.ini", "notes.txt", "noext"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "[s]\n");

    formMain window;
    showActive(window);
    QStringList seen;
    useDialog(window, [&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        dialog->selectNameFilter(dialog->nameFilters().at(filter));
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        const auto names = [view] {
            QStringList result;
            const QAbstractItemModel *model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row)
                result << model->index(row, 0, root).data().toString();
            result.sort();
            return result;
        };
        // The folder is read in the background; wait until it settles on
        // what is expected, then take what is shown.
        if (!QTest::qWaitFor([&] { return names() == listed; }, 5000))
            qWarning("the file list did not settle on the expected names");
        seen = names();
        dialog->reject();
    });
    QCOMPARE(seen, listed);
    QCOMPARE(window.txtFile->text(), QString());
}

void tst_Window::enterOpensOnlyFromFileBox()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    formMain window;
    showActive(window);
    QSignalSpy opened(window.cmdOpen, &QPushButton::clicked);

    // With no file named, Enter in the box has nothing to press.
    window.txtFile->setFocus();
    QTRY_VERIFY(window.cmdOpen->isDefault());
    QTest::keyClick(window.txtFile, Qt::Key_Return);
    QCOMPARE(opened.count(), 0);

    // A file that is not there loads as empty lists, without a message.
    window.txtFile->setText(dir.filePath(QStringLiteral("Search.ini")));
    QVERIFY(window.cmdOpen->isEnabled());
    QTest::keyClick(window.txtFile, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    QTest::keyClick(window.txtFile, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(opened.count(), 2);

    window.lstGroup->setFocus();
    QTRY_VERIFY(!window.cmdOpen->isDefault());
    QTest::keyClick(window.lstGroup, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Return);
    window.txtComment->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window.txtComment);
    QTest::keyClick(window.txtComment, Qt::Key_Return);
    QCOMPARE(opened.count(), 2);

    // Back in the box, Enter presses "開く" again.
    window.txtFile->setFocus();
    QTRY_VERIFY(window.cmdOpen->isDefault());
    QTest::keyClick(window.txtFile, Qt::Key_Return);
    QCOMPARE(opened.count(), 3);
}

void tst_Window::escapeKeepsWindow()
{
    formMain window;
    showActive(window);
    QTest::keyClick(window.lstGroup, Qt::Key_Escape);
    QTest::keyClick(window.txtFile, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
