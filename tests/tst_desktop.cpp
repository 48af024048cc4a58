// The window on the user's desktop: Qt's own texts (the open-file dialog, the
// text boxes' menus) in Japanese under any locale, the buttons' tooltips, and
// readable display boxes across a live switch of the palette. Run under C and
// under ja_JP.UTF-8.

#include "TestFiles.h"

#include "app/formMain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <functional>

using namespace testutil;

namespace {

// Latin words in a text meant for the user. Mnemonic markers ("開く(&O)"),
// the key names after a tab ("Ctrl+Z", as printed on the keys), "OK" (the
// button's name in Japanese too) and the given names of our own (file names,
// filters) are not words of the interface.
QStringList englishWords(QString text, const QStringList &ownNames = {})
{
    if (text == QLatin1String("OK"))
        return {};
    text = text.section(QLatin1Char('\t'), 0, 0);
    for (const QString &name : ownNames)
        text.remove(name);
    text.remove(QRegularExpression(QStringLiteral("\\(&\\w\\)|&")));
    QStringList words;
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

// Runs act on the window's open-file dialog while the dialog's exec() waits,
// then cancels what act left open, so that a failed check cannot hang there.
void useDialog(formMain &window, const std::function<void(QFileDialog *)> &act)
{
    bool ran = false;
    QTimer::singleShot(0, &window, [&] {
        QFileDialog *dialog = window.fileOpenDialog();
        if (QTest::qWaitFor([dialog] { return dialog->isVisible(); })) {
            ran = true;
            act(dialog);
        }
        if (dialog->isVisible())
            dialog->reject();
    });
    QTest::mouseClick(window.cmdFileBrowse, Qt::LeftButton);
    QVERIFY2(ran, "the open-file dialog was not shown");
}

// The texts of the menu that a right click on box pops up, whether the box
// runs the menu in a loop of its own or leaves it open and returns.
QStringList contextMenuTexts(QLineEdit *box)
{
    QStringList texts;
    bool done = false;
    QTimer::singleShot(0, box, [&] {
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); });
        if (menu) {
            for (const QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    texts << action->text();
            }
            menu->close();
        }
        done = true;
    });
    const QPoint at = box->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    (void)QTest::qWaitFor([&] { return done; });
    return texts;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(QColor colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between a box's painted background and its text: the
// background is taken right of the text, the text colour is the pixel of
// the text's solid squares that differs most from it.
double paintedContrast(QLineEdit *box)
{
    const QImage image = box->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 6, image.height() / 2);
    double best = 1.0;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 2; x < image.width() / 3; ++x)
            best = std::max(best, contrast(background, image.pixelColor(x, y)));
    }
    return best;
}

QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xf0, 0xf0, 0xf0);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(group, QPalette::Midlight, QColor(0x42, 0x42, 0x42));
        dark.setColor(group, QPalette::Mid, QColor(0x28, 0x28, 0x28));
        dark.setColor(group, QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return dark;
}

QPalette lightPalette()
{
    QPalette light(QColor(0xef, 0xef, 0xef), QColor(0xef, 0xef, 0xef));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        light.setColor(group, QPalette::Base, Qt::white);
        light.setColor(group, QPalette::Text, Qt::black);
        light.setColor(group, QPalette::ButtonText, Qt::black);
        light.setColor(group, QPalette::WindowText, Qt::black);
    }
    return light;
}

} // namespace

class tst_Desktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogInJapanese();
    void contextMenuInJapanese_data();
    void contextMenuInJapanese();
    void translationOncePerApplication();
    void toolTips_data();
    void toolTips();
    void paletteSwitchKeepsContrast_data();
    void paletteSwitchKeepsContrast();

private:
    QTemporaryDir m_config;
    QPalette m_palette;
};

void tst_Desktop::initTestCase()
{
    // Qt's file dialog keeps its folder, view and column widths in the
    // user's QtProject.conf and takes them back when it is made: a folder
    // of this run's own, so that neither an earlier run nor the user's own
    // use of a dialog decides what this one shows.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));

    // A locale that the system lacks leaves the C locale in place silently;
    // the run meant for it must not pass as a second run under C.
    const QByteArray expected = qgetenv("QUILLMERE_EXPECT_LOCALE");
    if (!expected.isEmpty())
        QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), expected);
}

void tst_Desktop::init()
{
    m_palette = QApplication::palette();
}

void tst_Desktop::cleanup()
{
    QApplication::setPalette(m_palette);
    QToolTip::hideText();
}

