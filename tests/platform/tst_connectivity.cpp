#include "tests/support/test_support.h"

#include <QTest>

class TstConnectivity : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstConnectivity)
#include "tst_connectivity.moc"
