// Converts one XPM drawing into an icon file at build time, so that the
// installed icons come from the same drawings that the window shows, without
// an image tool on the build machine.
//
//   xpm2icon INPUT.xpm DRAWING_SIZE OUTPUT.png SIZE
//   xpm2icon INPUT.xpm DRAWING_SIZE OUTPUT.svg
//
// The drawing must be DRAWING_SIZE by DRAWING_SIZE pixels. A PNG is the
// drawing enlarged to SIZE by SIZE pixels, a whole number of times, each
// pixel repeated as a square without smoothing, so that the 16-colour
// drawing stays as sharp as it was drawn. An SVG draws the same pixels as
// squares of one unit, so that it scales to any size. Exits with 1 (and
// writes nothing) when the input cannot be read, has the wrong size or SIZE
// is no whole multiple of it, or when the output cannot be written, so that
// a broken drawing fails the build instead of installing a wrong icon.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

int parseSize(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value <= 4096 ? int(value) : 0;
}

// One <rect> per run of equal pixels in a row; transparent pixels are left
// out.
QByteArray svgOf(const QImage &image)
{
    QByteArray svg = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
        + QByteArray::number(image.width()) + "\" height=\"" + QByteArray::number(image.height()) + "\" viewBox=\"0 0 "
        + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height())
        + "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            const QRgb pixel = image.pixel(x, y);
            int end = x + 1;
            while (end < image.width() && image.pixel(end, y) == pixel)
                ++end;
            if (qAlpha(pixel) != 0) {
                svg += "<rect x=\"" + QByteArray::number(x) + "\" y=\"" + QByteArray::number(y) + "\" width=\""
                    + QByteArray::number(end - x) + "\" height=\"1\" fill=\""
                    + QColor(pixel).name(QColor::HexRgb).toLatin1() + "\"/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool svg = argc == 4 && QByteArray(argv[3]).endsWith(".svg");
    const bool png = argc == 5 && QByteArray(argv[3]).endsWith(".png");
    if (!svg && !png) {
        std::fprintf(stderr,
                     "usage: xpm2icon INPUT.xpm DRAWING_SIZE OUTPUT.png SIZE\n"
                     "       xpm2icon INPUT.xpm DRAWING_SIZE OUTPUT.svg\n");
        return 2;
    }

    QImageReader reader(QString::fromLocal8Bit(argv[1]), "xpm");
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "xpm2icon: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const int drawn = parseSize(argv[2]);
    if (drawn == 0 || image.width() != drawn || image.height() != drawn) {
        std::fprintf(stderr, "xpm2icon: %s is %d by %d pixels, not %s by %s\n", argv[1], image.width(), image.height(),
                     argv[2], argv[2]);
        return 1;
    }
    const int size = png ? parseSize(argv[4]) : drawn;
    if (size == 0 || size % drawn != 0) {
        std::fprintf(stderr, "xpm2icon: %s is no whole multiple of %d\n", argv[4], drawn);
        return 1;
    }

    // Written whole or not at all: an interrupted build leaves no half icon
    // that a later build would take as up to date.
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    bool written = file.open(QIODevice::WriteOnly);
    if (written && png)
        written = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(&file, "png");
    else if (written) {
        const QByteArray text = svgOf(image);
        written = file.write(text) == text.size();
    }
    if (!written || !file.commit()) {
        std::fprintf(stderr, "xpm2icon: cannot write %s: %s\n", argv[3], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
