#include "app/formMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    formMain window;
    window.show();
    return app.exec();
}
