// The window at the screen's resolution: pixel geometry computed from twips at
// the logical DPI, fonts that grow with it, and captions that fit their
// controls. CTest runs this suite at several QT_FONT_DPI values.

#include "app/formMain.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <cmath>

namespace {

int px(int twips, int dpi)
{
    return static_cast<int>(std::lround(twips * static_cast<double>(dpi) / 1440.0));
}

QRect pixels(const QRect &twips, int dpiX, int dpiY)
{
    return QRect(px(twips.x(), dpiX), px(twips.y(), dpiY), px(twips.width(), dpiX), px(twips.height(), dpiY));
}

// The resolution the run was started for: QT_FONT_DPI, or 96 without it.
int requestedDpi()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return dpi > 0 ? dpi : 96;
}

} // namespace

class tst_Scaling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void clientArea();
    void geometry_data();
    void geometry();
    void fonts();
    void captionsFit_data();
    void captionsFit();

private:
    int m_dpiX = 0;
    int m_dpiY = 0;
};

// With Qt's high-DPI scaling off, QT_FONT_DPI becomes the logical DPI; with it
// on, the logical DPI stays 96 and the device pixel ratio makes up the rest.
// Either way the window must come out the same physical size, so the geometry
// is checked against the logical DPI the window itself reports.
void tst_Scaling::initTestCase()
{
    formMain window;
    m_dpiX = window.logicalDpiX();
    m_dpiY = window.logicalDpiY();
    qInfo("logical DPI %d x %d, device pixel ratio %g, font %s", m_dpiX, m_dpiY, window.devicePixelRatioF(),
          qPrintable(QFontInfo(window.font()).family()));
    QCOMPARE(qRound(m_dpiX * window.devicePixelRatioF()), requestedDpi());
    QCOMPARE(qRound(m_dpiY * window.devicePixelRatioF()), requestedDpi());
    if (qEnvironmentVariableIsSet("QUILLMERE_EXPECT_LOGICAL_DPI"))
        QCOMPARE(m_dpiX, qEnvironmentVariableIntValue("QUILLMERE_EXPECT_LOGICAL_DPI"));
}

void tst_Scaling::clientArea()
{
    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize client(px(6015, m_dpiX), px(4500, m_dpiY));
    QCOMPARE(window.size(), client);
    QCOMPARE(window.minimumSize(), client);
    QCOMPARE(window.maximumSize(), client);
}

void tst_Scaling::geometry_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");

    QTest::newRow("txtFile") << "txtFile" << QRect(1560, 120, 2715, 285);
    QTest::newRow("lstList") << "lstList" << QRect(120, 900, 2655, 3120);
    QTest::newRow("cmdSave") << "cmdSave" << QRect(5340, 120, 555, 315);
    QTest::newRow("txtMessage") << "txtMessage" << QRect(120, 4140, 5775, 270);
    // Odd twips, where rounding shows: 1335 and 195 fall on half pixels at 144 DPI.
    QTest::newRow("lblFile") << "lblFile" << QRect(180, 180, 1335, 195);
    QTest::newRow("cmdInsertComment") << "cmdInsertComment" << QRect(2880, 3720, 255, 255);
}

void tst_Scaling::geometry()
{
    QFETCH(QString, control);
    QFETCH(QRect, twips);

    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *widget = window.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    QCOMPARE(widget->geometry(), pixels(twips, m_dpiX, m_dpiY));
}

// 9 points are 9/72 of an inch: 12 pixels at 96 DPI, 18 at 144, 24 at 192.
void tst_Scaling::fonts()
{
    formMain window;
    const int expected = qRound(9.0 * m_dpiY / 72.0);
    QVERIFY2(qAbs(QFontInfo(window.font()).pixelSize() - expected) <= 1,
             qPrintable(QStringLiteral("%1 px, not %2").arg(QFontInfo(window.font()).pixelSize()).arg(expected)));
    for (const QWidget *control : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        QCOMPARE(QFontInfo(control->font()).pixelSize(), QFontInfo(window.font()).pixelSize());
    }
}

void tst_Scaling::captionsFit_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"lblFile", "lblList", "lblEngine", "lblGroup", "lblComment", "cmdFileBrowse", "cmdOpen",
                             "cmdSave", "cmdUp", "cmdDown", "cmdDelete", "cmdInsertEngine", "cmdInsertGroup",
                             "cmdInsertComment", "cmdEditEngine", "cmdEditGroup"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A caption fits when its advance and its line height fit the rectangle that
// the control draws it in.
void tst_Scaling::captionsFit()
{
    QFETCH(QString, control);

    formMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *widget = window.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));

    QString caption;
    QRect room;
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        caption = label->text();
        room = label->contentsRect();
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        caption = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else {
        QFAIL("not a label or a button");
    }
    const QFontMetrics metrics(widget->font());
    const int width = metrics.horizontalAdvance(caption);
    QVERIFY2(width <= room.width(),
             qPrintable(QStringLiteral("%1: %2 px of text in %3 px").arg(caption).arg(width).arg(room.width())));
    QVERIFY2(
        metrics.height() <= room.height(),
        qPrintable(QStringLiteral("%1: %2 px high in %3 px").arg(caption).arg(metrics.height()).arg(room.height())));
}

QTEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
