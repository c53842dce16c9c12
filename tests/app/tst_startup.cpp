/*
 * Runs a single empty slot without a GUI, so no display is needed.
 */
#include "tests/support/test_support.h"

#include <QTest>

class TstStartup : public QObject {
  Q_OBJECT
 private slots:
  void placeholder() {}
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
