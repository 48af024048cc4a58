/*
 * Runs the main window under Qt's event loop; app outlives window.
 */
#include "app/Application.h"
#include "app/formMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication(app);
    formMain window;
    window.show();
    return app.exec();
}
