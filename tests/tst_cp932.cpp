#include <QtTest>
class tst_placeholder_cp932 : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_placeholder_cp932)
#include "tst_cp932.moc"
