#include <QtTest>
class tst_placeholder_window : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_placeholder_window)
#include "tst_window.moc"
