#include "tests/support/test_support.h"

#include <QTest>

class TstBoxStore : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstBoxStore)
#include "tst_box_store.moc"
