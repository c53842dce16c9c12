/*
 * Drives the teacher home's controls and checks where each leads and what the home reads again
 * afterwards. Most tests are tables of rows: a row names a control, the test taps it, then looks
 * at the navigator, the requests recorded by the backend and the short messages on screen. The
 * request log is cleared, or a count taken, just before the step under test, since the assertions
 * count requests. The last test runs the real application shell in place of the bare page host and
 * must hand the shared router back at its end.
 */
#include "app/core/widgets/page_kit.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/main/talvor_app.h"
#include "teacher_home_rows.h"
#include "tests/support/dialog_shot.h"

#include <QAbstractButton>

using teacherhome_test::allowedRows;
using teacherhome_test::child;
using teacherhome_test::courseCard;
using teacherhome_test::fresh;
using teacherhome_test::Json;
using teacherhome_test::labelText;
using teacherhome_test::openDialog;
using teacherhome_test::openHome;
using teacherhome_test::PageHost;
using teacherhome_test::prepare;
using teacherhome_test::settled;
using teacherhome_test::shot;
using teacherhome_test::signIn;

namespace {

// A tap on the control the row names: "name" on the page, or "courseId/name" inside a course's card
// ("courseId/" for the card itself).
bool activate(TeacherDashboardPage* page, const QString& target) {
  // The slash decides where the control is looked up. For c1/courseChatButton the parts are c1 and
  // courseChatButton; for c1/ the second part is empty and the card itself is tapped;
  // supportButton has no slash and is looked up on the page.
  if (target.contains(QLatin1Char('/'))) {
    QWidget* card = courseCard(page, target.section(QLatin1Char('/'), 0, 0));
    const QString name = target.section(QLatin1Char('/'), 1);
    return testing::tap(name.isEmpty() ? card : child(card, name));
  }
  return testing::tap(child(page, target));
}

// The page on top and the page inside it when it is a gate.
QWidget* shownPage(PageHost& host) {
  // If the gate never lets the teacher in, the wait times out and the gate itself is returned, so
  // the caller's comparison of names fails showing the gate's name instead of reading a null page.
  QWidget* top = host.page();
  // A gate builds its page once its first check has let the teacher in.
  if (auto* gate = dynamic_cast<TeacherSubscriptionGate*>(top))
    return QTest::qWaitFor([gate] { return gate->child() != nullptr; }) ? gate->child() : gate;
  return top;
}

}  // namespace

