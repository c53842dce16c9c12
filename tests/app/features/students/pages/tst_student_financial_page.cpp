/*
 * Runs a student's financial page inside a test host over seeded rows, and checks its totals, fee
 * cards, payments dialog, error states and scroll position. A test first adds its rows, then opens
 * the page and waits for the load, then reads widgets by object name. Changing rows, signing out
 * or signing in between those steps decides what the next load finds. The last tests need no page:
 * they pass small fee rows straight to the page's static functions and compare the text, icon or
 * fraction that comes back.
 */
#include "app/core/format/value_text.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/presentation/student_financial_page.h"
#include "tests/support/load_waits.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QAction>
#include <QDialog>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// Fees newest month first: February of Algebra, January of Biology, December of Algebra.
const char* kStudentFinancialPageRows = R"json({
  "courses": [
    {"id": "cA", "title": "Algebra", "grade": "10", "teacher_id": "t1"},
    {"id": "cB", "title": "Biology", "grade": "10", "teacher_id": "t1"}],
  "enrollments": [
    {"id": "eA", "student_id": "u-me", "course_id": "cA", "status": "active", "fee": 200, "paid": 0},
    {"id": "eB", "student_id": "u-me", "course_id": "cB", "status": "active", "fee": 200, "paid": 0}],
  "enrollment_monthly_fees": [
    {"id": "f1", "enrollment_id": "eA", "fee_month": "2026-02-01", "amount": 200, "paid": 50, "due_date": "2026-02-10",
     "status": "partial", "notes": "Bring cash", "created_at": null, "updated_at": null},
    {"id": "f2", "enrollment_id": "eB", "fee_month": "2026-01-01", "amount": 200, "paid": 200, "due_date": null,
     "status": "unpaid", "notes": "  ", "created_at": null, "updated_at": null},
    {"id": "f3", "enrollment_id": "eA", "fee_month": "2025-12-01", "amount": 0, "paid": 0, "due_date": null,
     "status": "waived", "notes": null, "created_at": null, "updated_at": null}],
  "enrollment_payments": [
    {"id": "p1", "monthly_fee_id": "f1", "amount": 30, "payment_date": "2026-02-03", "payment_method": "cash",
     "reference_number": " ", "notes": null, "created_at": "2026-02-03T10:00:00Z"},
    {"id": "p2", "monthly_fee_id": "f1", "amount": 20.5, "payment_date": "2026-02-05", "payment_method": "bank_transfer",
     "reference_number": "R-7", "notes": "late", "created_at": "2026-02-05T10:00:00Z"}]
})json";

// A fee a month for `months` months, alternating between the two courses' enrollments, newest
// first; the first fee has `payments` payments.
Json manyFees(int months, int payments) {
  // The text holds no fees or payments; the loops below start those arrays with their first
  // push_back. With `payments` at 0 the payments key is never added.
  Json rows = tx::parseJson(R"({
    "courses": [{"id": "cA", "title": "Algebra"}, {"id": "cB", "title": "Biology"}],
    "enrollments": [{"id": "eA", "student_id": "u-me", "course_id": "cA", "status": "active"},
                    {"id": "eB", "student_id": "u-me", "course_id": "cB", "status": "active"}]})");
  // Starting on the first of a month means addMonths(-i) lands on a first each time, with no
  // clamping to a shorter month: m0 is 2026-06-01, m1 is 2026-05-01, m6 is 2025-12-01.
  const QDate start(2026, 6, 1);
  for (int i = 0; i < months; ++i) {
    const QDate month = start.addMonths(-i);
    // Even numbers go to eA (Algebra) and odd ones to eB (Biology). Each fee has 40 of 100 paid,
    // so its card reads 40% until a test changes the row.
    rows["enrollment_monthly_fees"].push_back({{"id", "m" + std::to_string(i)},
                                               {"enrollment_id", i % 2 ? "eB" : "eA"},
                                               {"fee_month", month.toString(Qt::ISODate).toStdString()},
                                               {"amount", 100},
                                               {"paid", 40},
                                               {"status", "partial"}});
  }
  // Every payment hangs on m0, the newest fee, so the other fees have none.
  for (int i = 0; i < payments; ++i)
    rows["enrollment_payments"].push_back({{"id", "q" + std::to_string(i)},
                                           {"monthly_fee_id", "m0"},
                                           {"amount", 1},
                                           {"payment_date", "2026-06-01"},
                                           {"payment_method", "cash"}});
  return rows;
}

}  // namespace

