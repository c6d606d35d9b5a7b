/*
 * Builds a Qt Test program with a single empty slot.
 */
#include <QTest>
class tst_documentfile : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_MAIN(tst_documentfile)
#include "tst_documentfile.moc"
