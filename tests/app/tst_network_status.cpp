/*
 * Runs one empty slot under a QCoreApplication, needing no display.
 */
#include "tests/support/test_support.h"

#include <QTest>

class TstNetworkStatus : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstNetworkStatus)
#include "tst_network_status.moc"
