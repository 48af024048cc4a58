// The editor's start-up as app/main.cpp makes it, ended by the probe at the
// window's first paint.

#include "bench/startup_probe.h"

#include "app/formMain.h"

// Trees from before the application set-up was one function build this too,
// so that one source measures before and after.
#if __has_include("app/Application.h")
#include "app/Application.h"
#define QUILLMERE_HAS_SET_UP_APPLICATION 1
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef QUILLMERE_HAS_SET_UP_APPLICATION
    setUpApplication(app);
#endif
    formMain window;
    const bench::FirstPaintProbe probe(&window);
    window.show();
    return app.exec();
}
