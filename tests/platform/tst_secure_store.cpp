#include "tests/support/test_support.h"

#include <QTest>

class TstSecureStore : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstSecureStore)
#include "tst_secure_store.moc"
