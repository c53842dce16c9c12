#include "tests/support/test_support.h"

#include <QTest>

class TstRest : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstRest)
#include "tst_rest.moc"
