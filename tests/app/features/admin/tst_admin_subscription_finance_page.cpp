/*
 * Drives the admin's subscription finance page as a user would, over a backend seeded with the
 * rows below, and checks both what the page shows and what it sends. Each test starts from init():
 * a signed-in admin, the page loaded once and the request log emptied, so sent() counts only what
 * the test itself causes. Tests reach cards by row id and dialogs through press(), and after a
 * save they wait for the second load before they read the request or the refreshed card. totals()
 * alone leaves the shown page aside and calls the static totalsText().
 */
#include "app/core/format/value_text.h"
#include "app/core/widgets/date_time_fields.h"
#include "app/features/admin/presentation/admin_subscription_finance_page.h"
#include "localbackend/demo_admin_subscriptions.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/load_waits.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace testing;
using tx::Json;
using Page = AdminSubscriptionFinancePage;

namespace {

// Three active subscriptions (100 ILS, 50.5 ILS, 20 USD), one expired of t2, one without a
// remaining amount, and two requests of which one is pending.
const char* kAdminSubscriptionFinancePageRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "role": "teacher", "status": "active"},
    {"id": "t2", "full_name": "  ", "role": "teacher", "status": "active"}
  ],
  "teacher_subscription_finance": [
    {"id": "s1", "teacher_id": "t1", "plan_name": "الباقة الشهرية", "amount": 100, "currency": "ILS", "status": "active",
     "starts_at": "2026-03-01T00:00:00Z", "ends_at": "2026-04-01T00:00:00Z", "created_at": "2026-03-01T00:00:00Z"},
    {"id": "s2", "teacher_id": "t1", "plan_name": "إضافة", "amount": 50.5, "currency": "ILS", "status": "active"},
    {"id": "s3", "teacher_id": "t2", "plan_name": "Monthly", "amount": 20, "currency": "USD", "status": "active"},
    {"id": "s4", "teacher_id": "t2", "plan_name": "قديمة", "amount": 75, "currency": "ILS", "status": "expired"}
  ],
  "teacher_subscription_payments": [
    {"id": "p1", "subscription_id": "s3", "amount": 20}
  ],
  "teacher_subscription_requests": [
    {"id": "q1", "teacher_id": "t1", "plan_name": "الباقة السنوية", "amount": 900, "currency": "ILS", "status": "pending_review",
     "created_at": "2026-03-04T10:00:00Z"},
    {"id": "q2", "teacher_id": "t2", "plan_name": "x", "amount": 5, "currency": "ILS", "status": "rejected"}
  ]
})json";

}  // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so a
// payment recorded in one test cannot change the amounts another expects.
class TstAdminSubscriptionFinancePage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;

  // Null while there is no host, or if the hosted page is of another type. cards() and sent() use
  // the host directly and belong inside a running test.
  Page* page() const { return host ? qobject_cast<Page*>(host->page()) : nullptr; }
  InfoCardList* cards() const { return host->find<InfoCardList>(QStringLiteral("subscriptionCards")); }
  // Empty when no card has this id. The look is a copy, so call it again to see a change;
  // recordsPayment() does that inside QTRY_COMPARE, which evaluates the expression anew at each
  // try.
  std::optional<InfoCardLook> card(const QString& id) const { return cardLook(cards(), id); }
  // Presses a subscription card's button and gives the dialog it opens.
  QDialog* press(const QString& id, const QString& button, const QString& dialog) {
    // A click that could not be made gives null at once instead of waiting for a dialog that
    // cannot come; callers check the result before they use it.
    if (!clickCardButton(cards(), id, button)) return nullptr;
    return waitForDialog(dialog);
  }
  // Takes the bare procedure name and returns the calls logged since init() cleared the log.
  QList<lb::Request> sent(const char* procedure) const {
    return host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(procedure));
  }

 private slots:
  void init() {
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    // Rows and procedures go in before the page is shown, because its first load reads them.
    host->addRows(kAdminSubscriptionFinancePageRows);
    lb::registerDemoAdminSubscriptions(host->backend);
    host->show(new Page(host->app()));
    QVERIFY(waitLoaded(page(), 1));
    // Forgets the requests of the first load; from here on the log belongs to the test.
    host->backend.clearRequests();
  }
  void cleanup() { host.reset(); }

  void totals_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("text");
    // With no rows there is no currency to name, so the text is a bare 0.
    QTest::addRow("none") << QByteArray("[]") << "0";
    // The USD row stands between the two ILS rows: 100 + 50.5 still join into one ILS sum, and ILS
    // leads because it was met first.
    QTest::addRow("two currencies in first-met order")
        << QByteArray(
               R"([{"amount": 100, "currency": "ILS"}, {"amount": 20, "currency": "USD"}, {"amount": 50.5, "currency": "ILS"}])")
        << "150.50 ILS · 20.00 USD";
    // "75" is read as a number and "abc" counts as zero, so the two rows without a currency give
    // 75.00 under one label. The null amount adds nothing but still brings in its currency, as
    // 0.00 ILS.
    QTest::addRow("missing currency, text amounts")
        << QByteArray(R"([{"amount": "75"}, {"amount": "abc"}, {"amount": null, "currency": "ILS"}])")
        << "75.00 غير محدد · 0.00 ILS";
    // 5 × 0.1 + 0.105 is exactly 0.605, midway between two hundredths, and the upper one is
    // expected. A small binary error in the running sum could tip it to 0.60.
    QTest::addRow("many tenths do not drift")
        << QByteArray(
               R"([{"amount": 0.1, "currency": "ILS"}, {"amount": 0.1, "currency": "ILS"}, {"amount": 0.1, "currency": "ILS"},
                          {"amount": 0.1, "currency": "ILS"}, {"amount": 0.1, "currency": "ILS"}, {"amount": 0.105, "currency": "ILS"}])")
        << "0.61 ILS";
  }
  void totals() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, text);
    tx::JsonList list;
    for (const Json& row : Json::parse(rows.constData())) list << row;
    QCOMPARE(Page::totalsText(HeldRows<FinanceRow>(list)), text);
  }

  void summaryAndCards() {
    // s1 and s2 give 100 + 50.5 ILS and s3 gives 20 USD. The expired s4 has its own total, and the
    // rejected q2 is left out of the pending one: 900, not 905.
    QCOMPARE(textIn(page(), QStringLiteral("activeTotal")), QString("150.50 ILS · 20.00 USD"));
    QCOMPARE(textIn(page(), QStringLiteral("expiredTotal")), QString("75.00 ILS"));
    QCOMPARE(textIn(page(), QStringLiteral("pendingTotal")), QString("900.00 ILS"));
    // This heading counts subscriptions of every status, while the next one counts only pending
    // requests, one of the two seeded.
    QCOMPARE(textIn(page(), QStringLiteral("subscriptionsHeading")), QString("الاشتراكات المسجلة (4)"));
    QCOMPARE(textIn(page(), QStringLiteral("requestsHeading")), QString("طلبات الاشتراك قيد المراجعة (1)"));
    // A blank name gives the teacher's id.
    QCOMPARE(card("s3")->title, QString("t2"));
    QCOMPARE(card("s1")->title, QString("منى الخطيب"));
    QCOMPARE(card("s1")->chip, QString("نشط"));
    // Payment p1 covers 20 of s3's 20 USD. Nothing remains, so its payment button is off, while s1
    // with all 100 ILS open keeps its button on.
    QCOMPARE(cardLine(card("s3"), QStringLiteral("المبلغ المحصل")), QString("20.00 USD"));
    QCOMPARE(card("s3")->note, QString("معرف الاشتراك: s3"));
    QVERIFY(!cardButton(cards(), "s3", "recordPaymentButton")->enabled);
    QVERIFY(cardButton(cards(), "s1", "recordPaymentButton")->enabled);
    // s2 has no starts_at, and a missing date is shown as a dash.
    QCOMPARE(cardLine(card("s2"), QStringLiteral("بداية الاشتراك")), QString("—"));
    // Nothing left to collect: a click on the greyed button opens nothing.
    QVERIFY(clickCardButton(cards(), "s3", "recordPaymentButton"));
    QVERIFY(!openDialog(QStringLiteral("paymentDialog")));
    // Requests live in a second card list, so cards() cannot find q1.
    const auto request = cardLook(host->find<InfoCardList>(QStringLiteral("financeRequestCards")), "q1");
    QVERIFY(request);
    QCOMPARE(cardLine(request, QStringLiteral("المبلغ المطلوب")), QString("900.00 ILS"));
    QCOMPARE(cardLine(request, QStringLiteral("الحالة")), QString("قيد المراجعة"));
    QVERIFY(saveScreenshot(page(), QStringLiteral("admin_subscription_finance_page")));
  }

  // The filter and the search narrow the list and its count, never the summary.
  void filterAndSearch() {
    // The third status choice keeps s4 and drops s3, the other subscription of t2. The search text
    // shows that outer spaces and letter case are ignored and that the teacher's id is matched.
    host->find<QComboBox>(QStringLiteral("statusFilter"))->setCurrentIndex(2);
    host->find<QLineEdit>(QStringLiteral("financeSearch"))->setText(QStringLiteral(" T2 "));
    QCOMPARE(textIn(page(), QStringLiteral("subscriptionsHeading")), QString("الاشتراكات المسجلة (1)"));
    QTRY_COMPARE(rowKeys(cards()), QStringList{"s4"});
    QCOMPARE(textIn(page(), QStringLiteral("activeTotal")), QString("150.50 ILS · 20.00 USD"));
  }

  // Years of subscriptions open at once; a search over them narrows the list and its count.
  void thousandsOfSubscriptions() {
    // Ids and plan names run from 0 to 4999, so "plan 4999" can match just one row. The teachers
    // alternate: even numbers go to t2, odd ones to t1.
    Json many = Json::array();
    for (int i = 0; i < 5000; ++i)
      many.push_back(Json{{"id", tx::toStd(QStringLiteral("m%1").arg(i))},
                          {"teacher_id", i % 2 ? "t1" : "t2"},
                          {"plan_name", tx::toStd(QStringLiteral("Plan %1").arg(i))},
                          {"amount", 10},
                          {"currency", "ILS"},
                          {"status", "expired"}});
    // addRows() adds to the seeded table, hence 5000 + 4 = 5004 below. The page has already
    // loaded, so it needs the refresh to see them.
    host->addRows(Json{{"teacher_subscription_finance", many}});
    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QVERIFY(waitLoaded(page(), 2));
    QCOMPARE(textIn(page(), QStringLiteral("subscriptionsHeading")), QString("الاشتراكات المسجلة (5004)"));
    // Guards the cost of a long list: only the rows in view may be painted, and the whole page
    // must stay under 300 widgets. One widget per subscription would break the second limit at
    // once.
    const int painted = paintedRows(cards(), page());
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(page()->findChildren<QWidget*>().size() < 300);
    host->find<QLineEdit>(QStringLiteral("financeSearch"))->setText(QStringLiteral("plan 4999"));
    QTRY_COMPARE(textIn(page(), QStringLiteral("subscriptionsHeading")), QString("الاشتراكات المسجلة (1)"));
    QCOMPARE(rowKeys(cards()), QStringList{"m4999"});
  }

  void refusedPayment_data() {
    QTest::addColumn<QString>("amount");
    QTest::addRow("zero") << "0";
    QTest::addRow("negative") << "-5";
    QTest::addRow("letters") << "abc";
  }
  // Waiting for the message first gives the page time to react to the tap; a count of zero taken
  // straight after it would prove less.
  void refusedPayment() {
    QFETCH(QString, amount);
    QDialog* dialog = press("s1", "recordPaymentButton", QStringLiteral("paymentDialog"));
    QVERIFY(dialog);
    in<QLineEdit>(dialog, "paymentAmount")->setText(amount);
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    QTRY_VERIFY(snackTexts().contains(QStringLiteral("أدخل مبلغًا صحيحًا أكبر من صفر.")));
    QCOMPARE(sent("admin_record_teacher_subscription_payment").size(), 0);
    // Closes the dialog before cleanup() takes the host down.
    dialog->reject();
  }

  void recordsPayment() {
    QDialog* dialog = press("s1", "recordPaymentButton", QStringLiteral("paymentDialog"));
    QVERIFY(dialog);
    // The two escapes are Unicode's left-to-right isolate and its end. They keep the number and
    // currency in order inside the right-to-left sentence, and they are part of the compared text.
    QCOMPARE(textIn(dialog, QStringLiteral("remainingText")), QString("المتبقي: \u2066100.00 ILS\u2069"));
    // The spaces here and around the reference must be gone from the request.
    in<QLineEdit>(dialog, "paymentAmount")->setText(QStringLiteral(" 12.5 "));
    in<QComboBox>(dialog, "paymentMethod")->setCurrentIndex(1);
    in<QLineEdit>(dialog, "paymentReference")->setText(QStringLiteral("  TR-9 "));
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_subscription_finance_payment_dialog")));
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    // The page loads again after the payment, so once the second load is done the call is in the
    // log.
    QVERIFY(waitLoaded(page(), 2));
    const auto calls = sent("admin_record_teacher_subscription_payment");
    QCOMPARE(calls.size(), 1);
    const Json body = calls[0].json();
    // The amount must go out as a JSON number; the text "12.5" would not compare equal.
    QVERIFY(body["p_amount"] == Json(12.5));
    QVERIFY(body["p_subscription_id"] == Json("s1"));
    QVERIFY(body["p_payment_method"] == Json("bank_transfer"));
    QVERIFY(body["p_reference_number"] == Json("TR-9"));
    // A note left untouched is sent as null, not as empty text.
    QVERIFY(body["p_notes"].is_null());
    // The payment date depends on the day of the run, so it only has to be readable as a moment.
    QVERIFY(ValueText::instantOf(body["p_payment_date"]).has_value());
    // 100 − 12.5 = 87.50, shown by the reloaded card.
    QTRY_COMPARE(cardLine(card("s1"), QStringLiteral("المبلغ المتبقي")), QString("87.50 ILS"));
  }

  // The start day from its first moment and the end day to its last second, local time, in UTC.
  void editsDates() {
    QDialog* dialog = press("s1", "editDatesButton", QStringLiteral("datesDialog"));
    QVERIFY(dialog);
    auto* start = in<DateField>(dialog, "startDate");
    auto* end = in<DateField>(dialog, "endDate");
    // s1 ends on 1 April, so a start on 1 May lies past it. The end moves to 1 May + 30 days = 31
    // May, and its earliest choice becomes 2 May.
    start->setDate(QDate(2026, 5, 1));
    // A start past the end proposes thirty days from it, and the start day itself is not offered.
    QCOMPARE(end->date(), QDate(2026, 5, 31));
    QCOMPARE(end->minimum(), QDate(2026, 5, 2));
    // The start goes back first because the end's minimum follows it: with the minimum still at 2
    // May, 14 April would be out of range.
    start->setDate(QDate(2026, 3, 15));
    end->setDate(QDate(2026, 4, 14));
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_subscription_finance_dates_dialog")));
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    QVERIFY(waitLoaded(page(), 2));
    const auto calls = sent("admin_update_teacher_subscription_dates");
    QCOMPARE(calls.size(), 1);
    const Json body = calls[0].json();
    // Builds the expected moments from the machine's own time zone, so the test holds wherever it
    // runs.
    const auto utc = [](QDate day, QTime time) { return QDateTime(day, time, Qt::LocalTime).toUTC(); };
    QCOMPARE(ValueText::instantOf(body["p_starts_at"]).value_or(QDateTime()), utc(QDate(2026, 3, 15), QTime(0, 0, 0)));
    QCOMPARE(ValueText::instantOf(body["p_ends_at"]).value_or(QDateTime()), utc(QDate(2026, 4, 14), QTime(23, 59, 59)));
    // Equal moments could also be written with an offset such as +02:00; this pins the UTC form.
    QVERIFY(tx::textOf(body, "p_starts_at").endsWith(QLatin1Char('Z')));
    QVERIFY(snackTexts().contains(QStringLiteral("تم تحديث مدة الاشتراك وتسجيل العملية في سجل التدقيق.")));
  }
};

// Supplies main() and runs the private slots. The .moc include after it is needed because a
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TstAdminSubscriptionFinancePage)
#include "tst_admin_subscription_finance_page.moc"
