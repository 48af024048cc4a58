#include <QtTest>
class tst_placeholder_listbox : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_placeholder_listbox)
#include "tst_listbox.moc"
