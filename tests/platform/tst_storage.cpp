#include "tests/support/test_support.h"

#include <QTest>

class TstStorage : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstStorage)
#include "tst_storage.moc"