// Every way out of the teacher home, the chat control and the sign-out.
class TstTeacherHomeActions : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // Signs in, seeds the permissions unless told otherwise, and opens the home. The request log is
  // cleared in between, so it starts with the home's own first load and leaves out the traffic of
  // signing in.
  TeacherDashboardPage* open(bool allowed = true) {
    signIn(*host);
    if (allowed) host->addRows(allowedRows());
    host->backend.clearRequests();
    return openHome(*host);
  }
  // The home's own course reads (the pages it opens read courses of their own).
  int courseReads() const {
    int n = 0;
    // The selected columns tell the reads apart: one that asks for subject counts as the home's.
    // Another page may select that column too, which is why navigation() also waits for the
    // traffic to settle before it takes its count.
    for (const lb::Request& r : host->backend.requestsTo("/rest/v1/courses", "GET"))
      n += r.queryValue("select").contains("subject") ? 1 : 0;
    return n;
  }

 private slots:
  void initTestCase() {
    host = std::make_unique<PageHost>();
    prepare(*host);
  }
  void cleanupTestCase() { host.reset(); }
  void init() { fresh(*host); }

  // A row gives the control, the object name of the page it opens, the arguments that page gets,
  // whether a subscription gate stands around it, and what the home reads again on return. Object
  // names are compared exactly, including upper and lower case.
  void navigation_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("gated");
    QTest::addColumn<QString>("onReturn");  // reload, notifications, support or nothing
    const QStringList none;
    QTest::addRow("homework action") << "homeworkAction"
                                     << "TeacherHomeworkOverviewPage" << none << false << "nothing";
    // The argument lists hold the values as text, so a flag appears as true or false and an absent
    // value as null.
    QTest::addRow("send notifications") << "sendNotificationsAction"
                                        << "SendNotificationsPage" << QStringList{"false"} << false << "nothing";
    QTest::addRow("notifications") << "notificationsAction"
                                   << "TeacherNotificationsPage" << none << false << "notifications";
    QTest::addRow("presence") << "presenceAction"
                              << "TeacherStudentPresencePage" << none << false << "nothing";
    QTest::addRow("attendance") << "attendanceAction"
                                << "AttendanceManagementPage" << none << false << "nothing";
    QTest::addRow("support") << "supportButton"
                             << "TeacherSupportPage" << none << false << "support";
    QTest::addRow("homework tile") << "homeworkTile"
                                   << "TeacherHomeworkOverviewPage" << none << false << "nothing";
    QTest::addRow("notifications tile") << "notificationsTile"
                                        << "TeacherNotificationsPage" << none << false << "notifications";
    QTest::addRow("attendance tile") << "attendanceTile"
                                     << "AttendanceManagementPage" << none << false << "nothing";
    QTest::addRow("notes tile") << "notesTile"
                                << "UserNotesStickersPage" << none << false << "nothing";
    QTest::addRow("students") << "manageStudentsButton"
                              << "TeacherStudentsPage" << none << true << "reload";
    // Opened for all courses, the requests page gets neither id nor title, hence two nulls; the
    // button in a course's card opens the same page with both.
    QTest::addRow("all requests") << "enrollmentRequestsButton"
                                  << "TeacherEnrollmentRequestsPage" << QStringList{"null", "null"} << false
                                  << "reload";
    QTest::addRow("sections card") << "sectionsActionCard"
                                   << "TeacherSectionsPage" << none << false << "reload";
    QTest::addRow("finance card") << "financeActionCard"
                                  << "TeacherFinancialPage" << none << false << "nothing";
    QTest::addRow("videos card") << "videosActionCard"
                                 << "teacherVideoPreviewPage" << none << true << "nothing";
    QTest::addRow("reports card") << "reportsActionCard"
                                  << "TeacherReportsPage" << none << true << "nothing";
    QTest::addRow("course card") << "c1/"
                                 << "TeacherCoursePage" << QStringList{"c1", "Algebra"} << false << "reload";
    // For the untitled c2 the fallback title depends on the way out: the course page gets one
    // placeholder here, while the question bank in the next row gets the longer text that the card
    // itself shows.
    QTest::addRow("untitled course card") << "c2/"
                                          << "TeacherCoursePage" << QStringList{"c2", "المقرر"} << false << "reload";
    QTest::addRow("question bank") << "c2/questionBankButton"
                                   << "QuestionBankPage" << QStringList{"c2", "مقرر بدون عنوان"} << false << "nothing";
    QTest::addRow("course students") << "c1/courseStudentsButton"
                                     << "TeacherCourseStudentsPage" << QStringList{"c1", "Algebra"} << false
                                     << "reload";
    QTest::addRow("course requests") << "c1/courseRequestsButton"
                                     << "TeacherEnrollmentRequestsPage" << QStringList{"c1", "Algebra"} << false
                                     << "reload";
    QTest::addRow("course chat") << "c1/courseChatButton"
                                 << "StudentCourseChatPage" << QStringList{"c1", "Algebra"} << false << "nothing";
    // The third value is the student mode flag: the teacher enters the same page as a student
    // would, but with the flag off.
    QTest::addRow("private messages") << "c3/privateMessagingButton"
                                      << "CoursePrivateMessagingPage" << QStringList{"c3", "Physics", "false"} << false
                                      << "nothing";
  }
  void navigation() {
    QFETCH(QString, target);
    QFETCH(QString, page);
    QFETCH(QStringList, arguments);
    QFETCH(bool, gated);
    QFETCH(QString, onReturn);
    // The permissions are needed for the whole table, because the notes tile and the chat and
    // messaging buttons are not available without them.
    TeacherDashboardPage* home = open();
    QVERIFY(home);
    QVERIFY2(activate(home, target), qPrintable(target));
    // Depth 2 means the home with one page on top. The router may still be busy at that point, so
    // its end is awaited before the page is examined.
    QTRY_COMPARE(host->navigator.depth(), 2);
    QTRY_VERIFY(!appRouter().isNavigating());
    QWidget* shown = shownPage(*host);
    QCOMPARE(shown->objectName(), page);
    // The gate is looked for on the navigator's own top page, since shownPage has already stepped
    // inside it.
    QCOMPARE(host->page()->objectName() == QLatin1String("TeacherSubscriptionGate"), gated);
    // The casts pick out the pages whose getters give back what they were opened with; for other
    // page types neither comparison runs.
    if (auto* messaging = qobject_cast<CoursePrivateMessagingPage*>(shown))
      QCOMPARE((QStringList{messaging->givenCourseId().value_or("null"), messaging->givenCourseTitle().value_or("null"),
                            messaging->isStudentMode() ? "true" : "false"}),
               arguments);
    if (auto* course = qobject_cast<TeacherCoursePage*>(shown))
      QCOMPARE((QStringList{course->courseId(), course->courseTitle()}), arguments);

    // The opened page's own first reads (the homework overview reads the same courses) must not
    // count as the home's: let its traffic settle first.
    for (int quiet = 0, seen = -1, rounds = 0; quiet < 3 && rounds < 100; ++rounds) {
      // A round is quiet when the total has not moved since the last one, and three in a row end
      // the loop: totals of 5, 7, 7, 7, 7 give 0, 0, 1, 2, 3. Starting from -1 keeps the first
      // round from counting as quiet. After 100 rounds of 20 ms, about two seconds, the test goes
      // on regardless.
      const int now = int(host->backend.requests().size());
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
      QTest::qWait(20);
    }
    // All three counts are taken while the opened page is still on top, so what is added later
    // belongs to the return.
    const int reads = courseReads();
    const int notificationReads = testing::requestCount(host->backend, "/rest/v1/notifications");
    const int supportReads = testing::requestCount(host->backend, "/rest/v1/support_messages");
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::BackButton));
    QTRY_COMPARE(host->navigator.depth(), 1);
    // Comparing the pointers shows that the same home is back, not a new one, whose first load
    // would look like a reload.
    QCOMPARE(host->page(), home);
    // A return that reloads must add exactly one read of the courses. The notification and support
    // pages refresh just their own count, one read each, without loading the whole dashboard
    // again.
    if (onReturn == QLatin1String("reload")) QTRY_COMPARE(courseReads(), reads + 1);
    if (onReturn == QLatin1String("notifications"))
      QTRY_COMPARE(testing::requestCount(host->backend, "/rest/v1/notifications"), notificationReads + 1);
    if (onReturn == QLatin1String("support"))
      QTRY_COMPARE(testing::requestCount(host->backend, "/rest/v1/support_messages"), supportReads + 1);
    // A reload that should not happen would start a little later, so it gets 50 ms before the
    // unchanged count is checked.
    QTest::qWait(50);
    if (onReturn != QLatin1String("reload")) QCOMPARE(courseReads(), reads);
  }

  // Each entry of the sheet closes it before its page opens, so going back lands on the home.
  void moreFunctions_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    QTest::addRow("students") << "studentsEntry"
                              << "TeacherStudentsPage";
    QTest::addRow("requests") << "enrollmentRequestsEntry"
                              << "TeacherEnrollmentRequestsPage";
    QTest::addRow("withdrawals") << "withdrawalRequestsEntry"
                                 << "TeacherWithdrawalRequestsPage";
    QTest::addRow("posts review") << "postsReviewEntry"
                                  << "TeacherCoursePostsReviewPage";
    QTest::addRow("sections") << "sectionsEntry"
                              << "TeacherSectionsPage";
    QTest::addRow("finance") << "financeEntry"
                             << "TeacherFinancialPage";
    QTest::addRow("videos") << "videosEntry"
                            << "teacherVideoPreviewPage";
    QTest::addRow("reports") << "reportsEntry"
                             << "TeacherReportsPage";
    QTest::addRow("send notification") << "sendNotificationEntry"
                                       << "SendNotificationsPage";
  }
  // Taps one entry of the sheet and follows it to its page and back. The page is compared inside
  // its gate if it has one, so the table needs no column for that.
  void moreFunctions() {
    QFETCH(QString, entry);
    QFETCH(QString, page);
    TeacherDashboardPage* home = open();
    QVERIFY(home);
    QVERIFY(activate(home, "moreFunctionsTile"));
    QDialog* sheet = nullptr;
    QTRY_VERIFY((sheet = openDialog("moreFunctionsSheet")));
    QCOMPARE(labelText(sheet, "moreFunctionsTitle"), QString("مختلف الوظائف"));
    // The sheet repeats the pending requests figure, 1 with the base rows, next to the entry that
    // leads to them.
    QCOMPARE(labelText(sheet, "enrollmentRequestsEntryBadge"), QString("1"));
    // The sheet looks the same for each entry, so one row is enough for the picture.
    if (entry == QLatin1String("studentsEntry"))
      QVERIFY(shot(host->navigator.window(), QStringLiteral("teacher_home_more_functions"), sheet));
    QVERIFY(testing::tap(child(sheet, entry)));
    // The sheet has to be gone before the depth is checked; the page is expected directly above
    // the home, with no dialog left between them.
    QTRY_VERIFY(!openDialog("moreFunctionsSheet"));
    QTRY_COMPARE(host->navigator.depth(), 2);
    QTRY_VERIFY(!appRouter().isNavigating());
    QCOMPARE(shownPage(*host)->objectName(), page);
    // Escape is used here, whereas navigation() goes back with the button, so both ways of leaving
    // a page are covered.
    QVERIFY(testing::leavePage(host->navigator, testing::Leave::Escape));
    QTRY_COMPARE(host->navigator.depth(), 1);
    QCOMPARE(host->page(), home);
  }

  void chatToggle_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("rowMissing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");  // the PATCH body, empty when nothing is sent
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("status");  // afterwards
    // Opening sends two fields, because a chat that is enabled but closed for posting would not
    // let the students take part. c1 starts with both set to false.
    QTest::addRow("open a locked chat") << "c1" << true << false << "فتح دردشة المقرر؟"
                                        << "سيتم فتح دردشة «Algebra» والسماح للطلاب بالمشاركة وفق صلاحياتهم."
                                        << R"({"is_enabled":true,"posting_enabled":true})"
                                        << "تم فتح دردشة «Algebra» بنجاح."
                                        << "مفتوحة — يمكن للطلاب المشاركة";
    // Locking sends is_enabled alone, so the stored posting setting is left as it was. c3 starts
    // with posting_enabled false and still reads as open: the status text follows is_enabled.
    QTest::addRow("lock an open chat") << "c3" << true << false << "قفل دردشة المقرر؟"
                                       << "سيتم قفل دردشة «Physics» أمام الطلاب. ستبقى الرسائل السابقة محفوظة."
                                       << R"({"is_enabled":false})"
                                       << "تم قفل دردشة «Physics». الرسائل السابقة محفوظة."
                                       << "مقفلة أمام الطلاب";
    // Cancelling must leave no trace: an empty body column means no PATCH, the empty message
    // column means nothing on screen, and the status stays locked.
    QTest::addRow("cancelled") << "c1" << false << false << "فتح دردشة المقرر؟"
                               << "سيتم فتح دردشة «Algebra» والسماح للطلاب بالمشاركة وفق صلاحياتهم."
                               << ""
                               << ""
                               << "مقفلة أمام الطلاب";
    // The request goes out as in the locking row but matches no row. The home must take that for a
    // failure: it shows the error text and keeps the old status instead of assuming the lock
    // worked.
    QTest::addRow("no row changed") << "c3" << true << true << "قفل دردشة المقرر؟"
                                    << "سيتم قفل دردشة «Physics» أمام الطلاب. ستبقى الرسائل السابقة محفوظة."
                                    << R"({"is_enabled":false})"
                                    << "تعذر قفل الدردشة. تحقق من صلاحيات المعلم وإعدادات الصلاحيات."
                                    << "مفتوحة — يمكن للطلاب المشاركة";
  }
  void chatToggle() {
    QFETCH(QString, course);
    QFETCH(bool, confirm);
    QFETCH(bool, rowMissing);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QFETCH(QString, snack);
    QFETCH(QString, status);
    signIn(*host);
    host->addRows(allowedRows());
    // The two rows give c1 a locked and c3 an open chat to start from. They go in before the home
    // opens, so its first load reads them.
    host->addRows(R"({"course_chat_settings": [
      {"course_id": "c1", "is_enabled": false, "posting_enabled": false},
      {"course_id": "c3", "is_enabled": true, "posting_enabled": false}]})");
    TeacherDashboardPage* home = openHome(*host);
    QVERIFY(home);
    // c2 has no settings row.
    QCOMPARE(labelText(courseCard(home, "c2"), "courseChatStatus"), QString("إعدادات الدردشة غير متاحة"));
    // With an unknown state there is nothing to toggle, so the same button offers a retry;
    // chatRetry() follows that path.
    QCOMPARE(child<QPushButton>(courseCard(home, "c2"), "courseChatButtonAction")->text(), QString("إعادة المحاولة"));
    // The row is taken away only after the home has read it. The card therefore still shows an
    // open chat and offers to lock it, while the PATCH will find nothing to change.
    if (rowMissing)
      host->backend.db().remove(QStringLiteral("course_chat_settings"),
                                [](const Json& row) { return tx::textOf(row, "course_id") == "c3"; });
    host->backend.clearRequests();
    QVERIFY(testing::tap(child<QPushButton>(courseCard(home, course), "courseChatButtonAction")));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog("chatToggleDialog")));
    QCOMPARE(labelText(dialog, "chatToggleTitle"), title);
    QCOMPARE(labelText(dialog, "chatToggleText"), text);
    // The button's text is built around the first word of the title, up to the first space, so the
    // same check serves opening and locking without another column.
    QCOMPARE(child<QPushButton>(dialog, "chatToggleConfirm")->text(),
             QStringLiteral("تأكيد ") + title.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" الدردشة"));
    QCOMPARE(child<QPushButton>(dialog, "chatToggleCancel")->text(), QString("إلغاء"));
    if (QTest::currentDataTag() == QLatin1String("open a locked chat"))
      QVERIFY(testing::saveDialogScreenshot(home, dialog, QStringLiteral("teacher_home_chat_toggle")));
    QVERIFY(testing::tap(child(dialog, confirm ? "chatToggleConfirm" : "chatToggleCancel")));
    QTRY_VERIFY(!openDialog("chatToggleDialog"));
    const auto patches = host->backend.requestsTo("/rest/v1/course_chat_settings", "PATCH");
    if (sent.isEmpty()) {
      QTest::qWait(50);
      QCOMPARE(patches.size(), 0);
      QVERIFY(testing::snackTexts().isEmpty());
    } else {
      // The list is fetched anew on each try, because the request may leave only after the dialog
      // has closed and the list taken above would not grow.
      QTRY_COMPARE(host->backend.requestsTo("/rest/v1/course_chat_settings", "PATCH").size(), 1);
      const lb::Request r = host->backend.requestsTo("/rest/v1/course_chat_settings", "PATCH").first();
      // The bodies are compared as parsed JSON, so neither the order of the keys nor spacing
      // matters, but a field too many or too few fails. The received body is printed on failure.
      QVERIFY2(r.json() == Json::parse(sent.toStdString()), r.body.constData());
      // The filter keeps the change to the one course: for c1 it reads eq.c1.
      QCOMPARE(r.queryValue("course_id"), "eq." + course);
      QTRY_VERIFY(testing::snackTexts().contains(snack));
    }
    // The status is polled since the card is updated after the reply. When it is right, the busy
    // marker must be gone as well, in the failing and cancelled rows too.
    QTRY_COMPARE(labelText(courseCard(home, course), "courseChatStatus"), status);
    QVERIFY(!child(courseCard(home, course), "courseChatBusy"));
  }

  // The retry of an unknown chat state reads the states of all courses again.
  void chatRetry() {
    TeacherDashboardPage* home = open();
    QVERIFY(home);
    // The settings row is added behind the open page's back, so the card of c2 still shows the
    // unknown state and the tap on retry has to fetch the new one.
    host->addRows(R"({"course_chat_settings": [{"course_id": "c2", "is_enabled": true}]})");
    host->backend.clearRequests();
    QVERIFY(testing::tap(child<QPushButton>(courseCard(home, "c2"), "courseChatButtonAction")));
    QTRY_COMPARE(labelText(courseCard(home, "c2"), "courseChatStatus"), QString("مفتوحة — يمكن للطلاب المشاركة"));
    const auto reads = host->backend.requestsTo("/rest/v1/course_chat_settings", "GET");
    // One request covers the three courses with an in filter; a read per course would show up here
    // as a larger count.
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().queryValue("course_id"), QString("in.(c1,c2,c3)"));
  }

  void kyrManagement_data() {
    QTest::addColumn<bool>("opens");
    QTest::addRow("opened") << true;
    QTest::addRow("refused") << false;
  }
  // The management page opens outside the application, so a launcher that records addresses stands
  // in for the system and its answer decides whether the opening succeeds.
  void kyrManagement() {
    QFETCH(bool, opens);
    TeacherDashboardPage* home = open();
    QVERIFY(home);
    // The answer is set before the tap, because the launcher is asked as a result of it.
    host->launcher->answer = opens;
    QVERIFY(activate(home, "kyrTile"));
    QTRY_COMPARE(host->launcher->launched.size(), 1);
    QCOMPARE(host->launcher->launched.first().path(), QString("/teacher/kyr"));
    QCOMPARE(host->launcher->launched.first().scheme(), QString("https"));
    const QString refused = QStringLiteral("تعذر فتح إدارة الفيديوهات المحمية.");
    if (opens) {
      // The message for a refusal could come late, so its absence is checked after a short wait;
      // in the other branch its arrival is polled.
      QTest::qWait(50);
      QVERIFY(!testing::snackTexts().contains(refused));
    } else {
      QTRY_VERIFY(testing::snackTexts().contains(refused));
    }
    // No page was pushed in either case: the teacher is still on the home.
    QCOMPARE(host->navigator.depth(), 1);
  }

  // Signing out needs the full application, since leaving for the login page is the router's work
  // and not the home's. The application uses the same services as the host, so the session and the
  // request log can still be read through it.
  void signOut() {
    signIn(*host);
    TalvorApp app(host->services);
    app.resize(1280, 800);
    app.show();
    // The spy is created before the navigation starts, or a quick finish could be missed.
    QSignalSpy navigated(&appRouter(), &tx::Router::navigationFinished);
    appRouter().go(QStringLiteral("/teacher"));
    // Both conditions are needed: the router may not be busy yet right after go(), and a finished
    // signal alone does not rule out a navigation that followed it.
    QTRY_VERIFY(navigated.count() > 0 && !appRouter().isNavigating());
    // The route's gate around the home, which has a gate of its own.
    QWidget* top = app.navigator()->currentPage();
    QCOMPARE(top->objectName(), QString("TeacherSubscriptionGate"));
    // The outer gate builds the home once its check has passed, so the home is searched for until
    // it exists, and then given time to settle before its contents are examined.
    QTRY_VERIFY(top->findChild<TeacherDashboardPage*>());
    auto* home = top->findChild<TeacherDashboardPage*>();
    QVERIFY(home && settled(home));
    QVERIFY(home->findChild<TeacherSubscriptionGate*>());
    // The first page: nothing to go back to.
    auto* back = home->findChild<QWidget*>("backButton");
    // The button may be missing or merely hidden; both are fine for a page with nothing beneath
    // it.
    QVERIFY(!back || !back->isVisible());
    home->findChild<QToolButton*>("signOutButton")->click();
    QTRY_COMPARE(app.navigator()->currentPage()->objectName(), QString("LoginPage"));
    // Signing out has to act on both sides: the client drops its session, and the server is told
    // once through the logout request.
    QVERIFY(!host->client->auth().currentSession());
    QCOMPARE(host->backend.requestsTo(QStringLiteral("/auth/v1/logout"), QStringLiteral("POST")).size(), 1);
    // The router is shared by the whole process and has been working with the application's
    // navigator. That application is a local object and ends with this test, so the router is
    // pointed back at the host's navigator, which lives on.
    appRouter().setNavigator(&host->navigator);
  }
};

// The macro supplies main() and runs the private slots; a slot whose name ends in _data fills the
// table for the test of the same name.
QTEST_MAIN(TstTeacherHomeActions)
#include "tst_teacher_home_actions.moc"
