/*
 * Drives the page where an admin decides on teachers' subscription requests, and checks proof
 * links, search and decisions by what the cards show and what reaches the backend. init() installs
 * a hand-driven clock, seeds requests and proof files, and lets the page load, which signs the
 * proof links. The request log is emptied before that load, so signedPaths() sees the first
 * signings; tests that want only their own calls empty it again. The page's counters
 * proofOpenings() and settledCount() tell a test when an asynchronous step has ended.
 */
#include "app/features/admin/presentation/admin_subscriptions_page.h"
#include "localbackend/demo_admin_subscriptions.h"
#include "localbackend/storage_service.h"
#include "tests/support/load_waits.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/key_walk.h"
#include "tests/support/page_host.h"
#include "tests/support/sample_files.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// t1 and t2 are teachers. r1 and r3 carry t1's proofs; r2 names a file in t1's folder although it
// is t2's request, so its proof must not be signed.
const char* kAdminSubscriptionsPageRows = R"json({
  "profiles": [
    {"id": "t1", "full_name": "منى الخطيب", "email": "mona@school.test", "phone": "0521111111", "role": "teacher", "status": "active"},
    {"id": "t2", "full_name": "يوسف عودة", "email": "yousef@school.test", "role": "teacher", "status": "active"}
  ],
  "teacher_subscription_requests": [
    {"id": "r1", "teacher_id": "t1", "plan_name": "الباقة الشهرية", "amount": 100, "currency": "ILS", "duration_days": 30,
     "payment_method": "wallet", "payment_reference": "REF-ABC", "proof_path": "t1/a.png", "status": "pending_review",
     "created_at": "2026-03-03T10:00:00Z"},
    {"id": "r2", "teacher_id": "t2", "plan_name": "الباقة الفصلية", "currency": "ILS", "payment_method": "bank_transfer",
     "proof_path": "t1/b.png", "status": "pending_review", "created_at": "2026-03-02T10:00:00Z"},
    {"id": "r3", "teacher_id": "t1", "plan_name": "الباقة السنوية", "amount": 900, "currency": "ILS", "duration_days": 365,
     "proof_path": "t1/c.png", "status": "approved", "created_at": "2026-03-01T10:00:00Z"}
  ]
})json";

}  // namespace

// init() and cleanup() surround each test and each search row, so a decision or a removed proof
// file in one does not reach the next.
class TstAdminSubscriptionsPage : public QObject {
  Q_OBJECT

  std::unique_ptr<PageHost> host;
  // Moves only when a test advances it, which makes the difference between 269 and 270 seconds
  // exact.
  tx::ManualClock clock;

  AdminSubscriptionsPage* page() const { return host ? qobject_cast<AdminSubscriptionsPage*>(host->page()) : nullptr; }
  // Cards share one object name and are told apart by their requestId property. Hidden ones are
  // skipped, so null means filtered out or absent, which search() relies on. Ask again after a
  // reload instead of keeping the pointer.
  QWidget* card(const QString& id) const {
    for (QWidget* c : page()->findChildren<QWidget*>(QStringLiteral("requestCard")))
      if (c->isVisible() && c->property("requestId").toString() == id) return c;
    return nullptr;
  }
  // Cuts the route off each signing call and leaves "bucket/path", in the order the calls were
  // made.
  QStringList signedPaths() const {
    QStringList out;
    for (const lb::Request& r :
         host->backend.requestsTo(QStringLiteral("/storage/v1/object/sign/"), QStringLiteral("POST")))
      out << r.path.mid(QStringLiteral("/storage/v1/object/sign/").size());
    return out;
  }

 private slots:
  void init() {
    // The clock is in place before the page exists, so the age of the first links counts from this
    // moment.
    clock.set(QDateTime::currentDateTimeUtc());
    tx::Clock::install(&clock);
    host = std::make_unique<PageHost>();
    host->signInAs(Role::Admin);
    host->addRows(kAdminSubscriptionsPageRows);
    const QString bucket = QStringLiteral("teacher-payment-proofs");
    if (!host->backend.storage().hasBucket(bucket)) host->backend.storage().createBucket(bucket, false);
    // t1/b.png is stored too. When r2's proof stays unsigned, the reason is then its folder and
    // not a missing file.
    for (const char* path : {"t1/a.png", "t1/b.png", "t1/c.png"})
      host->backend.storage().putObject(QStringLiteral("teacher-payment-proofs"), QString::fromLatin1(path), pngBytes());
    lb::registerDemoAdminSubscriptions(host->backend);
    // Cleared before the page is shown, not after the load, because signsOwnProofsInOrder() reads
    // the signings made during that load.
    host->backend.clearRequests();
    host->show(new AdminSubscriptionsPage(host->app()));
    QVERIFY(waitLoaded(page(), 1));
  }
  // The page goes first, while the clock it may still read is installed; only then is the clock
  // taken out.
  void cleanup() {
    host.reset();
    tx::Clock::install(nullptr);
  }

