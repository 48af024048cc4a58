#pragma once

class QApplication;

// Tells Qt and the desktop who the process is: the program's name, the name
// shown to the user, its version and its desktop entry (the application's
// reverse-DNS id, after which the installed desktop entry is named), so that
// a desktop ties the window to its menu entry and icon. Call once, after the
// QApplication is made and before the window is built. It sets nothing that
// is stored: the program keeps no settings.
void setUpApplication(QApplication &app);
