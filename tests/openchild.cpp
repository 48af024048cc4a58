// Opens the file named by its first argument in the window, with the
// address space held to what the process maps once the window is up plus
// the megabytes of its second argument, and prints the text of every
// message box the open shows. Exits 0 once the open has returned; the
// memory suite drives it.

#include "app/formMain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    formMain window;
    window.show();
    QCoreApplication::processEvents();

    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 3;
    const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
    const rlim_t limit = pages * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(std::atoi(argv[2])) << 20);
    const rlimit lim{limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0)
        return 4;

    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (box && box->isVisible()) {
                std::fputs(box->text().toUtf8().constData(), stdout);
                std::fputs("\n", stdout);
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start();
    window.txtFile->setText(QString::fromLocal8Bit(argv[1]));
    window.cmdOpen->click();
    std::fflush(stdout);
    return 0;
}