// Every text of the dialog that Qt writes: labels, buttons, tooltips and
// accessible names, the list's headers and columns in the detail view (each
// column wide enough for its texts), the sidebar, the context menu's
// actions, and the message for a missing file.
void tst_Desktop::dialogInJapanese()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("Search.ini")), "[Search-List]\r\nListCount=0\r\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QStringList ownNames{QStringLiteral("Search.ini"), QStringLiteral("folder"), QStringLiteral("missing.ini"),
                               QDir::toNativeSeparators(dir.path())};

    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList texts;
    QStringList message;
    useDialog(window, [&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        dialog->selectNameFilter(dialog->nameFilters().at(2));
        dialog->setViewMode(QFileDialog::Detail);
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        // The folder is read in the background.
        QVERIFY(QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) == 2; }, 5000));

        texts << dialog->windowTitle();
        for (QWidget *child : dialog->findChildren<QWidget *>()) {
            texts << child->toolTip() << child->accessibleName();
            if (auto *label = qobject_cast<QLabel *>(child))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(child))
                texts << button->text();
        }
        // Each text whole, the size, type and date columns wide enough for it.
        const QAbstractItemModel *model = view->model();
        const QModelIndex root = view->rootIndex();
        const auto *header = static_cast<QTreeView *>(view)->header();
        for (int column = 0; column < model->columnCount(root); ++column) {
            texts << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QString text = model->index(row, column, root).data().toString();
                texts << text;
                if (column > 0)
                    QVERIFY2(view->fontMetrics().horizontalAdvance(text) < header->sectionSize(column),
                             qPrintable(text));
            }
        }
        auto *sidebar = dialog->findChild<QAbstractItemView *>(QStringLiteral("sidebar"));
        QVERIFY(sidebar);
        QStringList folders; // the sidebar names folders by their own names
        for (const QUrl &url : dialog->sidebarUrls())
            folders << QFileInfo(url.toLocalFile()).fileName();
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            const QString text = sidebar->model()->index(row, 0).data().toString();
            if (!folders.contains(text))
                texts << text;
        }
        for (const QAction *action : dialog->findChildren<QAction *>())
            texts << action->text() << action->toolTip();

        // Typing a name that is not there and pressing 開く.
        QTimer::singleShot(0, dialog, [&] {
            QMessageBox *box = nullptr;
            (void)QTest::qWaitFor([&] { return (box = dialog->findChild<QMessageBox *>()) && box->isVisible(); });
            if (!box)
                return;
            message << box->windowTitle() << box->text();
            for (const QAbstractButton *button : box->buttons())
                message << button->text();
            box->done(QMessageBox::Ok);
        });
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        nameBox->setText(QStringLiteral("missing.ini"));
        static_cast<QDialog *>(dialog)->accept();
    });

    QVERIFY2(texts.contains(QStringLiteral("キャンセル")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(message.size() >= 3, "no message for a missing file");
    texts << message;
    QStringList english;
    for (const QString &text : std::as_const(texts)) {
        if (!englishWords(text, ownNames).isEmpty())
            english << text;
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('|'))));
}

void tst_Desktop::contextMenuInJapanese_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("comment box") << QStringLiteral("txtComment");
    QTest::newRow("file box, read-only") << QStringLiteral("txtFile");
}

// The menu of a right click on a text box.
void tst_Desktop::contextMenuInJapanese()
{
    QFETCH(QString, box);
    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *edit = window.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setText(QStringLiteral("検索"));

    const QStringList texts = contextMenuTexts(edit);
    QVERIFY2(texts.size() >= 2, qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(texts.contains(QStringLiteral("すべてを選択\tCtrl+A")), qPrintable(texts.join(QLatin1Char('|'))));
    for (const QString &text : texts)
        QVERIFY2(englishWords(text).isEmpty(), qPrintable(text));
}

// A second window finds Qt's catalogue in place and adds none.
void tst_Desktop::translationOncePerApplication()
{
    formMain first;
    formMain second;
    QCOMPARE(qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("すべてを選択"));
}

void tst_Desktop::toolTips_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");

    // clang-format off
    QTest::newRow("cmdFileBrowse") << "cmdFileBrowse" << "..." << "編集する Search.ini を選びます";
    QTest::newRow("cmdUp") << "cmdUp" << "↑" << "リストの選択中の項目を1つ上へ移動します";
    QTest::newRow("cmdDown") << "cmdDown" << "↓" << "リストの選択中の項目を1つ下へ移動します";
    QTest::newRow("cmdInsertEngine") << "cmdInsertEngine" << "<" << "選んだ検索エンジンをリストの選択中の項目の前に挿入します";
    QTest::newRow("cmdInsertGroup") << "cmdInsertGroup" << "<" << "選んだグループをリストの選択中の項目の前に挿入します";
    QTest::newRow("cmdInsertComment") << "cmdInsertComment" << "<" << "コメント欄の文字列をリストの選択中の項目の前に挿入します";
    QTest::newRow("cmdEditEngine") << "cmdEditEngine" << "編集" << "検索エンジンの編集はできません";
    QTest::newRow("cmdEditGroup") << "cmdEditGroup" << "編集" << "グループの編集はできません";
    // clang-format on
}

// The mouse resting on the button shows its tip, disabled or not, and the
// caption stays as it is.
void tst_Desktop::toolTips()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, tip);

    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *control = window.findChild<QPushButton *>(button);
    QVERIFY(control);
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->toolTip(), tip);

    QTest::mouseMove(&window, QPoint(1, 1));
    QTest::mouseMove(control, control->rect().center());
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
}

void tst_Desktop::paletteSwitchKeepsContrast_data()
{
    QTest::addColumn<QPalette>("first");
    QTest::addColumn<QPalette>("second");
    QTest::newRow("light to dark and back") << lightPalette() << darkPalette();
    QTest::newRow("dark to light and back") << darkPalette() << lightPalette();
}

// The read-only boxes stay readable (WCAG AA, 4.5 : 1) before, during and
// after a switch of the application's palette, as a desktop's theme change
// makes it while the program runs.
void tst_Desktop::paletteSwitchKeepsContrast()
{
    QFETCH(QPalette, first);
    QFETCH(QPalette, second);

    QApplication::setPalette(first);
    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLineEdit *box : {window.txtFile, window.txtMessage})
        box->setText(QStringLiteral("■■■■"));

    const QList<QPalette> steps{first, second, first};
    for (qsizetype step = 0; step < steps.size(); ++step) {
        QApplication::setPalette(steps.at(step));
        QCoreApplication::processEvents();
        for (QLineEdit *box : {window.txtFile, window.txtMessage}) {
            const double ratio = paintedContrast(box);
            QVERIFY2(
                ratio >= 4.5,
                qPrintable(
                    QStringLiteral("%1 after step %2: %3 : 1").arg(box->objectName()).arg(step).arg(ratio, 0, 'f', 2)));
        }
    }
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
