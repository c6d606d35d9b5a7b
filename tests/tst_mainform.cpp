/*
 * Builds a Qt Test program with a single empty slot.
 */
#include <QTest>
class tst_mainform : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_MAIN(tst_mainform)
#include "tst_mainform.moc"
