// A bare Qt Widgets window with the editor window's flags and size, ended by
// the probe at its first paint: what any such program pays to start.

#include "bench/startup_probe.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr,
                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);
    // The editor's client area: 6015 x 4500 twips at the screen's resolution.
    window.setFixedSize(int(std::lround(6015.0 * window.logicalDpiX() / 1440.0)),
                        int(std::lround(4500.0 * window.logicalDpiY() / 1440.0)));
    const bench::FirstPaintProbe probe(&window);
    window.show();
    return app.exec();
}
