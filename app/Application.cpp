#include "app/Application.h"

#include <QApplication>
#include <QString>

void setUpApplication(QApplication &app)
{
    // The name is also the X11 window class, which the desktop entry's
    // StartupWMClass repeats.
    app.setApplicationName(QStringLiteral("quillmere"));
    app.setApplicationDisplayName(QStringLiteral("Quillmere"));
    app.setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    app.setDesktopFileName(QStringLiteral(QUILLMERE_APP_ID));
}
