#include <QtTest>
class tst_placeholder_privateprofile : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_placeholder_privateprofile)
#include "tst_privateprofile.moc"
