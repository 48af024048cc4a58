#pragma once

class QApplication;

// The reverse-DNS name under which the desktop knows the program: its desktop
// entry is ApplicationId + ".desktop", its AppStream file ApplicationId +
// ".metainfo.xml", and its icons carry this name.
inline constexpr char ApplicationId[] = "org.quillmere.Quillmere";

// Tells Qt and the desktop who the process is: the program's name, the name
// shown to the user, its version and its desktop entry, so that a desktop
// ties the window to its menu entry and icon. Call once, after the
// QApplication is made and before the window is built. It sets nothing that
// is stored: the program keeps no settings.
void setUpApplication(QApplication &app);
