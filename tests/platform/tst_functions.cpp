#include "tests/support/test_support.h"

#include <QTest>

class TstFunctions : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstFunctions)
#include "tst_functions.moc"