// Qt Test calls the private slots as tests, while the helpers above them stay ordinary methods.
// The host is the only state kept between the steps of a test, and it is rebuilt for each one. The
// widget helpers search the host's current page, so they see the fee cards only while the
// financial page is the one on top.
class TstStudentFinancialPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // QVERIFY returns from the function it stands in, so this helper has to be void, and a failure
  // here is recorded without leaving the calling test. A load that ends in an error also counts as
  // loaded, as failedLoadAndEmptyFees relies on.
  void open(bool pushed = false) {
    QVERIFY(host->showPage(new StudentFinancialPage(host->app()), pushed));
    QVERIFY(waitLoaded(host->page()));
  }
  QList<QWidget*> feeCards() const {
    QList<QWidget*> out;
    for (QWidget* w : host->page()->findChildren<QWidget*>(QStringLiteral("feeCard"))) out << w;
    return out;
  }
  // Cards share one object name, so the fee's id is matched through the feeId property. Returns
  // null when no card has that id.
  QWidget* feeCard(const QString& id) const {
    for (QWidget* w : feeCards())
      if (w->property("feeId").toString() == id) return w;
    return nullptr;
  }
  // The fee must have a card on the page, because the card is used without a null check. Returns
  // null if the tap does not go through, so callers verify the result before reading the dialog.
  QDialog* openPayments(const QString& feeId) {
    if (!tap(feeCard(feeId)->findChild<QPushButton*>(QStringLiteral("showPaymentsButton")))) return nullptr;
    return waitForDialog(QStringLiteral("paymentsDialog"), host->page());
  }
  // What each payment entry of the dialog shows, line by line.
  static QList<QStringList> entries(QDialog* dialog) {
    QList<QStringList> out;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("paymentsList"));
    // Without a list the loop never runs and the result is empty. The model gives an entry as one
    // display string with its lines parted by newlines, hence the split.
    for (int i = 0; view && i < view->model()->rowCount(); ++i)
      out << view->model()->index(i, 0).data().toString().split(QLatin1Char('\n'));
    return out;
  }

 private slots:
  // Runs once, before the first test, so the scale holds for the whole suite.
  void initTestCase() { tx::setTimeScale(0.2); }
  // Runs before each test and each data row, so rows, sign-in and scroll position never carry
  // over. The default sign-in is the student whose enrollments the fixtures hold, u-me.
  void init() {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Student);
  }
  // Qt Test calls this after a failed test too, so the page and its backend are gone before the
  // next init.
  void cleanup() { host.reset(); }

  void summaryFeeCardsAndCourseHeaders() {
    host->addRows(kStudentFinancialPageRows);
    // Pushed, so that the page can be left by its back button at the end of the test.
    open(true);
    // Totals are summed over the monthly fees: 200 + 200 + 0 = 400 due and 50 + 200 + 0 = 250
    // paid, leaving 150. The enrollments' own paid values are 0, and f1's payments add up to 50.5,
    // so neither of those can be the source of the 250.
    QCOMPARE(textIn(host->find(QStringLiteral("totalFeesCard")), QStringLiteral("summaryValue")),
             QStringLiteral("400"));
    QCOMPARE(textIn(host->find(QStringLiteral("totalPaidCard")), QStringLiteral("summaryValue")),
             QStringLiteral("250"));
    QCOMPARE(textIn(host->find(QStringLiteral("totalRemainingCard")), QStringLiteral("summaryValue")),
             QStringLiteral("150"));
    QCOMPARE(host->find(QStringLiteral("totalRemainingCard"))->property("color").toString(), QColor(0xFFEF6C00).name());
    QCOMPARE(textIn(host->find(QStringLiteral("feeCountCard")), QStringLiteral("summaryValue")), QStringLiteral("3"));
    QVERIFY(!host->find(QStringLiteral("feeCountCard"))->findChild<QLabel*>(QStringLiteral("summaryUnit")));
    QVERIFY(!host->find(QStringLiteral("emptyFees"))->isVisible());

    // Headers follow the month order and are not merged per course: Algebra appears again for
    // December because Biology's January lies between its two fees.
    QCOMPARE(labelTexts(host->page(), QStringLiteral("courseHeader")),
             QStringList({QStringLiteral("Algebra"), QStringLiteral("Biology"), QStringLiteral("Algebra")}));

    QWidget* f1 = feeCard(QStringLiteral("f1"));
    QCOMPARE(textIn(f1, QStringLiteral("feeMonth")), QStringLiteral("فبراير 2026"));
    QCOMPARE(textIn(f1, QStringLiteral("feeStatus")), QStringLiteral("مدفوع جزئيًا"));
    QCOMPARE(f1->findChild<QLabel*>(QStringLiteral("feeStatus"))->property("icon").toString(),
             QStringLiteral("timelapse"));
    QCOMPARE(textIn(f1, QStringLiteral("feeRemaining")), QStringLiteral("150 شيكل"));
    QCOMPARE(f1->findChild<QLabel*>(QStringLiteral("feeRemaining"))->property("color").toString(),
             QColor(0xFFFF1744).name());
    // The bar counts in thousandths: 50 of 200 is 0.25, shown as 250 on the bar and 25% in the
    // label.
    QCOMPARE(f1->findChild<QProgressBar*>(QStringLiteral("feeProgress"))->value(), 250);
    QCOMPARE(textIn(f1, QStringLiteral("feePercent")), QStringLiteral("25% مدفوع"));
    QCOMPARE(textIn(f1, QStringLiteral("feeDueDate")), QStringLiteral("تاريخ الاستحقاق: 2026/02/10"));
    QCOMPARE(textIn(f1, QStringLiteral("feeNotes")), QStringLiteral("ملاحظات: Bring cash"));
    // The text checks alone would also pass for hidden labels, so visibility is checked
    // separately.
    QVERIFY(f1->findChild<QLabel*>(QStringLiteral("feeDueDate"))->isVisible());
    QVERIFY(f1->findChild<QLabel*>(QStringLiteral("feeNotes"))->isVisible());

    // Nothing remains: green with a check whatever the stale status says.
    QWidget* f2 = feeCard(QStringLiteral("f2"));
    // The label follows the stored status, unpaid, although 200 of 200 is paid; the icon follows
    // what remains.
    QCOMPARE(textIn(f2, QStringLiteral("feeStatus")), QStringLiteral("غير مدفوع"));
    QCOMPARE(f2->findChild<QLabel*>(QStringLiteral("feeStatus"))->property("icon").toString(),
             QStringLiteral("check_circle"));
    // The labels still exist but are hidden: f2's notes hold only spaces and its due date is null.
    QVERIFY(!f2->findChild<QLabel*>(QStringLiteral("feeNotes"))->isVisible());
    QVERIFY(!f2->findChild<QLabel*>(QStringLiteral("feeDueDate"))->isVisible());

    QWidget* f3 = feeCard(QStringLiteral("f3"));
    // A status the page has no wording for is shown as stored. With an amount of 0 the percentage
    // is 0, not a division by zero.
    QCOMPARE(textIn(f3, QStringLiteral("feeStatus")), QStringLiteral("waived"));
    QCOMPARE(textIn(f3, QStringLiteral("feePercent")), QStringLiteral("0% مدفوع"));
    saveScreenshot(host->page(), QStringLiteral("student_financial_page"));
    QVERIFY(host->leaveByBackButton());
  }

  void paymentsDialog() {
    host->addRows(kStudentFinancialPageRows);
    open(true);
    QDialog* dialog = openPayments(QStringLiteral("f1"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, QStringLiteral("paymentsTitle")), QStringLiteral("سجل الدفعات"));
    // Newest payment date first; blank method, reference and notes are left out.
    QCOMPARE(
        entries(dialog),
        QList<QStringList>(
            {{QStringLiteral("20.50 شيكل"), QStringLiteral("2026/02/05"), QStringLiteral("طريقة الدفع: bank_transfer"),
              QStringLiteral("رقم المرجع: R-7"), QStringLiteral("ملاحظات: late")},
             {QStringLiteral("30 شيكل"), QStringLiteral("2026/02/03"), QStringLiteral("طريقة الدفع: cash")}}));
    // Each entry is drawn tall enough for its lines.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("paymentsList"));
    // The first entry has five lines and the second three, so a fixed row height would fail here.
    QVERIFY(view->sizeHintForRow(0) > view->sizeHintForRow(1));
    QVERIFY(view->sizeHintForRow(1) >= 3 * view->fontMetrics().height());
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("student_financial_payments_dialog"));
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("paymentsClose"))));
    // The closed dialog must be gone before the next one opens, since both are looked up by the
    // same object name.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog")));

    dialog = openPayments(QStringLiteral("f3"));
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, QStringLiteral("noPaymentsText")), QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر."));
    // With no payments the dialog has a text in place of the list, which is not created at all.
    QVERIFY(!dialog->findChild<QListView*>(QStringLiteral("paymentsList")));
    dialog->accept();
  }

  // Thousands of payments open at once: the list is drawn, one widget for all the rows.
  void manyPaymentsAreOneList() {
    host->addRows(manyFees(1, 2000));
    open();
    QDialog* dialog = openPayments(QStringLiteral("m0"));
    QVERIFY(dialog);
    auto* view = dialog->findChild<QListView*>(QStringLiteral("paymentsList"));
    QCOMPARE(view->model()->rowCount(), 2000);
    // One widget per payment would give at least 2000 children; the limit leaves room for the
    // dialog's own frame, title and button.
    QVERIFY(dialog->findChildren<QWidget*>().size() < 40);
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    dialog->accept();
  }

  void paymentsThatCannotBeReadShowARedMessage() {
    host->addRows(kStudentFinancialPageRows);
    open();
    // Signing out only after the page has loaded leaves the cards in place to tap, while the read
    // of the payments fails.
    await(host->client->auth().signOut());
    QVERIFY(tap(feeCard(QStringLiteral("f1"))->findChild<QPushButton*>(QStringLiteral("showPaymentsButton"))));
    // The message comes later, so the check is retried. On an empty list value(-1) gives an empty
    // string, which simply fails that round.
    QTRY_COMPARE(snackTexts().value(snackTexts().size() - 1),
                 QStringLiteral("تعذر تحميل الدفعات.\nتعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    const QColor ground = tx::SnackBar::currentBackground(host->page());
    // Hue is a circle with red at 0, so the reds lie at both ends of the range.
    QVERIFY(ground.isValid() && (ground.hslHue() <= 10 || ground.hslHue() >= 345));
    // The spinner is gone and no payments dialog opened.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsBusyDialog")) ||
                !host->page()->findChild<QDialog*>(QStringLiteral("paymentsBusyDialog"))->isVisible());
    QVERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog")));
  }

  void failedLoadAndEmptyFees() {
    host->addRows(kStudentFinancialPageRows);
    // Signed out before the page opens, so this time the first load itself fails.
    await(host->client->auth().signOut());
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("حدث خطأ أثناء تحميل البيانات"));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")),
             QStringLiteral("تعذر تحميل البيانات المالية.\nتعذر إتمام العملية. يرجى المحاولة مرة أخرى."));

    // The rows of u-me are still in the backend, so an empty list shows that fees are picked by
    // the signed-in student. Retry has to load again on the same page.
    host->signInAs(Role::Student, QStringLiteral("u-other"));
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    QVERIFY(waitLoaded(host->page()));
    QVERIFY(host->find(QStringLiteral("emptyFees"))->isVisible());
    QVERIFY(feeCards().isEmpty());
    QCOMPARE(textIn(host->find(QStringLiteral("totalFeesCard")), QStringLiteral("summaryValue")), QStringLiteral("0"));
  }

  // A reload, the payments dialog and a page laid over the list keep it where the user scrolled
  // it; a reload fills the cards in place.
  void scrollSurvivesReloadDialogAndReturn() {
    host->addRows(manyFees(40, 2));
    open();
    QScrollArea* list = host->find<QScrollArea>(QStringLiteral("financeList"));
    // The range must reach past 1500, or setValue would clamp and the later comparisons would
    // fail.
    QVERIFY(list->verticalScrollBar()->maximum() > 2000);
    list->verticalScrollBar()->setValue(1500);
    // Kept as a pointer so that the reload can be checked for reusing this very widget.
    QWidget* card = feeCard(QStringLiteral("m5"));
    QCOMPARE(textIn(card, QStringLiteral("feePercent")), QStringLiteral("40% مدفوع"));

    // Changed directly in the backend, so the card can learn of it only through a reload.
    host->backend.db().update(
        QStringLiteral("enrollment_monthly_fees"),
        [](const Json& row) { return tx::textOf(row, "id") == QLatin1String("m5"); },
        Json{{"paid", 100}, {"status", "paid"}});
    host->page()->findChild<QAction*>(QStringLiteral("pullToRefresh"))->trigger();
    // Has to be checked before any waiting: the load starts within trigger(), and the button is
    // disabled only while it runs.
    QVERIFY(!host->find<QToolButton>(QStringLiteral("refreshButton"))->isEnabled());
    QVERIFY(waitLoaded(host->page()));
    // Compared before the card is read again: if the reload had replaced the widget, the old
    // pointer could no longer be used, and a failed QCOMPARE leaves the test here.
    QCOMPARE(feeCard(QStringLiteral("m5")), card);
    QCOMPARE(textIn(card, QStringLiteral("feePercent")), QStringLiteral("100% مدفوع"));
    QCOMPARE(textIn(card, QStringLiteral("feeStatus")), QStringLiteral("مدفوع"));
    QCOMPARE(scrollOf(host->page(), QStringLiteral("financeList")), 1500);

    QDialog* dialog = openPayments(QStringLiteral("m0"));
    QVERIFY(dialog);
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("paymentsClose"))));
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("paymentsDialog")));
    QCOMPARE(scrollOf(host->page(), QStringLiteral("financeList")), 1500);

    auto* over = new QWidget;
    host->push(over);
    QTRY_COMPARE(host->page(), over);
    QVERIFY(leavePage(host->navigator, Leave::Escape));
    // scrollOf reads the current page, so the page on top must be gone first.
    QTRY_VERIFY(host->page() != over);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("financeList")), 1500);
  }

  // Whole amounts show no decimals and all others show two, so 150.5 becomes 150.50.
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
    QCOMPARE(ValueText::amountText(value), text);
  }

  void statusOfFee_data() {
    QTest::addColumn<QByteArray>("fee");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<double>("fraction");
    QTest::addRow("partial") << QByteArray(R"({"amount":200,"paid":50,"status":"partial"})") << "مدفوع جزئيًا"
                             << "timelapse" << 0.25;
    QTest::addRow("overdue") << QByteArray(R"({"amount":200,"paid":50,"status":"overdue"})") << "متأخر"
                             << "warning" << 0.25;
    // Case and surrounding spaces do not matter for the label. Nothing is paid yet, and the icon
    // is the warning, unlike the first row with 50 paid.
    QTest::addRow("capitals") << QByteArray(R"({"amount":200,"paid":0,"status":" Partially Paid "})") << "مدفوع جزئيًا"
                              << "warning" << 0.0;
    // Without a status the label comes from the amounts, which may also be held as text.
    QTest::addRow("no status unpaid") << QByteArray(R"({"amount":"200","paid":"0"})") << "غير مدفوع"
                                      << "warning" << 0.0;
    // A blank status counts as none; nothing remains of the 200, so the label is paid.
    QTest::addRow("no status paid") << QByteArray(R"({"amount":200,"paid":200,"status":" "})") << "مدفوع"
                                    << "check_circle" << 1.0;
    // 150 of 100 would be 1.5; the fraction is capped at 1.
    QTest::addRow("overpaid") << QByteArray(R"({"amount":100,"paid":150,"status":"paid"})") << "مدفوع"
                              << "check_circle" << 1.0;
    // Nothing remains of an amount of 0, which gives the check icon, yet the fraction stays 0 and
    // the label follows the status.
    QTest::addRow("zero amount") << QByteArray(R"({"amount":0,"paid":0,"status":"due"})") << "غير مدفوع"
                                 << "check_circle" << 0.0;
  }
  void statusOfFee() {
    QFETCH(QByteArray, fee);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    QFETCH(double, fraction);
    const Json json = tx::parseJson(fee);
    const StudentFeeRow row(json);
    QCOMPARE(StudentFinancialPage::statusLabel(row), label);
    QCOMPARE(StudentFinancialPage::statusLook(row).icon, icon);
    QCOMPARE(StudentFinancialPage::paidFraction(row), fraction);
  }

  void datesAndTitles() {
    // The month and the due day as the fee row holds them.
    const auto monthOf = [](const Json& month) {
      const Json row{{"fee_month", month}};
      return StudentFinancialPage::monthTitle(StudentFeeRow(row).month());
    };
    const auto dueOf = [](const Json& day) {
      const Json row{{"due_date", day}};
      return StudentFinancialPage::dateText(StudentFeeRow(row).dueDate());
    };
    QCOMPARE(monthOf(Json("2026-01-01")), QStringLiteral("يناير 2026"));
    // A missing month gets a fixed text, while one that cannot be read as a date is shown as
    // stored. Due dates work the same way, with a dash for the empty one.
    QCOMPARE(monthOf(Json()), QStringLiteral("الشهر غير محدد"));
    QCOMPARE(monthOf(Json("soon")), QStringLiteral("soon"));
    QCOMPARE(dueOf(Json("2026-01-05")), QStringLiteral("2026/01/05"));
    QCOMPARE(dueOf(Json("")), QStringLiteral("-"));
    QCOMPARE(dueOf(Json("later")), QStringLiteral("later"));
    // The course's title as read beside the fee, trimmed; a blank or unknown one has the stand-in.
    const auto courseOf = [](const char* title) {
      // The row itself is empty, so the title can come only from the joined part.
      const Json row = Json::object();
      return StudentFinancialPage::courseTitleOf(StudentFeeRow(row, StudentFeeJoined{.courseTitle = title}));
    };
    QCOMPARE(courseOf(" Alg "), QStringLiteral("Alg"));
    QCOMPARE(courseOf(" "), QStringLiteral("مقرر غير محدد"));
    QCOMPARE(courseOf(""), QStringLiteral("مقرر غير محدد"));
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow the
// class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_MAIN(TstStudentFinancialPage)
#include "tst_student_financial_page.moc"
