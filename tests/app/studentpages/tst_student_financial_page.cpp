#include "app/features/students/presentation/student_financial_page.h"
#include "tests/app/studentpages/page_fixture.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

using namespace studentpages;
using tx::Json;
Q_DECLARE_METATYPE(tx::Json)

namespace {

// Fees newest month first: February of Algebra, January of Biology, December of Algebra.
const char* kSeed = R"json({"tables": {
  "courses": {"rows": [
    {"id": "cA", "title": "Algebra", "grade": "10", "teacher_id": "t1"},
    {"id": "cB", "title": "Biology", "grade": "10", "teacher_id": "t1"}]},
  "enrollments": {"foreign_keys": [{"column": "course_id", "references": "courses.id"}], "rows": [
    {"id": "eA", "student_id": "u-me", "course_id": "cA", "status": "active", "fee": 200, "paid": 0},
    {"id": "eB", "student_id": "u-me", "course_id": "cB", "status": "active", "fee": 200, "paid": 0}]},
  "enrollment_monthly_fees": {"foreign_keys": [{"column": "enrollment_id", "references": "enrollments.id"}], "rows": [
    {"id": "f1", "enrollment_id": "eA", "fee_month": "2026-02-01", "amount": 200, "paid": 50, "due_date": "2026-02-10",
     "status": "partial", "notes": "Bring cash", "created_at": null, "updated_at": null},
    {"id": "f2", "enrollment_id": "eB", "fee_month": "2026-01-01", "amount": 200, "paid": 200, "due_date": null,
     "status": "unpaid", "notes": "  ", "created_at": null, "updated_at": null},
    {"id": "f3", "enrollment_id": "eA", "fee_month": "2025-12-01", "amount": 0, "paid": 0, "due_date": null,
     "status": "waived", "notes": null, "created_at": null, "updated_at": null}]},
  "enrollment_payments": {"rows": [
    {"id": "p1", "monthly_fee_id": "f1", "amount": 30, "payment_date": "2026-02-03", "payment_method": "cash",
     "reference_number": " ", "notes": null, "created_at": "2026-02-03T10:00:00Z"},
    {"id": "p2", "monthly_fee_id": "f1", "amount": 20.5, "payment_date": "2026-02-05", "payment_method": "bank_transfer",
     "reference_number": "R-7", "notes": "late", "created_at": "2026-02-05T10:00:00Z"}]}
}})json";

}  // namespace

class TstStudentFinancialPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  void open() {
    host->show(new StudentFinancialPage);
    QTRY_VERIFY(!host->find(QStringLiteral("loadingView")));
  }
  QList<QWidget*> feeCards() const {
    QList<QWidget*> out;
    for (QWidget* w : host->page()->findChildren<QWidget*>(QStringLiteral("feeCard"))) out << w;
    return out;
  }
  QWidget* feeCard(const QString& id) const {
    for (QWidget* w : feeCards())
      if (w->property("feeId").toString() == id) return w;
    return nullptr;
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->backend().loadSeed(tx::parseJson(kSeed));
    host->signIn();
  }
  void cleanup() { host.reset(); }

  void summaryFeeCardsAndCourseHeaders() {
    open();
    QCOMPARE(textIn(host->find(QStringLiteral("totalFeesCard")), QStringLiteral("summaryValue")), QStringLiteral("400"));
    QCOMPARE(textIn(host->find(QStringLiteral("totalPaidCard")), QStringLiteral("summaryValue")), QStringLiteral("250"));
    QCOMPARE(textIn(host->find(QStringLiteral("totalRemainingCard")), QStringLiteral("summaryValue")), QStringLiteral("150"));
    QCOMPARE(host->find(QStringLiteral("totalRemainingCard"))->property("color").toString(), QColor(0xFFEF6C00).name());
    QCOMPARE(textIn(host->find(QStringLiteral("feeCountCard")), QStringLiteral("summaryValue")), QStringLiteral("3"));
    QVERIFY(!host->find(QStringLiteral("feeCountCard"))->findChild<QLabel*>(QStringLiteral("summaryUnit")));

    QStringList headers;
    for (QLabel* l : host->page()->findChildren<QLabel*>(QStringLiteral("courseHeader"))) headers << l->text();
    QCOMPARE(headers, QStringList({QStringLiteral("Algebra"), QStringLiteral("Biology"), QStringLiteral("Algebra")}));

    QWidget* f1 = feeCard(QStringLiteral("f1"));
    QCOMPARE(textIn(f1, QStringLiteral("feeMonth")), QStringLiteral("فبراير 2026"));
    QCOMPARE(textIn(f1, QStringLiteral("feeStatus")), QStringLiteral("مدفوع جزئيًا"));
    QCOMPARE(f1->findChild<QLabel*>(QStringLiteral("feeStatus"))->property("icon").toString(), QStringLiteral("timelapse"));
    QCOMPARE(textIn(f1, QStringLiteral("feeRemaining")), QStringLiteral("150 شيكل"));
    QCOMPARE(f1->findChild<QLabel*>(QStringLiteral("feeRemaining"))->property("color").toString(), QColor(0xFFFF1744).name());
    QCOMPARE(f1->findChild<QProgressBar*>(QStringLiteral("feeProgress"))->value(), 250);
    QCOMPARE(textIn(f1, QStringLiteral("feePercent")), QStringLiteral("25% مدفوع"));
    QCOMPARE(textIn(f1, QStringLiteral("feeDueDate")), QStringLiteral("تاريخ الاستحقاق: 2026/02/10"));
    QCOMPARE(textIn(f1, QStringLiteral("feeNotes")), QStringLiteral("ملاحظات: Bring cash"));

    // Nothing remains: green with a check whatever the stale status says.
    QWidget* f2 = feeCard(QStringLiteral("f2"));
    QCOMPARE(textIn(f2, QStringLiteral("feeStatus")), QStringLiteral("غير مدفوع"));
    QCOMPARE(f2->findChild<QLabel*>(QStringLiteral("feeStatus"))->property("icon").toString(), QStringLiteral("check_circle"));
    QVERIFY(!f2->findChild<QLabel*>(QStringLiteral("feeNotes")));
    QVERIFY(!f2->findChild<QLabel*>(QStringLiteral("feeDueDate")));

    QWidget* f3 = feeCard(QStringLiteral("f3"));
    QCOMPARE(textIn(f3, QStringLiteral("feeStatus")), QStringLiteral("waived"));
    QCOMPARE(textIn(f3, QStringLiteral("feePercent")), QStringLiteral("0% مدفوع"));
  }

  void paymentsDialog() {
    open();
    QVERIFY(tap(feeCard(QStringLiteral("f1"))->findChild<QPushButton*>(QStringLiteral("showPaymentsButton"))));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog"))) && dialog->isVisible());
    const auto entries = dialog->findChildren<QWidget*>(QStringLiteral("payment"));
    QCOMPARE(entries.size(), 2);
    // Newest payment date first.
    QCOMPARE(textIn(entries[0], QStringLiteral("paymentAmount")), QStringLiteral("20.50 شيكل"));
    QCOMPARE(textIn(entries[0], QStringLiteral("paymentDate")), QStringLiteral("2026/02/05"));
    QCOMPARE(textIn(entries[0], QStringLiteral("paymentMethod")), QStringLiteral("طريقة الدفع: bank_transfer"));
    QCOMPARE(textIn(entries[0], QStringLiteral("paymentReference")), QStringLiteral("رقم المرجع: R-7"));
    QCOMPARE(textIn(entries[0], QStringLiteral("paymentNotes")), QStringLiteral("ملاحظات: late"));
    QCOMPARE(textIn(entries[1], QStringLiteral("paymentAmount")), QStringLiteral("30 شيكل"));
    QVERIFY(!entries[1]->findChild<QLabel*>(QStringLiteral("paymentReference")));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("paymentsClose"))));
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog")));

    QVERIFY(tap(feeCard(QStringLiteral("f3"))->findChild<QPushButton*>(QStringLiteral("showPaymentsButton"))));
    QTRY_VERIFY((dialog = host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog"))) && dialog->isVisible());
    QCOMPARE(textIn(dialog, QStringLiteral("noPaymentsText")), QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر."));
    dialog->accept();
  }

  void paymentsThatCannotBeReadShowARedMessage() {
    open();
    testing::await(host->fx.client->auth().signOut());
    QVERIFY(tap(feeCard(QStringLiteral("f1"))->findChild<QPushButton*>(QStringLiteral("showPaymentsButton"))));
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1), QStringLiteral("تعذر تحميل الدفعات.\n") + kGeneric);
    const QColor ground = tx::SnackBar::currentBackground(host->page());
    QVERIFY(ground.isValid() && (ground.hslHue() <= 10 || ground.hslHue() >= 345));
    // The spinner is gone and no payments dialog opened.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsBusyDialog")) ||
                !host->page()->findChild<QDialog*>(QStringLiteral("paymentsBusyDialog"))->isVisible());
    QVERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog")));
  }

  void failedLoadAndEmptyFees() {
    testing::await(host->fx.client->auth().signOut());
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("حدث خطأ أثناء تحميل البيانات"));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")), QStringLiteral("تعذر تحميل البيانات المالية.\n") + kGeneric);

    host->backend().db().clear(QStringLiteral("enrollment_monthly_fees"));
    host->signIn(QStringLiteral("u-other"));
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    QTRY_VERIFY(host->find(QStringLiteral("emptyFees")));
    QCOMPARE(textIn(host->find(QStringLiteral("totalFeesCard")), QStringLiteral("summaryValue")), QStringLiteral("0"));
  }

  void moneyText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("fraction") << 99.5 << "99.50";
    QTest::addRow("whole real") << 100.0 << "100";
    QTest::addRow("whole") << 150.0 << "150";
    QTest::addRow("cents") << 150.5 << "150.50";
  }
  void moneyText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(StudentFinancialPage::moneyText(value), text);
  }

  void statusOfFee_data() {
    QTest::addColumn<QByteArray>("fee");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<double>("fraction");
    QTest::addRow("partial") << QByteArray(R"({"amount":200,"paid":50,"status":"partial"})") << "مدفوع جزئيًا"
                             << "timelapse" << 0.25;
    QTest::addRow("overdue") << QByteArray(R"({"amount":200,"paid":50,"status":"overdue"})") << "متأخر" << "warning"
                             << 0.25;
    QTest::addRow("capitals") << QByteArray(R"({"amount":200,"paid":0,"status":" Partially Paid "})") << "مدفوع جزئيًا"
                              << "warning" << 0.0;
    QTest::addRow("no status unpaid") << QByteArray(R"({"amount":"200","paid":"0"})") << "غير مدفوع" << "warning" << 0.0;
    QTest::addRow("no status paid") << QByteArray(R"({"amount":200,"paid":200,"status":" "})") << "مدفوع"
                                    << "check_circle" << 1.0;
    QTest::addRow("overpaid") << QByteArray(R"({"amount":100,"paid":150,"status":"paid"})") << "مدفوع" << "check_circle"
                              << 1.0;
    QTest::addRow("zero amount") << QByteArray(R"({"amount":0,"paid":0,"status":"due"})") << "غير مدفوع"
                                 << "check_circle" << 0.0;
  }
  void statusOfFee() {
    QFETCH(QByteArray, fee);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QFETCH(double, fraction);
    const Json row = tx::parseJson(fee);
    QCOMPARE(StudentFinancialPage::statusLabel(row), label);
    QCOMPARE(StudentFinancialPage::statusLook(row).icon, icon);
    QCOMPARE(StudentFinancialPage::paidFraction(row), fraction);
  }

  void datesAndTitles() {
    QCOMPARE(StudentFinancialPage::monthTitle(Json("2026-01-01")), QStringLiteral("يناير 2026"));
    QCOMPARE(StudentFinancialPage::monthTitle(Json()), QStringLiteral("الشهر غير محدد"));
    QCOMPARE(StudentFinancialPage::monthTitle(Json("soon")), QStringLiteral("soon"));
    QCOMPARE(StudentFinancialPage::dateText(Json("2026-01-05")), QStringLiteral("2026/01/05"));
    QCOMPARE(StudentFinancialPage::dateText(Json("")), QStringLiteral("-"));
    QCOMPARE(StudentFinancialPage::dateText(Json("later")), QStringLiteral("later"));
    QCOMPARE(StudentFinancialPage::courseTitleOf(tx::parseJson(R"({"course_title":" ","course":{"title":" Alg "}})")),
             QStringLiteral("Alg"));
    QCOMPARE(StudentFinancialPage::courseTitleOf(tx::parseJson(R"({"enrollment":{"course":{"title":"Bio"}}})")),
             QStringLiteral("Bio"));
    QCOMPARE(StudentFinancialPage::courseTitleOf(Json::object()), QStringLiteral("مقرر غير محدد"));
  }
};

QTEST_MAIN(TstStudentFinancialPage)
#include "tst_student_financial_page.moc"
