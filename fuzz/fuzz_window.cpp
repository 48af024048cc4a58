// "開く" and the list clicks of the real window on arbitrary files.
//
// One window lives for the whole run, on the offscreen platform. Each input
// is written to the file, opened through "開く", and then the input's
// parameter bytes choose entries of the three lists to click and double-click.
// Message boxes are closed as soon as they show. The checks: no crash and no
// memory fault; the lists never hold more than 32767 entries; a click leaves
// the list it was made on as it was; the too-long message comes at most once
// per load.

#include "FuzzCommon.h"

#include "app/ListBox.h"
#include "app/formMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

using namespace fuzz;

namespace {

QApplication *app = nullptr;
formMain *window = nullptr;
int boxesShown = 0;

// Closes every visible message box; runs inside the box's own event loop.
void closeBoxes()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
            ++boxesShown;
            box->done(QMessageBox::Ok);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 1);
    static int qtArgc = 1;
    static char name[] = "fuzz_window";
    static char *qtArgv[] = {name, nullptr};
    app = new QApplication(qtArgc, qtArgv);
    window = new formMain;
    window->show();
    auto *closer = new QTimer(app);
    closer->setInterval(1);
    QObject::connect(closer, &QTimer::timeout, closeBoxes);
    closer->start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input in = splitInput(data, size, 32);
    const QByteArray path = workFile();
    writeFresh(path, in.file);

    formMain &w = *window;
    boxesShown = 0;
    w.txtFile->setText(QString::fromLocal8Bit(path));
    w.cmdOpen->click();
    QCoreApplication::processEvents();
    FUZZ_CHECK(boxesShown <= 1, "one load showed %d message boxes", boxesShown);

    ListBox *lists[3] = {w.lstList, w.lstEngine, w.lstGroup};
    for (ListBox *l : lists)
        FUZZ_CHECK(l->ListCount() <= ListBox::MaxItems, "a list holds %d entries", l->ListCount());

    for (qsizetype i = 0; i + 1 < in.params.size(); i += 2) {
        const auto which = static_cast<unsigned char>(in.params[i]);
        ListBox *l = lists[which % 3];
        if (l->ListCount() == 0)
            continue;
        const int row = static_cast<unsigned char>(in.params[i + 1]) % l->ListCount();
        const QStringList itemsBefore = l->items();
        if (which & 0x80) {
            l->setListIndex(row);
            emit l->DblClick();
        } else if (which & 0x40) {
            l->setSelected(row, !l->Selected(row));
        } else {
            l->setListIndex(row);
        }
        QCoreApplication::processEvents();
        FUZZ_CHECK(l->items() == itemsBefore, "a click changed the list it was made on");
        if (!(which & 0x40) || (which & 0x80))
            FUZZ_CHECK(l->ListIndex() == row, "the clicked row %d is not current (%d)", row, l->ListIndex());
    }
    return 0;
}
