/*
 * Checks the page where a teacher accepts or rejects pending requests to join a course, from the
 * cards on screen down to the stored rows and the requests sent. init() prepares a fresh host and
 * backend for each test function, and open() shows the page and returns its screen once loading
 * has ended. decide() presses a card's button and returns the confirmation dialog, and the test
 * then confirms or cancels it. A confirmed decision runs in the background, so tests wait for
 * settledCount() to rise before they read the cards, the message, the traffic or the database.
 */
#include "app/core/errors/app_error_message.h"
#include "app/features/fees/data/fees_repository.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/presentation/enrollment_requests_page.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "tests/support/action_row_finders.h"
#include "tests/support/dialog_shot.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"
#include "tests/support/widget_finders.h"

#include <QDialog>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

using namespace testing;
using tx::Json;

namespace {

// t-me teaches Algebra (c1) and Physics (c2); c3 is another teacher's. Pending requests, newest
// first: r2 (Physics, no fee, a date that does not read), r1 (Algebra, Sara), r3 (Algebra, no
// name, no date); r4 is the other teacher's and r5 is no longer pending.
const char* kEnrollmentRequestsPageRows = R"json({
  "profiles": [{"id": "s1", "full_name": "Sara"}, {"id": "s2", "full_name": "Omar"}, {"id": "s3", "full_name": null}],
  "students": [{"id": "s1", "student_number": "1001", "grade": "10"},
               {"id": "s2", "student_number": "", "grade": null},
               {"id": "s3", "student_number": "1003", "grade": "12"}],
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra", "grade": "10"},
              {"id": "c2", "teacher_id": "t-me", "title": "Physics", "grade": "11"},
              {"id": "c3", "teacher_id": "t-other", "title": "Theirs", "grade": "9"}],
  "enrollments": [
    {"id": "r1", "course_id": "c1", "student_id": "s1", "status": "pending", "fee": 100, "paid": 0,
     "created_at": "2024-03-05T09:07:00Z"},
    {"id": "r2", "course_id": "c2", "student_id": "s2", "status": "pending", "fee": 0.0, "paid": 0,
     "created_at": "2024-03-06 sometime"},
    {"id": "r3", "course_id": "c1", "student_id": "s3", "status": "pending", "fee": 150.5, "paid": 0,
     "created_at": null},
    {"id": "r4", "course_id": "c3", "student_id": "s1", "status": "pending", "fee": 10, "paid": 0,
     "created_at": "2024-03-07T00:00:00Z"},
    {"id": "r5", "course_id": "c1", "student_id": "s2", "status": "active", "fee": 10, "paid": 0,
     "created_at": "2024-03-08T00:00:00Z"}]
})json";

// The first day of the current month, since 01 in the format is plain text: on 17 March 2025 it
// gives 2025-03-01.
QString thisMonth() { return QDate::currentDate().toString("yyyy-MM-01"); }

// The last snack bar text shown; empty before the first.

}  // namespace