  // Proofs are signed one after another in the list's order; a path outside the request's own
  // teacher's folder is never signed and its card says so.
  void signsOwnProofsInOrder() {
    // r1 is the newest request and r3 the oldest. r2 lies between them, so its refusal must not
    // stop the signing of r3.
    QCOMPARE(signedPaths(), QStringList({"teacher-payment-proofs/t1/a.png", "teacher-payment-proofs/t1/c.png"}));
    QVERIFY(in<QPushButton>(card("r1"), "openProofButton"));
    QVERIFY(!in<QPushButton>(card("r2"), "openProofButton"));
    QCOMPARE(textIn(card("r2"), QStringLiteral("proofMissing")), QString("تعذر إنشاء رابط معاينة إثبات الدفع."));
    // r2 has neither amount nor duration. A dash takes the number's place while the currency and
    // the unit stay.
    QCOMPARE(textIn(card("r2"), QStringLiteral("amountLine")), QString("— ILS"));
    QCOMPARE(textIn(card("r2"), QStringLiteral("durationLine")), QString("— يومًا"));
    QCOMPARE(textIn(card("r1"), QStringLiteral("teacherNameLine")), QString("منى الخطيب"));
    QCOMPARE(textIn(card("r1"), QStringLiteral("paymentMethodLine")), QString("محفظة إلكترونية"));
    // r3 is already approved, so it offers no approve button.
    QVERIFY(!in<QPushButton>(card("r3"), "approveButton"));
    QVERIFY(saveScreenshot(page(), QStringLiteral("admin_subscriptions_page")));
  }

