// The editor's start-up as the program makes it, ended by the probe at the
// window's first paint.

#include "bench/startup_probe.h"

#include "app/formMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    formMain window;
    const bench::FirstPaintProbe probe(&window);
    window.show();
    return app.exec();
}
