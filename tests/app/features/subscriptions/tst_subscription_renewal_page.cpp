/*
 * Drives the teacher's renewal page against a local backend and checks both what the page shows
 * and which requests it sent. A fresh host per case holds a signed-in teacher, four plan rows and
 * a stubbed submit call. Anything that must shape the first load, such as a removed plan, a
 * pending row, a failing read or a sign-out, has to be set up before open(), which shows the page
 * and waits for that load. The cases then find widgets by object name or text and read the
 * backend's request log, which is emptied beforehand so that counts start from the page's own
 * traffic.
 */
#include "app/features/subscriptions/presentation/teacher_subscription_renewal_page.h"
#include "localbackend/database.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using testing::PageHost;
using testing::Role;
using tx::Json;
// Lets Json serve as a test data column, as addColumn<Json> and QFETCH(Json, ...) in the submit
// case need.
Q_DECLARE_METATYPE(tx::Json)

namespace {
// Rows are stored out of sort order (10, 30, 20, 40), so a page that skipped sorting would fail.
// The inactive row has the highest order, 40, and would come first if the active filter were lost.
// One row is null in each field a card shows, and the monthly plan's description is blank rather
// than missing.
const char* kPlans = R"({"subscription_plans": [
  {"id": "p-month", "name": "شهرية", "description": "  ", "price": 100, "currency": "ILS", "duration_days": 30,
   "sort_order": 10, "is_active": true},
  {"id": "p-year", "name": "سنوية", "description": "أفضل قيمة", "price": 900.5, "currency": "ILS",
   "duration_days": 365, "sort_order": 30, "is_active": true},
  {"id": "p-bare", "name": null, "description": null, "price": null, "currency": null, "duration_days": null,
   "sort_order": 20, "is_active": true},
  {"id": "p-old", "name": "قديمة", "price": 50, "currency": "ILS", "duration_days": 14, "sort_order": 40,
   "is_active": false}
]})";
const QString kSuccess = QStringLiteral("تم إرسال طلب التجديد للمراجعة. سيُفعّل الاشتراك بعد موافقة الإدارة.");

// Titles come in the order findChildren returns the radios, so comparing the list also checks the
// order of the cards. isVisibleTo leaves out radios hidden within the page, whether or not the
// window itself is on screen. The page must already hold the renewalPlans widget.
QStringList planTitles(QWidget* page) {
  QStringList titles;
  auto* plans = page->findChild<QWidget*>("renewalPlans");
  for (auto* radio : plans->findChildren<QRadioButton*>("renewalPlanChoice"))
    if (radio->isVisibleTo(page)) titles << radio->text();
  return titles;
}
// Matches the whole title and returns the first hit, or null when no card carries it.
QRadioButton* planChoice(QWidget* page, const QString& title) {
  for (auto* radio : page->findChildren<QRadioButton*>("renewalPlanChoice"))
    if (radio->text() == title) return radio;
  return nullptr;
}
// isVisible also needs all parents up to the window to be visible, so this holds only once the
// page is shown. A missing widget counts as not shown, so a negative check cannot tell hidden from
// absent.
bool shown(QWidget* page, const char* name) {
  auto* widget = page->findChild<QWidget*>(QString::fromLatin1(name));
  return widget && widget->isVisible();
}
}  // namespace

