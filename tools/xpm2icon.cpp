// Converts one XPM picture to PNG at build time, so that the installed icons
// come from the same drawings that the window shows, without an image tool on
// the build machine.
//
//   xpm2icon INPUT.xpm OUTPUT.png [SIZE]
//
// With SIZE, the picture must be SIZE by SIZE pixels. Exits with 1 (and writes
// nothing) when the input cannot be read or has the wrong size, and with 1
// when the output cannot be written, so that a broken drawing fails the build
// instead of installing a missing or wrong icon.

#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: xpm2icon INPUT.xpm OUTPUT.png [SIZE]\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QImageReader reader(input, "xpm");
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "xpm2icon: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    if (argc == 4) {
        char *end = nullptr;
        const long size = std::strtol(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0' || image.width() != size || image.height() != size) {
            std::fprintf(stderr, "xpm2icon: %s is %d by %d pixels, not %s by %s\n", argv[1], image.width(),
                         image.height(), argv[3], argv[3]);
            return 1;
        }
    }

    // Written whole or not at all: an interrupted build leaves no half icon
    // that a later build would take as up to date.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "png") || !file.commit()) {
        std::fprintf(stderr, "xpm2icon: cannot write %s: %s\n", argv[2], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