// Keeps no screen pointer of its own: open() returns it, and the helpers find the card lists
// through the host's current page.
class TstEnrollmentRequestsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Shared with the app and given to every page that open() builds.
  std::shared_ptr<EnrollmentRepository> repository;

  // Without a course id the page covers all courses of the teacher, and with one only that course.
  // A failed load also counts as ended, so a screen is returned for the error view too. nullptr
  // means the page was not shown or was still loading when the wait ran out.
  EnrollmentRequestsScreen* open(std::optional<QString> courseId = {}, std::optional<QString> title = {}) {
    auto* page = new TeacherEnrollmentRequestsPage(host->app(), repository, courseId, title);
    if (!host->showPage(page, true)) return nullptr;
    EnrollmentRequestsScreen* screen = page->screen();
    if (!QTest::qWaitFor([&] { return !screen->isLoading(); })) return nullptr;
    return screen;
  }
  // The page has two lists: requestCards for pending requests, and acceptedCards for students who
  // are accepted but whose first monthly fee is not written yet. nullptr when the page has no list
  // of that name.
  InfoCardList* list(const QString& name = QStringLiteral("requestCards")) const {
    return host->page()->findChild<InfoCardList*>(name);
  }
  std::optional<InfoCardLook> card(const QString& id, const QString& name = QStringLiteral("requestCards")) const {
    return cardLook(list(name), id);
  }
  // Ids of the pending cards alone, from top to bottom; the accepted ones are not included.
  QStringList cardIds() const { return rowKeys(list()); }
  // A card's button as it shows now; none when the card or the button is missing.
  std::optional<CardButtonLook> button(const QString& id, const QString& name,
                                       const QString& cards = QStringLiteral("requestCards")) const {
    return cardButton(list(cards), id, name);
  }
  // A missing card or button counts as not live, so !live() alone does not prove that the button
  // is there.
  bool live(const std::optional<CardButtonLook>& b) const { return b && b->enabled && !b->busy; }
  QDialog* dialogNamed(const QString& name) const { return waitForDialog(name, host->page()); }
  // Presses a card's button and answers its confirmation.
  QDialog* decide(const QString& id, bool approve) {
    // Nothing is decided yet at this point: the caller has to press confirmButton or cancelButton
    // in the returned dialog. nullptr when the click did not find its card or button.
    if (!clickCardButton(list(), id, approve ? QStringLiteral("approveButton") : QStringLiteral("rejectButton")))
      return nullptr;
    return dialogNamed(approve ? QStringLiteral("approveConfirmDialog") : QStringLiteral("rejectConfirmDialog"));
  }
  // The data requests since the last clear, as "METHOD table" with the filters that matter.
  QStringList traffic() const {
    QStringList out;
    for (const auto& r : dataRequests(host->backend)) {
      // Keeps the last part of the path, so /rest/v1/enrollments becomes "enrollments". A full
      // line reads "PATCH enrollments id=eq.r1 status=eq.pending".
      QString line = r.method + QLatin1Char(' ') + r.path.section(QLatin1Char('/'), -1);
      // select and order are left out, as they say which fields come back and in what order, not
      // which rows are touched.
      for (const auto& [name, value] : r.query)
        if (name != QLatin1String("select") && name != QLatin1String("order"))
          line += QLatin1Char(' ') + name + '=' + value;
      out << line;
    }
    return out;
  }
  Json enrollment(const QString& id) const {
    return host->backend.db().rowsWhere("enrollments", "id", Json(tx::toStd(id))).value(0);
  }
  // Counts the stored fees of one enrollment, so a test can tell one insert from none or from a
  // double one.
  int feeRows(const QString& id) const {
    return int(host->backend.db().rowsWhere("enrollment_monthly_fees", "enrollment_id", Json(tx::toStd(id))).size());
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->addRows(kEnrollmentRequestsPageRows);
    // t-me owns c1 and c2 but not c3, which is what keeps r4 off the page.
    host->signInAs(Role::Teacher, QStringLiteral("t-me"));
    repository = host->app().get<EnrollmentRepository>();
  }
  // The host is torn down while the test still holds the repository, and that pointer is let go
  // last.
  void cleanup() {
    host.reset();
    repository.reset();
  }

  void requestsOfAllCourses() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("طلبات انضمام الطلاب"));
    // Newest first: r2 stands above r1 although its date does not read, and r3 without a date
    // comes last. r4 belongs to another teacher and r5 is already active.
    QCOMPARE(cardIds(), QStringList({"r2", "r1", "r3"}));
    QCOMPARE(textIn(host->page(), QStringLiteral("pendingCount")), QStringLiteral("الطلبات المعلقة: 3"));

    const auto r1 = card("r1");
    QVERIFY(r1);
    QCOMPARE(r1->title, QStringLiteral("Sara"));
    QCOMPARE(cardLine(r1, QStringLiteral("رقم الطالب")), QStringLiteral("1001"));
    QCOMPARE(cardLine(r1, QStringLiteral("الصف")), QStringLiteral("10"));
    QCOMPARE(r1->chip, QStringLiteral("معلق"));
    QCOMPARE(r1->subtitle, QStringLiteral("Algebra"));
    // The stored time is UTC and the card shows local time. The expected text is converted in the
    // same way, so the test holds in any time zone.
    const QString local =
        QDateTime(QDate(2024, 3, 5), QTime(9, 7), QTimeZone::utc()).toLocalTime().toString("yyyy/MM/dd - HH:mm");
    QCOMPARE(cardLine(r1, QStringLiteral("تاريخ الطلب")), local);
    QCOMPARE(cardLine(r1, QStringLiteral("الرسوم")), QStringLiteral("100"));
    // What a screen reader says of the card keeps the lines' own words.
    const QString spoken = list()->cards()->index(1).data(Qt::AccessibleTextRole).toString();
    for (const QString& part : {QStringLiteral("رقم الطالب: 1001"), QStringLiteral("الصف: 10"),
                                QStringLiteral("الرسوم: 100"), QStringLiteral("رفض"), QStringLiteral("قبول الطالب")})
      QVERIFY2(spoken.contains(part), qPrintable(spoken));

    // No number, no grade, a fee of 0.0 and a date that does not read.
    const auto r2 = card("r2");
    // The whole list of lines is compared, so an empty number, a missing grade and a fee of 0.0
    // must leave no line behind. The unreadable date is shown just as it came.
    QCOMPARE(
        r2->lines,
        (QList<std::pair<QString, QString>>{{QStringLiteral("تاريخ الطلب"), QStringLiteral("2024-03-06 sometime")}}));

    const auto r3 = card("r3");
    QCOMPARE(r3->title, QStringLiteral("طالب غير معروف"));
    // A missing date gives no line, which cardLine() reports as an empty string.
    QCOMPARE(cardLine(r3, QStringLiteral("تاريخ الطلب")), QString());
    QCOMPARE(cardLine(r3, QStringLiteral("الرسوم")), QStringLiteral("150.5"));
    saveScreenshot(host->page(), QStringLiteral("teacher_enrollment_requests_page"));
    QVERIFY(host->leaveByBackButton());
  }

  void formatDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Builds the expected text from a UTC time on 2 January 2024, so the rows with a zone do not
    // depend on where the test runs.
    const auto local = [](int h, int m) {
      return QDateTime(QDate(2024, 1, 2), QTime(h, m), QTimeZone::utc()).toLocalTime().toString("yyyy/MM/dd - HH:mm");
    };
    QTest::addRow("utc") << "2024-01-02T03:04:05Z" << local(3, 4);
    // 05:04 at +02:00 is 03:04 in UTC, the same moment as in the row before; the microseconds are
    // not shown.
    QTest::addRow("offset and microseconds") << "2024-01-02T05:04:05.123456+02:00" << local(3, 4);
    // Without a zone the time is taken as local already, so it is expected unchanged and not
    // converted.
    QTest::addRow("local without offset") << "2024-01-02 03:04"
                                          << "2024/01/02 - 03:04";
    QTest::addRow("date only") << "2024-01-02"
                               << "2024/01/02 - 00:00";
    QTest::addRow("not a date") << "soon"
                                << "soon";
    // February has no 31st day. The text has to come back as it was and not roll over into March.
    QTest::addRow("impossible day") << "2024-02-31T00:00:00Z"
                                    << "2024-02-31T00:00:00Z";
  }
  void formatDate() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(EnrollmentRequestsScreen::formatDate(text), shown);
  }

  void oneCourseAndEmpty() {
    QVERIFY(open(QStringLiteral("c2"), QStringLiteral("Physics")));
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("طلبات مقرر Physics"));
    QCOMPARE(cardIds(), QStringList({"r2"}));

    // A second open() in the same test puts a new page in place. No row belongs to c9, so this is
    // a load that succeeds with nothing to show.
    QVERIFY(open(QStringLiteral("c9"), QStringLiteral("Chemistry")));
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("طلبات مقرر Chemistry"));
    QCOMPARE(textIn(host->page(), QStringLiteral("emptyTitle")), QStringLiteral("لا توجد طلبات انضمام معلقة حاليًا."));
    QCOMPARE(textIn(host->page(), QStringLiteral("emptyText")),
             QStringLiteral("ستظهر هنا طلبات الطلاب الجدد عند إرسالها."));
    QVERIFY(host->leaveByBackButton());
  }

  void failedLoadShowsTheSafeMessageAndRetries() {
    host->backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      // The word "boom" must not reach the user, who gets the generic message instead.
      if (r.path.endsWith("/enrollments")) return lb::Reply::json(500, Json{{"message", "boom"}});
      return std::nullopt;
    });
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل طلبات الانضمام"));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")), AppErrorMessage::genericMessage);
    host->backend.setInterceptor({});
    QVERIFY(tap(host->find<QPushButton>(QStringLiteral("retryButton"))));
    // The retry is a full load, so all three pending requests appear.
    QTRY_COMPARE(cardIds().size(), 3);
  }

  // Acceptance: ownership read, the update of a still-pending row, the enrollment read back, the
  // fee look-up and the fee insert; then only the card goes, with no new read of the list.
  void acceptTraffic() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QDialog* dialog = decide("r1", true);
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, QStringLiteral("dialogTitle")), QStringLiteral("قبول الطالب"));
    QCOMPARE(textIn(dialog, QStringLiteral("dialogText")), QStringLiteral("هل تريد قبول Sara في المقرر؟"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("إلغاء"));
    saveDialogScreenshot(host->page(), dialog, QStringLiteral("teacher_enrollment_accept_dialog"));
    // Cleared after the dialog is open, so that the traffic below starts with the decision and
    // leaves out the page's own load.
    host->backend.clearRequests();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    // The card is busy while the decision runs; the others are not.
    const auto approve = button("r1", QStringLiteral("approveButton"));
    // Read straight after the tap, before the decision can finish. The check of approve comes
    // first because a missing button would leave nothing to look at.
    QVERIFY(approve && approve->busy);
    QCOMPARE(approve->busyText, QStringLiteral("جاري المعالجة..."));
    QVERIFY(!live(button("r1", QStringLiteral("rejectButton"))));
    QVERIFY(live(button("r3", QStringLiteral("approveButton"))));
    // Waits for the decision to finish, fee included; the traffic is incomplete before that.
    QTRY_COMPARE(screen->settledCount(), 1);
    // The update is filtered by status as well as by id, so a request decided elsewhere in the
    // meantime is not overwritten. The fee look-up uses the current month.
    QCOMPARE(traffic(), QStringList({"GET enrollments id=eq.r1", "PATCH enrollments id=eq.r1 status=eq.pending",
                                     "GET enrollments id=eq.r1",
                                     "GET enrollment_monthly_fees enrollment_id=eq.r1 fee_month=eq." + thisMonth(),
                                     "POST enrollment_monthly_fees"}));
    QCOMPARE(lastSnack(), QStringLiteral("تم قبول الطالب بنجاح."));
    QCOMPARE(cardIds(), QStringList({"r2", "r3"}));
    QCOMPARE(textIn(host->page(), QStringLiteral("pendingCount")), QStringLiteral("الطلبات المعلقة: 2"));
    QCOMPARE(tx::textOf(enrollment("r1"), "status"), QStringLiteral("active"));
    QCOMPARE(feeRows("r1"), 1);

    // No fee: accepted without a fee look-up or insert.
    host->backend.clearRequests();
    QVERIFY(tap(decide("r2", true)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QTRY_COMPARE(screen->settledCount(), 2);
    // The row read back has a fee of 0.0, so acceptance ends after three requests.
    QCOMPARE(traffic(), QStringList({"GET enrollments id=eq.r2", "PATCH enrollments id=eq.r2 status=eq.pending",
                                     "GET enrollments id=eq.r2"}));
    QCOMPARE(feeRows("r2"), 0);

    // A fee row of this month already there: looked up, not inserted again.
    host->addRows(QString(R"({"enrollment_monthly_fees": [{"id": "f3", "enrollment_id": "r3", "fee_month": "%1",
                               "amount": 150.5, "paid": 0, "status": "unpaid"}]})")
                      .arg(thisMonth())
                      .toUtf8()
                      .constData());
    host->backend.clearRequests();
    QVERIFY(tap(decide("r3", true)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QTRY_COMPARE(screen->settledCount(), 3);
    // Ownership read, update, read back and fee look-up; the insert, which would be the fifth, is
    // not sent because the look-up found f3.
    QCOMPARE(traffic().size(), 4);
    QVERIFY(traffic().last().startsWith("GET enrollment_monthly_fees"));
    QCOMPARE(feeRows("r3"), 1);
    // The last card gone: the empty view, with no new query.
    QCOMPARE(textIn(host->page(), QStringLiteral("emptyTitle")), QStringLiteral("لا توجد طلبات انضمام معلقة حاليًا."));
  }

  void requestDecidedElsewhereIsRefusedAndStays() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    // Changes the row behind the page's back, so the card still offers a request that is no longer
    // pending.
    host->backend.db().update(
        "enrollments", [](const Json& r) { return tx::textOf(r, "id") == "r1"; }, Json{{"status", "active"}});
    host->backend.clearRequests();
    QVERIFY(tap(decide("r1", true)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    // settledCount() also counts decisions that fail, so it can be waited on here too.
    QTRY_COMPARE(screen->settledCount(), 1);
    QCOMPARE(lastSnack(), QStringLiteral("تعذر قبول الطالب: ") + AppErrorMessage::genericMessage);
    // The card stays in its old place and its buttons work again, because nothing was decided from
    // this page.
    QCOMPARE(cardIds(), QStringList({"r2", "r1", "r3"}));
    QVERIFY(live(button("r1", QStringLiteral("approveButton"))));
    // The fee step comes only after a successful update, so a refused acceptance must not even
    // look for a fee.
    QCOMPARE(requestCount(host->backend, "/rest/v1/enrollment_monthly_fees"), 0);

    // Rejecting it fails the same way.
    QVERIFY(tap(decide("r1", false)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QTRY_COMPARE(screen->settledCount(), 2);
    QCOMPARE(lastSnack(), QStringLiteral("تعذر رفض الطلب: ") + AppErrorMessage::genericMessage);
  }

  void rejectAfterConfirmationOnly() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    // Without a name both questions speak of "this student".
    QDialog* dialog = decide("r3", false);
    QVERIFY(dialog);
    QCOMPARE(textIn(dialog, QStringLiteral("dialogTitle")), QStringLiteral("رفض طلب الانضمام"));
    QCOMPARE(textIn(dialog, QStringLiteral("dialogText")), QStringLiteral("هل تريد رفض طلب هذا الطالب؟"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("رفض"));
    host->backend.clearRequests();
    QVERIFY(tap(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))));
    // findChild() also finds a dialog that is closed but not yet deleted, so the test waits until
    // it is really gone before it opens the next one.
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("rejectConfirmDialog")));
    dialog = decide("r3", true);
    QCOMPARE(textIn(dialog, QStringLiteral("dialogText")), QStringLiteral("هل تريد قبول هذا الطالب في المقرر؟"));
    dialog->reject();
    QTRY_VERIFY(!host->page()->findChild<QDialog*>(QStringLiteral("approveConfirmDialog")));
    QTest::qWait(20);
    // The requests were cleared before the first cancel, so this covers both dialogs that were
    // closed without a yes.
    QCOMPARE(dataRequests(host->backend).size(), 0);
    QCOMPARE(screen->settledCount(), 0);

    QVERIFY(tap(decide("r1", false)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QTRY_COMPARE(screen->settledCount(), 1);
    QCOMPARE(lastSnack(), QStringLiteral("تم رفض طلب الانضمام."));
    QCOMPARE(cardIds(), QStringList({"r2", "r3"}));
    const Json row = enrollment("r1");
    QCOMPARE(tx::textOf(row, "status"), QStringLiteral("cancelled"));
    // Rejecting sets the status only: no start date and no monthly fee are written.
    QVERIFY(tx::field(row, "start_date").is_null());
    QCOMPARE(feeRows("r1"), 0);
  }

  // The decision is stored, the fee is not: the student shows as accepted, and the fee can be
  // written again from the card (once, however often it is pressed after success).
  void feeInsertFailureAfterAcceptance() {
    // Taken by reference below, so setting it to false later lets the same interceptor pass the
    // fee through.
    bool failFees = true;
    host->backend.setInterceptor([&](const lb::Request& r) -> std::optional<lb::Reply> {
      // Only the insert fails. The look-up before it still succeeds, so the acceptance itself is
      // stored as usual.
      if (failFees && r.method == "POST" && r.path.endsWith("/enrollment_monthly_fees"))
        return lb::Reply::json(500, Json{{"message", "fees down"}});
      return std::nullopt;
    });
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QVERIFY(tap(decide("r1", true)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QTRY_COMPARE(screen->settledCount(), 1);
    QCOMPARE(lastSnack(),
             QStringLiteral("تم قبول الطالب، لكن تعذر إنشاء الرسم الشهري الأول: ") + AppErrorMessage::genericMessage);
    QCOMPARE(tx::textOf(enrollment("r1"), "status"), QStringLiteral("active"));
    QCOMPARE(feeRows("r1"), 0);
    // The card has left the pending list although the fee failed, since the decision itself holds.
    // It moves to the accepted list, where a second approval is not possible.
    QCOMPARE(cardIds(), QStringList({"r2", "r3"}));
    const auto accepted = card("r1", QStringLiteral("acceptedCards"));
    QVERIFY(accepted);
    QCOMPARE(accepted->chip, QStringLiteral("مقبول"));
    QCOMPARE(accepted->body, QStringLiteral("تم قبول الطالب، ولم يتم إنشاء الرسم الشهري الأول بعد."));
    QVERIFY(!button("r1", QStringLiteral("approveButton"), QStringLiteral("acceptedCards")));
    saveScreenshot(host->page(), QStringLiteral("teacher_enrollment_requests_fee_missing"));

    // A reload keeps it listed; the first retry fails again, the second writes the fee.
    QVERIFY(tap(host->find<QToolButton>(QStringLiteral("refreshButton"))));
    QTRY_VERIFY(!screen->isLoading());
    // r1 is active in the database now and no longer among the pending rows, so it is the screen
    // that has to remember the unwritten fee across the reload.
    QCOMPARE(cardIds(), QStringList({"r2", "r3"}));
    QVERIFY(card("r1", QStringLiteral("acceptedCards")));
    QVERIFY(clickCardButton(list(QStringLiteral("acceptedCards")), "r1", QStringLiteral("retryFeeButton")));
    // Fee retries raise settledCount() as decisions do: 1 for the acceptance, 2 and 3 for the two
    // retries.
    QTRY_COMPARE(screen->settledCount(), 2);
    QCOMPARE(lastSnack(), QStringLiteral("تعذر إنشاء الرسم الشهري الأول: ") + AppErrorMessage::genericMessage);
    failFees = false;
    QVERIFY(clickCardButton(list(QStringLiteral("acceptedCards")), "r1", QStringLiteral("retryFeeButton")));
    QVERIFY(button("r1", QStringLiteral("retryFeeButton"), QStringLiteral("acceptedCards"))->busy);
    QTRY_COMPARE(screen->settledCount(), 3);
    QCOMPARE(lastSnack(), QStringLiteral("تم إنشاء الرسم الشهري الأول."));
    QVERIFY(!card("r1", QStringLiteral("acceptedCards")));
    QCOMPARE(feeRows("r1"), 1);
    // Asks the repository once more, past the page, because the card and its button are gone. The
    // count stays at 1, so repeating the call adds no second fee.
    testing::await(host->app().get<FeesRepository>()->ensureInitialMonthlyFee("r1"));
    QCOMPARE(feeRows("r1"), 1);
  }

  // Two decisions at once: each card stays busy for its own, and a busy card takes no second one.
  void decisionsInFlightEachHoldTheirCard() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QVERIFY(tap(decide("r1", true)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    // Confirmed without waiting for r1 to settle, so that the two decisions overlap.
    QVERIFY(tap(decide("r3", false)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    QVERIFY(button("r1", QStringLiteral("approveButton"))->busy);
    QVERIFY(!live(button("r1", QStringLiteral("rejectButton"))));
    QVERIFY(button("r3", QStringLiteral("approveButton"))->busy);
    QVERIFY(live(button("r2", QStringLiteral("rejectButton"))));
    // The click reaches the busy card, but no confirmation may open for it. A second dialog could
    // otherwise reject a student whose acceptance is still running.
    QVERIFY(clickCardButton(list(), "r1", QStringLiteral("rejectButton")));
    QVERIFY(!openDialog(QStringLiteral("rejectConfirmDialog"), host->page()));
    // Two decisions and not three: the click on the busy card was not counted.
    QTRY_COMPARE(screen->settledCount(), 2);
    QCOMPARE(cardIds(), QStringList({"r2"}));
    QCOMPARE(tx::textOf(enrollment("r1"), "status"), QStringLiteral("active"));
    QCOMPARE(tx::textOf(enrollment("r3"), "status"), QStringLiteral("cancelled"));
  }

  // Thousands of pending requests show at once, and only the cards in sight are drawn.
  void thousandsOfRequests() {
    Json many = Json::array();
    // The ids are padded to four digits, m0000 to m4999. All rows use Sara and c1, so no other
    // tables have to grow.
    for (int i = 0; i < 5000; ++i)
      many.push_back(Json{{"id", tx::toStd(QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')))},
                          {"course_id", "c1"},
                          {"student_id", "s1"},
                          {"status", "pending"},
                          {"fee", 10},
                          {"paid", 0},
                          {"created_at", "2024-01-01T00:00:00Z"}});
    host->addRows(Json{{"enrollments", many}});
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    // 5000 new requests and the three fixed ones.
    QCOMPARE(cardIds().size(), 5003);
    QCOMPARE(textIn(host->page(), QStringLiteral("pendingCount")), QStringLiteral("الطلبات المعلقة: 5003"));
    const int painted = paintedRows(list(), host->page());
    // More than zero shows that the list was painted at all; fewer than 30 of 5003 shows that
    // cards out of sight were skipped.
    QVERIFY2(painted > 0 && painted < 30, qPrintable(QString::number(painted)));
    QVERIFY(host->page()->findChildren<QWidget*>().size() < 300);
  }

  void closingWhileDecidingStillDecides() {
    EnrollmentRequestsScreen* screen = open();
    QVERIFY(screen);
    QVERIFY(tap(decide("r1", false)->findChild<QPushButton*>(QStringLiteral("confirmButton"))));
    // Counted after the confirmation and before leaving, so a message that comes later would show
    // as a difference.
    const int snacks = int(snackTexts().size());
    QVERIFY(host->leaveByBackButton());
    // The page has been left, so the end of the decision is read from the stored row and not from
    // the screen's counter.
    QTRY_COMPARE(tx::textOf(enrollment("r1"), "status"), QStringLiteral("cancelled"));
    // The row can change before the answer is back with the app. The pause leaves time for a late
    // message, which must not appear once the page is closed.
    QTest::qWait(50);
    QCOMPARE(int(snackTexts().size()), snacks);
  }
};

// The moc output has to follow the class, because Q_OBJECT is used inside a .cpp file.
QTEST_MAIN(TstEnrollmentRequestsPage)
#include "tst_enrollment_requests_page.moc"
