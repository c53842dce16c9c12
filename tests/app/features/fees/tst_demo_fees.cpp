// The demo seed gives the demo teacher a year of fees and payments that the fees page can read
// and add to: every month of the year, every kind of status, payments with their receipts, and
// a payment recorded against an open fee (the payments table holds every column the client
// writes).

#include "app/features/fees/data/fees_repository.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "platform/backend/auth.h"
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using tx::Json;

class TstDemoFees : public QObject {
  Q_OBJECT
 private slots:
  void demoTeacherHasAYearOfFees() {
    testing::BackendFixture fx;
    fx.backend.loadSeed(testing::demoSeed());
    testing::await(fx.client->auth().signInWithPassword(QStringLiteral("teacher@talvorix.demo"),
                                                        QStringLiteral("demo-teacher-2026")));
    FeesRepository repo(*fx.client);
    const HeldRows<FeeRow> fees = testing::await(repo.getMyMonthlyFees());
    QVERIFY(fees.size() >= 400);
    QSet<QString> months, statuses, courses;
    QString open;
    for (const FeeRow fee : fees) {
      months << tx::textOf(fee.json(), "fee_month").left(7);
      statuses << fee.status();
      courses << fee.courseTitle();
      QVERIFY(!fee.computed().name.isEmpty());
      if (open.isEmpty() && fee.status() == QLatin1String("unpaid")) open = fee.id();
    }
    for (int m = 1; m <= 12; ++m)
      QVERIFY2(months.contains(QStringLiteral("2026-%1").arg(m, 2, 10, QLatin1Char('0'))),
               qPrintable(QString::number(m)));
    for (const char* status : {"paid", "partial", "unpaid", "waived"})
      QVERIFY2(statuses.contains(QString::fromLatin1(status)), status);
    QVERIFY(courses.size() >= 3);

    // A paid fee's payments add up to it and carry their receipts.
    for (const Json& fee : fees.replyRows()) {
      if (tx::textOf(fee, "status") != QLatin1String("paid")) continue;
      const tx::JsonList payments = testing::await(repo.getPaymentsForMonthlyFee(tx::textOf(fee, "id"))).replyRows();
      QVERIFY(!payments.isEmpty());
      double sum = 0;
      for (const Json& p : payments) {
        sum += tx::doubleOr(tx::field(p, "amount"));
        QVERIFY(tx::textOf(p, "receipt_number").startsWith(QStringLiteral("RC-")));
      }
      QCOMPARE(sum, tx::doubleOr(tx::field(fee, "amount")));
      break;
    }

    // Recording a payment in the demo stores it and brings the fee up to date.
    QVERIFY(!open.isEmpty());
    testing::await(repo.addPayment(open, 10, QStringLiteral("cash"), QStringLiteral("R-1"), std::nullopt));
    const Json fee = fx.backend.db().rowsWhere("enrollment_monthly_fees", "id", Json(tx::toStd(open))).value(0);
    QCOMPARE(tx::textOf(fee, "status"), QStringLiteral("partial"));
  }
};

QTEST_MAIN(TstDemoFees)
#include "tst_demo_fees.moc"