// The renewal request: plans and the pending flag, the form, and the request it sends.
class TstSubscriptionRenewalPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Id of the user signed in by init(); the pending row and the expected teacher_id filter must
  // both use it.
  QString teacher;

  // Returns null when the load does not finish within the wait, so callers verify the pointer
  // first. Failed loads must count in finishedLoads too: the failing read and the signed-out case
  // also come through here.
  TeacherSubscriptionRenewalPage* open() {
    auto* page = new TeacherSubscriptionRenewalPage(host->app());
    host->show(page);
    return QTest::qWaitFor([page] { return page->finishedLoads() > 0; }) ? page : nullptr;
  }
  // The status matches the page's own pending filter and the id is the signed-in teacher's; with
  // either one different the page's query would not find the row.
  void addPending() {
    host->addRows(
        Json{{"teacher_subscription_requests",
              Json::array({Json{{"id", "r1"}, {"teacher_id", tx::toStd(teacher)}, {"status", "pending_review"}}})}});
  }

 private slots:
  // Qt Test runs this before each test function and again for each data row, so no row sees what
  // another one changed.
  void init() {
    host = std::make_unique<PageHost>();
    teacher = host->signInAs(Role::Teacher);
    host->addRows(kPlans);
    host->backend.registerRpcResult(QStringLiteral("teacher_submit_subscription_request"), Json());
    // Drops what signing in has logged, so the size checks count the page's requests alone.
    host->backend.clearRequests();
  }
  void cleanup() { host.reset(); }

  // Active plans from the highest sort order down, the first one chosen, and what each card says.
  void load() {
    TeacherSubscriptionRenewalPage* page = open();
    QVERIFY(page);
    QCOMPARE(testing::textIn(page, "appBarTitle"), QString("تجديد اشتراك المعلم"));
    QVERIFY(testing::labelWithText(
        page, "اختر الباقة وطريقة الدفع، ثم أرسل الطلب. لا يُفعّل الاشتراك إلا بعد مراجعة الإدارة."));
    // Sort orders 30, 20, 10. The middle title is the fallback for the plan whose name is null.
    QCOMPARE(planTitles(page), (QStringList{"سنوية", "باقة", "شهرية"}));
    QVERIFY(planChoice(page, "سنوية")->isChecked());
    QCOMPARE(page->findChild<QRadioButton*>("method_wallet")->isChecked(), true);
    QStringList lines;
    for (auto* label : page->findChild<QWidget*>("renewalPlans")->findChildren<QLabel*>("renewalPlanLine"))
      lines << label->text().remove(QChar(0x200F));  // the mark that keeps the line right to left
    // The null price and duration each become a dash, and the null currency leaves nothing between
    // its two spaces. The monthly plan's description of two blanks adds no third part.
    QCOMPARE(lines, (QStringList{"900.5 ILS • 365 يومًا • أفضل قيمة", "—  • — يومًا", "100 ILS • 30 يومًا"}));
    QVERIFY(shown(page, "renewalForm"));
    QVERIFY(!shown(page, "renewalPendingCard"));
    QVERIFY(!shown(page, "renewalNoPlansCard"));
    QVERIFY(!shown(page, "renewalErrorText"));

    const auto plans = host->backend.requestsTo(QStringLiteral("/rest/v1/subscription_plans"), "GET");
    // A failed compare leaves the test here, before plans[0] could index an empty list.
    QCOMPARE(plans.size(), 1);
    // Compared as a list of pairs, so the order of the parameters counts as well as their values.
    QCOMPARE(plans[0].query,
             (QList<QPair<QString, QString>>{{"select", "id,name,description,price,currency,duration_days,sort_order"},
                                             {"is_active", "eq.true"},
                                             {"order", "sort_order.desc.nullslast"}}));
    const auto pending = host->backend.requestsTo(QStringLiteral("/rest/v1/teacher_subscription_requests"), "GET");
    QCOMPARE(pending.size(), 1);
    // One id is enough, since the page needs to know just whether a pending request exists.
    QCOMPARE(pending[0].query,
             (QList<QPair<QString, QString>>{
                 {"select", "id"}, {"teacher_id", "eq." + teacher}, {"status", "eq.pending_review"}, {"limit", "1"}}));
    QVERIFY(testing::saveScreenshot(page, "subscription_renewal_page"));
    auto* list = page->findChild<QScrollArea*>("renewalList");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QVERIFY(testing::saveScreenshot(page, "subscription_renewal_form_end"));
  }

  // Which of the three blocks follows the lead card.
  void blocks_data() {
    // The first three columns prepare the backend; block names the one widget that may be visible,
    // and an empty error means the error text must stay hidden.
    QTest::addColumn<bool>("plans");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("error");
    QTest::addRow("pending request hides the form") << true << true << false << "renewalPendingCard"
                                                    << "";
    QTest::addRow("no active plan") << false << false << false << "renewalNoPlansCard"
                                    << "";
    // The plan rows stay in place here, so the empty card comes from the failed read and not from
    // missing data.
    QTest::addRow("plans read fails") << true << false << true << "renewalNoPlansCard"
                                      << "تعذر إتمام العملية. يرجى المحاولة مرة أخرى.";
  }
  void blocks() {
    QFETCH(bool, plans);
    QFETCH(bool, pending);
    QFETCH(bool, failing);
    QFETCH(QString, block);
    QFETCH(QString, error);
    if (!plans) host->backend.db().remove(QStringLiteral("subscription_plans"), [](const Json&) { return true; });
    if (pending) addPending();
    if (failing)
      host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
        // Only the plans read gets the 500. Its message "boom" must not reach the user: the error
        // text is compared whole with the general one.
        if (r.path.startsWith(QLatin1String("/rest/v1/subscription_plans")))
          return lb::postgrestError(500, "XX000", "boom");
        return std::nullopt;
      });
    TeacherSubscriptionRenewalPage* page = open();
    QVERIFY(page);
    for (const char* name : {"renewalPendingCard", "renewalNoPlansCard", "renewalForm"})
      QCOMPARE(shown(page, name), block == QLatin1String(name));
    if (block == QLatin1String("renewalPendingCard")) {
      QVERIFY(testing::labelWithText(page, "لديك طلب اشتراك قيد المراجعة"));
      QVERIFY(testing::labelWithText(page, "لا حاجة لإرسال طلب جديد. يمكنك متابعة الطلب عبر الدعم الفني."));
    } else {
      QVERIFY(testing::labelWithText(page, "لا توجد باقات متاحة حاليًا"));
      QVERIFY(testing::labelWithText(page, "يرجى التواصل مع الدعم الفني حتى تفعّل الإدارة باقات الاشتراك."));
    }
    QCOMPARE(shown(page, "renewalErrorText"), !error.isEmpty());
    if (!error.isEmpty()) QCOMPARE(testing::textIn(page, "renewalErrorText"), error);
  }

  // The request carries the chosen plan and method; blank texts go as null, no proof is sent.
  // Afterwards the pending card stands under the success text, also after a refresh.
  void submit_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("note");
    // Json columns keep a null apart from an empty string, which QString columns would blur in the
    // comparison.
    QTest::addColumn<Json>("sentReference");
    QTest::addColumn<Json>("sentNote");
    QTest::addRow("texts trimmed") << "  TX-77 "
                                   << "\n شكراً \n"
                                   << Json("TX-77") << Json("شكراً");
    QTest::addRow("blanks as null") << "   "
                                    << " \n " << Json() << Json();
  }
  void submit() {
    QFETCH(QString, reference);
    QFETCH(QString, note);
    QFETCH(Json, sentReference);
    QFETCH(Json, sentNote);
    TeacherSubscriptionRenewalPage* page = open();
    QVERIFY(page);
    // Plan and method both differ from the preselected ones, so the values sent cannot come from
    // the defaults.
    QVERIFY(testing::tap(planChoice(page, "شهرية")));
    QVERIFY(testing::tap(page->findChild<QRadioButton*>("method_bank_transfer")));
    page->findChild<QLineEdit*>("renewalReference")->setText(reference);
    page->findChild<QPlainTextEdit*>("renewalNote")->setPlainText(note);
    auto* send = testing::buttonWithText<QPushButton>(page, "إرسال طلب التجديد");
    QVERIFY(send);
    // The checks that follow run before the event loop turns again, so the page has to disable its
    // controls within the click itself.
    send->click();
    QCOMPARE(send->isEnabled(), false);  // busy while the request runs
    QCOMPARE(page->findChild<QRadioButton*>("method_wallet")->isEnabled(), false);
    QCOMPARE(page->findChild<QLineEdit*>("renewalReference")->isEnabled(), false);
    QTRY_COMPARE(page->finishedSends(), 1);

    const auto calls =
        host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/teacher_submit_subscription_request"), "POST");
    QCOMPARE(calls.size(), 1);
    // The whole body is compared, so an extra or missing key fails too; p_proof_path must be
    // present as null, not left out.
    const Json expected{{"p_plan_id", "p-month"},
                        {"p_payment_method", "bank_transfer"},
                        {"p_payment_reference", sentReference},
                        {"p_proof_path", nullptr},
                        {"p_teacher_note", sentNote}};
    QVERIFY2(calls[0].json() == expected, calls[0].json().dump().c_str());
    QCOMPARE(testing::textIn(page, "renewalSuccessText"), kSuccess);
    QVERIFY(shown(page, "renewalPendingCard"));
    QVERIFY(!shown(page, "renewalForm"));
    // Taken for the row with a reference only, so the second row does not overwrite the picture.
    if (sentReference.is_string()) QVERIFY(testing::saveScreenshot(page, "subscription_renewal_sent"));

    // The backend now holds the request: a refresh keeps the word and the card.
    addPending();
    QTest::keyClick(page, Qt::Key_F5);
    // Two loads: the one open() waited for and the one F5 started.
    QTRY_COMPARE(page->finishedLoads(), 2);
    QCOMPARE(testing::textIn(page, "renewalSuccessText"), kSuccess);
    QVERIFY(shown(page, "renewalSuccessText"));
    QVERIFY(shown(page, "renewalPendingCard"));
  }

  // A refused request says why and keeps the form as filled for another attempt.
  void submitRefused() {
    // Registered under the same name as the stub from init(), and before the page sends.
    host->backend.registerRpc(
        QStringLiteral("teacher_submit_subscription_request"),
        [](const Json&, const lb::Caller&) { return lb::postgrestError(400, "P0001", "plan closed"); });
    TeacherSubscriptionRenewalPage* page = open();
    QVERIFY(page);
    page->findChild<QLineEdit*>("renewalReference")->setText("TX-1");
    testing::buttonWithText<QPushButton>(page, "إرسال طلب التجديد")->click();
    QTRY_COMPARE(page->finishedSends(), 1);
    // The general text follows the prefix; the backend's "plan closed" is not shown.
    QCOMPARE(testing::textIn(page, "renewalErrorText"),
             QString("تعذر إرسال الطلب: تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QVERIFY(shown(page, "renewalForm"));
    QVERIFY(!shown(page, "renewalSuccessText"));
    QCOMPARE(page->findChild<QLineEdit*>("renewalReference")->text(), QString("TX-1"));
    // No plan was tapped in this case, so the choice made by the load must have survived the
    // refusal.
    QVERIFY(planChoice(page, "سنوية")->isChecked());
    QVERIFY(testing::buttonWithText<QPushButton>(page, "إرسال طلب التجديد")->isEnabled());
  }

  // Signed out, the load fails with the safe text and nothing is read.
  void signedOut() {
    // Signing out is awaited before the log is cleared, so its own traffic is not counted below.
    testing::await(host->client->auth().signOut());
    host->backend.clearRequests();
    TeacherSubscriptionRenewalPage* page = open();
    QVERIFY(page);
    QCOMPARE(testing::textIn(page, "renewalErrorText"), QString("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    QVERIFY(shown(page, "renewalNoPlansCard"));
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/")).size(), 0);
  }

  // The second line of a plan's card.
  void planLine_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("line");
    QTest::addRow("all parts") << R"({"price": 120, "currency": "ILS", "duration_days": 30, "description": "x"})"
                               << "120 ILS • 30 يومًا • x";
    // A price given as text keeps its digits as written, so "99.90" does not shrink to 99.9, and a
    // duration given as text is accepted too.
    QTest::addRow("price as text") << R"({"price": "99.90", "currency": "₪", "duration_days": "60"})"
                                   << "99.90 ₪ • 60 يومًا";
    QTest::addRow("blank description") << R"({"price": 1.5, "currency": "ILS", "duration_days": 7, "description": " "})"
                                       << "1.5 ILS • 7 يومًا";
    QTest::addRow("nothing known") << R"({})"
                                   << "—  • — يومًا";
  }
  void planLine() {
    QFETCH(QString, plan);
    QFETCH(QString, line);
    const Json row = Json::parse(plan.toStdString());
    // Called on the class, so the line is built from the row alone and no page is opened.
    QCOMPARE(TeacherSubscriptionRenewalPage::planLine(SubscriptionPlanRow(row)), line);
  }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TstSubscriptionRenewalPage)
#include "tst_subscription_renewal_page.moc"
