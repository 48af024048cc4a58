// The desktop icons that the build makes from the window's two XPM drawings:
// every bitmap an exact enlargement of one drawing, pixel for pixel, with no
// colour that the drawing does not have, and the scalable icon the 32-pixel
// drawing's own squares.

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

const QString Id = QStringLiteral("org.quillmere.Quillmere");

QImage drawing(int size)
{
    const QImage image(QStringLiteral(QUILLMERE_APP_DIR "/quillmere-%1.xpm").arg(size), "xpm");
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A transparent pixel is the same pixel whatever colour it carries.
QRgb normal(QRgb pixel)
{
    return qAlpha(pixel) == 0 ? 0 : pixel;
}

} // namespace

class tst_Icons : public QObject {
    Q_OBJECT

private slots:
    void bitmaps_data();
    void bitmaps();
    void scalable();
};

void tst_Icons::bitmaps_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("drawn");
    QTest::newRow("16") << 16 << 16;
    QTest::newRow("32") << 32 << 32;
    QTest::newRow("48, the 16-pixel drawing three times") << 48 << 16;
    QTest::newRow("64") << 64 << 32;
    QTest::newRow("128") << 128 << 32;
    QTest::newRow("256") << 256 << 32;
}

void tst_Icons::bitmaps()
{
    QFETCH(int, size);
    QFETCH(int, drawn);
    const QImage source = drawing(drawn);
    QVERIFY(!source.isNull());
    QCOMPARE(source.size(), QSize(drawn, drawn));

    const QString path = QStringLiteral(QUILLMERE_ICON_DIR "/%1x%1/%2.png").arg(size).arg(Id);
    QImage icon(path, "png");
    QVERIFY2(!icon.isNull(), qPrintable(path));
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));

    QSet<QRgb> colours;
    const int factor = size / drawn;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = normal(icon.pixel(x, y));
            colours.insert(pixel);
            if (pixel != normal(source.pixel(x / factor, y / factor)))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not the drawing's %3,%4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(x / factor)
                                     .arg(y / factor)));
        }
    }
    // 16 colours at most and the transparent one: smoothing would add more.
    QVERIFY2(colours.size() <= 17, qPrintable(QString::number(colours.size())));
}

// Every square of the SVG drawn back into a 32-pixel image gives the drawing.
void tst_Icons::scalable()
{
    QFile file(QStringLiteral(QUILLMERE_ICON_DIR "/scalable/%1.svg").arg(Id));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString svg = QString::fromUtf8(file.readAll());
    QVERIFY(svg.contains(QLatin1String("viewBox=\"0 0 32 32\"")));

    QImage painted(32, 32, QImage::Format_ARGB32);
    painted.fill(0);
    const QRegularExpression rect(
        QStringLiteral("<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\" fill=\"(#[0-9a-f]{6})\"/>"));
    int rects = 0;
    for (auto it = rect.globalMatch(svg); it.hasNext(); ++rects) {
        const QRegularExpressionMatch m = it.next();
        const QRgb colour = QColor(m.captured(5)).rgb();
        for (int y = m.captured(2).toInt(); y < m.captured(2).toInt() + m.captured(4).toInt(); ++y) {
            for (int x = m.captured(1).toInt(); x < m.captured(1).toInt() + m.captured(3).toInt(); ++x)
                painted.setPixel(x, y, colour);
        }
    }
    QVERIFY(rects > 0);
    QCOMPARE(svg.count(QLatin1String("<rect")), rects);

    const QImage source = drawing(32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            QCOMPARE(normal(painted.pixel(x, y)), normal(source.pixel(x, y)));
    }
}

QTEST_GUILESS_MAIN(tst_Icons)
#include "tst_icons.moc"
