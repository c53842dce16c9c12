#include "tests/support/test_support.h"

#include <QTest>

class TstAuth : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstAuth)
#include "tst_auth.moc"
