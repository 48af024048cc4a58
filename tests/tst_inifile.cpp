#include <QtTest>
class tst_placeholder_inifile : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_placeholder_inifile)
#include "tst_inifile.moc"