  // A stored link is opened while it is fresh; once 270 of its 300 seconds have passed it is
  // signed again before it is opened. The proof shows in the client's picture viewer.
  void expiredLinkIsSignedAgain() {
    // Drops the signings of the first load, so that zero below means the stored link was used
    // again.
    host->backend.clearRequests();
    QVERIFY(tap(in<QPushButton>(card("r1"), "openProofButton")));
    QVERIFY(closePictureViewer());
    QVERIFY(QTest::qWaitFor([&] { return page()->proofOpenings() == 1; }));
    QCOMPARE(signedPaths().size(), 0);
    // The link is now 269 seconds old, one short of the limit, and still opens without a new
    // signing.
    clock.advance(std::chrono::seconds(269));
    QVERIFY(tap(in<QPushButton>(card("r1"), "openProofButton")));
    QVERIFY(closePictureViewer());
    QVERIFY(QTest::qWaitFor([&] { return page()->proofOpenings() == 2; }));
    QCOMPARE(signedPaths().size(), 0);
    // 269 + 1 = 270 reaches the limit exactly, so the limit itself already counts as too old. One
    // signing follows, for this proof alone.
    clock.advance(std::chrono::seconds(1));
    QVERIFY(tap(in<QPushButton>(card("r1"), "openProofButton")));
    QVERIFY(closePictureViewer());
    QVERIFY(QTest::qWaitFor([&] { return page()->proofOpenings() == 3; }));
    QCOMPARE(signedPaths(), QStringList({"teacher-payment-proofs/t1/a.png"}));
    // None of the three openings was handed to the launcher.
    QVERIFY(host->launcher->launched.isEmpty());
    // A proof that cannot be fetched says so.
    host->backend.storage().removeObject(QStringLiteral("teacher-payment-proofs"), QStringLiteral("t1/a.png"));
    // Old messages are dropped so that the one found below comes from this tap. The link was
    // renewed at 270 seconds and the clock has not moved since, so what fails is fetching the
    // file, not the age of its link. The failed try still raises proofOpenings().
    tx::SnackBar::clearHistory();
    QVERIFY(tap(in<QPushButton>(card("r1"), "openProofButton")));
    QVERIFY(QTest::qWaitFor([&] { return page()->proofOpenings() == 4; }));
    QVERIFY(snackTexts().contains(QStringLiteral("تعذر فتح إثبات الدفع.")));
  }

  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("payment reference, any case, trimmed") << "  ref-abc " << QStringList{"r1"};
    QTest::addRow("teacher id") << "T2" << QStringList{"r2"};
    // No searched field of the seeded requests contains "r3", so even the request with that id
    // stays hidden.
    QTest::addRow("request id does not match") << "r3" << QStringList{};
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    auto* field = host->find<QLineEdit>(QStringLiteral("requestSearch"));
    field->setText(text);
    QStringList ids;
    // Tries the ids in a fixed order, so the comparison is about which cards are visible and not
    // about their place in the list.
    for (const char* id : {"r1", "r2", "r3"})
      if (card(QString::fromLatin1(id))) ids << QString::fromLatin1(id);
    QCOMPARE(ids, shown);
    // The empty label must be visible exactly when no card is, and its wording is checked only
    // then.
    QCOMPARE(host->find<QLabel>(QStringLiteral("requestsEmpty"))->isVisible(), shown.isEmpty());
    if (shown.isEmpty())
      QCOMPARE(host->find<QLabel>(QStringLiteral("requestsEmpty"))->text(), QString("لا توجد نتائج مطابقة للبحث."));
  }

  // The note typed in the dialog goes with the decision; the request is then shown as decided.
  void approveWithNote() {
    // This text on the card must not reach the request: the note in the dialog replaces it, and
    // the JSON compared below holds only the dialog's words, without their outer spaces.
    in<QPlainTextEdit>(card("r1"), "cardNote")->setPlainText(QStringLiteral("من البطاقة"));
    QVERIFY(tap(in<QPushButton>(card("r1"), "approveButton")));
    QDialog* dialog = waitForDialog(QStringLiteral("reviewDialog"));
    QVERIFY(dialog);
    in<QPlainTextEdit>(dialog, "reviewNote")->setPlainText(QStringLiteral("  تم التحقق  "));
    QVERIFY(saveDialogScreenshot(page(), dialog, QStringLiteral("admin_subscriptions_review_dialog")));
    host->backend.clearRequests();
    QVERIFY(tap(in<QPushButton>(dialog, "saveButton")));
    // While the decision is sent, the other requests' buttons show that they cannot act.
    QVERIFY(!in<QPushButton>(card("r2"), "approveButton")->isEnabled());
    QVERIFY(!in<QPushButton>(card("r2"), "rejectButton")->isEnabled());
    // r2 is blocked but is not the request being decided, so it shows no progress of its own.
    QVERIFY(in<QProgressBar>(card("r2"), "reviewProgress")->isHidden());
    QVERIFY(QTest::qWaitFor([&] { return page()->settledCount() == 1; }));
    const auto sent =
        host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/admin_review_teacher_subscription_request"));
    QCOMPARE(sent.size(), 1);
    // The whole body is compared, so an extra or missing field fails as well as a wrong value.
    QVERIFY(sent[0].json() == Json::parse(R"({"p_request_id": "r1", "p_approve": true, "p_admin_note": "تم التحقق"})"));
    QVERIFY(waitLoaded(page(), 2));
    QVERIFY(snackTexts().contains(QStringLiteral("تمت الموافقة وتفعيل الاشتراك.")));
    // The card is tested for null first, since the lookup may find none while the list is being
    // refreshed.
    QVERIFY(QTest::qWaitFor([&] { return card("r1") && !in<QPushButton>(card("r1"), "approveButton"); }));
    QVERIFY(in<QPushButton>(card("r2"), "approveButton")->isEnabled());
  }

  // Approved with a note by the keyboard alone: Tab reaches the card's note and leaves it for
  // "موافقة وتفعيل", and again from the dialog's note for its confirmation; nothing typed holds a tab.
  void approvedWithANoteByTheKeyboard() {
    // Key focus needs an active window, so both the page's window and later the dialog are waited
    // for before keys are sent.
    QVERIFY(activated(page()->window()));
    page()->setFocus(Qt::OtherFocusReason);
    QVERIFY(tabTo(QStringLiteral("cardNote")));
    // Other cards have a note of the same name, so reaching one is not enough: it must lie in r1's
    // card.
    QVERIFY(card("r1")->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("paid"));
    // A plain text editor by default takes Tab as a character. Here it must move on to the approve
    // button, and the exact note compared at the end would show a stray tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), in<QPushButton>(card("r1"), "approveButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QDialog* dialog = waitForDialog(QStringLiteral("reviewDialog"));
    QVERIFY(dialog);
    QVERIFY(activated(dialog));
    // No Tab is sent before this: the dialog has to put the focus on its note by itself.
    QTRY_COMPARE(focusedName(), QStringLiteral("reviewNote"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("paid in full"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(focusedName() != QLatin1String("reviewNote"));
    // Goes on by Tab until the confirming button has the focus, however many controls lie between.
    QVERIFY(tabTo(QStringLiteral("saveButton")));
    host->backend.clearRequests();
    // Space presses the focused button, so no mouse is used in the whole approval.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(QTest::qWaitFor([&] { return page()->settledCount() == 1; }));
    const auto sent =
        host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/admin_review_teacher_subscription_request"));
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].json() ==
            Json::parse(R"({"p_request_id": "r1", "p_approve": true, "p_admin_note": "paid in full"})"));
  }

  // Cancelling sends nothing and leaves the buttons usable.
  void cancelSendsNothing() {
    QVERIFY(tap(in<QPushButton>(card("r2"), "rejectButton")));
    QDialog* dialog = waitForDialog(QStringLiteral("reviewDialog"));
    QVERIFY(dialog);
    // Emptied with the dialog already open, so the zero below covers whatever cancelling causes.
    host->backend.clearRequests();
    QVERIFY(tap(in<QPushButton>(dialog, "cancelButton")));
    QTRY_VERIFY(!openDialog(QStringLiteral("reviewDialog")));
    // The bare prefix matches calls to any procedure, not just the review one.
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/rest/v1/rpc/")).size(), 0);
    QVERIFY(in<QPushButton>(card("r2"), "rejectButton")->isEnabled());
  }
};

// Each search_data() row becomes a separate run of search() under this main(), and a failure is
// reported with the row's name.
QTEST_MAIN(TstAdminSubscriptionsPage)
#include "tst_admin_subscriptions_page.moc"
