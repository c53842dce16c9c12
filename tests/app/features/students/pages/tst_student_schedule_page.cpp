/*
 * Checks which appointments a student's schedule shows, in what order and wording, and how the
 * page behaves over reloads. Courses reach the page through active enrollments, their sections
 * through section assignments that have not ended, and the appointments through those sections,
 * filtered by the date of a clock the test sets. A test seeds its rows, opens the page, which
 * waits for the load, and then unfolds course cards to read their entries. The later tests reload
 * in place and compare widget pointers and the scroll position to show that cards survive.
 */
#include "app/core/network/network_status_service.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "tests/support/load_waits.h"
#include "tests/support/page_host.h"

#include <QAction>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

using namespace testing;
using tx::Json;
using tx::JsonList;

namespace {

// Today is Wednesday 2026-01-07. Course A has two assigned sections; course B's assignment ended.
const char* kStudentSchedulePageRows = R"json({
  "courses": [
    {"id": "cA", "title": "Algebra", "grade": "10", "description": null},
    {"id": "cB", "title": null, "grade": null, "description": null},
    {"id": "cC", "title": "Chemistry", "grade": "12", "description": null}],
  "enrollments": [
    {"id": "eA", "course_id": "cA", "student_id": "u-me", "status": "active"},
    {"id": "eB", "course_id": "cB", "student_id": "u-me", "status": "active"},
    {"id": "eC", "course_id": "cC", "student_id": "u-me", "status": "cancelled"}],
  "course_sections": [
    {"id": "sA1", "course_id": "cA", "name": "Morning", "is_active": true},
    {"id": "sA2", "course_id": "cA", "name": "Evening", "is_active": true},
    {"id": "sB1", "course_id": "cB", "name": "Only", "is_active": true}],
  "section_enrollments": [
    {"enrollment_id": "eA", "section_id": "sA1", "ended_at": null},
    {"enrollment_id": "eA", "section_id": "sA2", "ended_at": null},
    {"enrollment_id": "eB", "section_id": "sB1", "ended_at": "2026-01-01T00:00:00Z"}],
  "section_schedule": [
    {"id": "r1", "section_id": "sA1", "weekday": 1, "starts_at": "09:30:00", "ends_at": "10:30:00",
     "effective_from": "2026-01-20", "effective_until": null, "location": null, "notes": null, "is_active": true},
    {"id": "r2", "section_id": "sA1", "weekday": 3, "starts_at": "9:00", "ends_at": "9:45",
     "effective_from": "2026-01-07", "effective_until": null, "location": "", "notes": "  ", "is_active": true},
    {"id": "r3", "section_id": "sA2", "weekday": 0, "starts_at": "09:00:00", "ends_at": "10:00:00",
     "effective_from": null, "effective_until": "2026-03-01", "location": " Room 5 ", "notes": "bring book", "is_active": true},
    {"id": "r4", "section_id": "sA2", "weekday": 3, "starts_at": "08:00:00", "ends_at": "09:00:00",
     "effective_from": null, "effective_until": "2026-01-06", "location": null, "notes": null, "is_active": true},
    {"id": "r5", "section_id": "sA1", "weekday": 7, "starts_at": "08:00:00", "ends_at": "09:00:00",
     "effective_from": null, "effective_until": null, "location": null, "notes": null, "is_active": true},
    {"id": "r6", "section_id": "sA1", "weekday": -1, "starts_at": "08:00:00", "ends_at": "09:00:00",
     "effective_from": null, "effective_until": null, "location": null, "notes": null, "is_active": true},
    {"id": "r7", "section_id": "sA2", "weekday": null, "starts_at": "11:00:00", "ends_at": "12:00:00",
     "effective_from": null, "effective_until": null, "location": null, "notes": null, "is_active": true},
    {"id": "r8", "section_id": "sA1", "weekday": 6, "starts_at": "12:00:00", "ends_at": "13:00:00",
     "effective_from": null, "effective_until": null, "location": null, "notes": null, "is_active": false}]
})json";

// Many courses, each with one section and two appointments: a list taller than the window.
Json manyCourses(int count) {
  // The arrays come into being with the first push_back on a missing key, so a count of zero gives
  // an empty object.
  Json rows = Json::object();
  for (int i = 0; i < count; ++i) {
    // The index ties the rows together: for 3 they are course c3, enrollment e3, section s3 and
    // appointments r3_0 and r3_2. scrollAndOpenCardsSurvive relies on this to get from a course id
    // to its section.
    const std::string n = std::to_string(i);
    rows["courses"].push_back({{"id", "c" + n}, {"title", "Course " + n}, {"grade", "9"}});
    rows["enrollments"].push_back(
        {{"id", "e" + n}, {"course_id", "c" + n}, {"student_id", "u-me"}, {"status", "active"}});
    rows["course_sections"].push_back(
        {{"id", "s" + n}, {"course_id", "c" + n}, {"name", "S" + n}, {"is_active", true}});
    // A null ended_at keeps the assignment in force; with a time in it the course would show no
    // appointments.
    rows["section_enrollments"].push_back({{"enrollment_id", "e" + n}, {"section_id", "s" + n}, {"ended_at", nullptr}});
    // Days 0 and 2 are Sunday and Tuesday, so a course starts out with two appointments.
    for (int day : {0, 2})
      rows["section_schedule"].push_back({{"id", "r" + n + "_" + std::to_string(day)},
                                          {"section_id", "s" + n},
                                          {"weekday", day},
                                          {"starts_at", "10:00:00"},
                                          {"ends_at", "11:00:00"},
                                          {"is_active", true}});
  }
  return rows;
}

}  // namespace

class TstStudentSchedulePage : public QObject {
  Q_OBJECT
  // The page judges the appointments by the clock of the services it is handed.
  tx::ManualClock clock{QDateTime(QDate(2026, 1, 7), QTime(12, 0), Qt::UTC)};
  std::unique_ptr<PageHost> host;
  // Built on the host's client and on the clock above, and handed to the pages by reference, so it
  // must live as long as a page does.
  std::unique_ptr<AppServices> services;

  // Failures are reported with qFail because QVERIFY contains a plain return, which does not
  // compile in a function that returns a value. The code goes on after a qFail, so the page is
  // returned in any case.
  StudentSchedulePage* open(bool pushed = false) {
    auto* page = new StudentSchedulePage(*services);
    if (!host->showPage(page, pushed)) QTest::qFail("the page did not come on top", __FILE__, __LINE__);
    if (!waitLoaded(host->page())) QTest::qFail("the page did not load", __FILE__, __LINE__);
    return page;
  }
  // Null when the course has no card, which the tests use to prove that a course is absent.
  QWidget* course(const QString& id) const { return host->find(QStringLiteral("scheduleCourse_") + id); }
  // A tap on the header toggles the card, so calling this twice folds it again. The card must
  // exist, as it is used without a check.
  void expand(const QString& id) {
    QVERIFY(tap(course(id)->findChild<QWidget*>(QStringLiteral("scheduleCourseHeader"))));
  }
  // Asked relative to the card and false for a missing one. With several children of the same name
  // it speaks for the first one found.
  static bool shown(QWidget* card, const QString& name) {
    QWidget* w = card ? card->findChild<QWidget*>(name) : nullptr;
    return w && w->isVisibleTo(card);
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  // The services need the host's client and launcher, so the host is made first. No rows are added
  // here: each test brings its own, and one depends on there being none at the start.
  void init() {
    host = std::make_unique<PageHost>();
    services = std::make_unique<AppServices>(*host->client, NetworkStatusService::instance(), host->launcher, &clock);
    host->signInAs(Role::Student);
  }
  void cleanup() {
    // The host goes first, because the pages shown in it were built on the services.
    host.reset();
    services.reset();
  }

  void appointmentsInForceSortedAndNamed() {
    host->addRows(kStudentSchedulePageRows);
    // Pushed over another page, because the test ends by leaving with the back button.
    open(true);
    QVERIFY(host->find(QStringLiteral("scheduleIntro")));
    // The enrollment in cC is cancelled, so the course gets no card.
    QVERIFY(!course(QStringLiteral("cC")));
    // Of the seven rows of cA marked active, three count on 2026-01-07. r1 starts on the 20th, r4
    // ended on the 6th, and r5 and r6 have weekdays outside 0 to 6. That leaves r2, which starts
    // this very day, r3 and r7.
    QCOMPARE(textIn(course(QStringLiteral("cA")), QStringLiteral("scheduleCourseLine")),
             QStringLiteral("الصف: 10 • 3 موعد"));
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("scheduleCourseTitle")), QStringLiteral("مقرر"));
    // cB stays listed although its only section assignment has ended: the course is kept and
    // counts 0 appointments. Its missing grade is named as not set.
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("scheduleCourseLine")),
             QStringLiteral("الصف: غير محدد • 0 موعد"));
    QVERIFY(!shown(course(QStringLiteral("cA")), QStringLiteral("appointment")));  // collapsed at first

    expand(QStringLiteral("cA"));
    QVERIFY(shown(course(QStringLiteral("cA")), QStringLiteral("appointment")));
    QStringList times, details;
    for (QWidget* a : course(QStringLiteral("cA"))->findChildren<QWidget*>(QStringLiteral("appointment"))) {
      times << textIn(a, QStringLiteral("appointmentTime"));
      details << textIn(a, QStringLiteral("appointmentDetails"));
    }
    // Sorted by weekday and then by start. r7 has no weekday and is placed on Sunday, at 11:00
    // after r3 at 09:00. Seconds are cut off, while "9:00" stays without a leading zero.
    QCOMPARE(times, QStringList({QStringLiteral("الأحد • 09:00 - 10:00"), QStringLiteral("الأحد • 11:00 - 12:00"),
                                 QStringLiteral("الأربعاء • 9:00 - 9:45")}));
    // Only parts with content are joined. r3 has its place trimmed and shows its end date and
    // note; r7 has nothing but the section; r2 shows its start date and drops the empty place and
    // the blank note.
    QCOMPARE(details,
             QStringList({QStringLiteral("الشعبة: Evening • المكان: Room 5 • ينتهي: 2026-03-01 • bring book"),
                          QStringLiteral("الشعبة: Evening"), QStringLiteral("الشعبة: Morning • يبدأ: 2026-01-07")}));

    expand(QStringLiteral("cB"));
    // An open card without appointments says so instead of staying empty.
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("noAppointmentsText")),
             QStringLiteral("لا توجد مواعيد نشطة مسندة إليك في هذا المقرر."));
    QCoreApplication::processEvents();
    saveScreenshot(host->page(), QStringLiteral("student_schedule_page"));
    // A second tap folds the card again.
    expand(QStringLiteral("cA"));
    QVERIFY(!shown(course(QStringLiteral("cA")), QStringLiteral("appointment")));

    const auto reads = host->backend.requestsTo(QStringLiteral("/rest/v1/section_schedule"));
    // A single read covers the appointments of both courses, not one read per course or section.
    QCOMPARE(reads.size(), 1);
    // The rows are asked for in descending order, while the card lists them ascending: the order
    // on screen is the page's own work and does not rest on the query.
    QCOMPARE(reads[0].queryValue(QStringLiteral("order")),
             QStringLiteral("weekday.desc.nullslast,starts_at.desc.nullslast"));
    // Rows switched off, such as r8, are already left out by the query.
    QCOMPARE(reads[0].queryValue(QStringLiteral("is_active")), QStringLiteral("eq.true"));
    QVERIFY(host->leaveByBackButton());
  }

  void rowStartingNextWeekAppearsInItsWeek() {
    // On Monday 2026-01-19 the row that starts on the 20th is still hidden; a day later it is shown.
    const HeldRows<ScheduleSectionRow> sections(
        tx::objectsOf(tx::parseJson(R"([{"id":"s","course_id":"c","name":"N"}])")));
    // The row has neither an end date nor an is_active field, so effective_from alone decides in
    // the two calls below.
    const HeldRows<ScheduleAppointmentRow> rows(tx::objectsOf(tx::parseJson(
        R"([{"id":"r","section_id":"s","weekday":1,"starts_at":"09:30:00","effective_from":"2026-01-20"}])")));
    // The function is given the date directly, so no page or clock is needed. The 12th lies eight
    // days before the start and gives no row; the 21st, a day after it, gives one.
    QCOMPARE(StudentSchedulePage::appointmentsFor("c", sections, rows, QDate(2026, 1, 12)).size(), 0);
    QCOMPARE(StudentSchedulePage::appointmentsFor("c", sections, rows, QDate(2026, 1, 21)).size(), 1);
  }

  void dayNames() {
    // The stored weekday counts from 0 for Sunday to 6 for Saturday.
    const QStringList expected = {"الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"};
    for (int i = 0; i < 7; ++i) QCOMPARE(StudentSchedulePage::dayName(i), expected[i]);
  }

  void noEnrollmentsAndSignedOut() {
    open();
    QVERIFY(host->find<QWidget>(QStringLiteral("noCoursesText"))->isVisible());
    QCOMPARE(textIn(host->page(), QStringLiteral("noCoursesText")), QStringLiteral("لا توجد مقررات مسجل بها حاليًا."));
    // The list and the empty text both exist on the page and take turns being visible, so each is
    // checked for its state and not for its presence.
    QVERIFY(!host->find<QWidget>(QStringLiteral("scheduleList"))->isVisible());
    // Without an enrollment there is nothing to look up, so the load ends before the sections are
    // read.
    QCOMPARE(requestCount(host->backend, QStringLiteral("/rest/v1/course_sections")), 0);

    await(host->client->auth().signOut());
    // Cleared after the sign-out has finished, so that the check for no requests below covers only
    // the refresh.
    host->backend.clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QTRY_VERIFY(host->find(QStringLiteral("errorView")));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل الجدول الدراسي"));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")),
             QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى."));
    // The load fails on the missing sign-in before it sends any read to the backend.
    QVERIFY(host->backend.requestsTo(QStringLiteral("/rest/v1")).isEmpty());

    // Signed in again with a course, the retry button brings the list.
    host->signInAs(Role::Student);
    // The student had no enrollment until now; the added rows give one course, c0, for the retry
    // to find.
    host->addRows(manyCourses(1));
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    QVERIFY(waitLoaded(host->page()));
    QVERIFY(course(QStringLiteral("c0")) && course(QStringLiteral("c0"))->isVisible());
    QVERIFY(!host->find<QWidget>(QStringLiteral("noCoursesText"))->isVisible());

    // The enrollment ends: the next load drops the course's card.
    host->backend.db().update(
        QStringLiteral("enrollments"), [](const Json&) { return true; }, Json{{"status", "cancelled"}});
    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QVERIFY(waitLoaded(host->page()));
    // The card itself is gone, not just hidden, and the empty text takes the place of the list
    // again.
    QVERIFY(!course(QStringLiteral("c0")));
    QVERIFY(host->find<QWidget>(QStringLiteral("noCoursesText"))->isVisible());
  }

  // A reload refills an open course in place: the entry of an appointment that stays is the same
  // widget with its new text, the one that went is gone and the new one comes in its order.
  void reloadKeepsAppointmentEntries() {
    host->addRows(kStudentSchedulePageRows);
    open();
    expand(QStringLiteral("cA"));
    // In order these are r3 and r7 on Sunday and r2 on Wednesday.
    const auto before = course(QStringLiteral("cA"))->findChildren<QWidget*>(QStringLiteral("appointment"));
    QCOMPARE(before.size(), 3);
    // A QPointer turns null when its widget is destroyed, so the removal can be observed without
    // touching a dead pointer.
    QPointer<QWidget> sunday = before[0], wednesday = before[2];
    QCOMPARE(textIn(sunday.data(), QStringLiteral("appointmentDetails")),
             QStringLiteral("الشعبة: Evening • المكان: Room 5 • ينتهي: 2026-03-01 • bring book"));
    // Three changes for one reload: r3 gets another place and must keep its widget, r2 is switched
    // off and must go, and r9 on a Tuesday is new.
    host->backend.db().update(
        QStringLiteral("section_schedule"), [](const Json& r) { return tx::textOf(r, "id") == "r3"; },
        Json{{"location", "Room 7"}});
    host->backend.db().update(
        QStringLiteral("section_schedule"), [](const Json& r) { return tx::textOf(r, "id") == "r2"; },
        Json{{"is_active", false}});
    host->addRows(Json{{"section_schedule",
                        {{{"id", "r9"},
                          {"section_id", "sA1"},
                          {"weekday", 2},
                          {"starts_at", "08:00:00"},
                          {"ends_at", "09:00:00"},
                          {"is_active", true}}}}});
    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QVERIFY(waitLoaded(host->page()));
    const auto after = course(QStringLiteral("cA"))->findChildren<QWidget*>(QStringLiteral("appointment"));
    // Still three, but now r3, r7 and r9.
    QCOMPARE(after.size(), 3);
    QCOMPARE(after[0], sunday.data());
    QCOMPARE(textIn(sunday.data(), QStringLiteral("appointmentDetails")),
             QStringLiteral("الشعبة: Evening • المكان: Room 7 • ينتهي: 2026-03-01 • bring book"));
    // Tuesday comes after the two Sunday entries, so r9 is last.
    QCOMPARE(textIn(after[2], QStringLiteral("appointmentTime")), QStringLiteral("الثلاثاء • 08:00 - 09:00"));
    // Waited for, because the widget may be destroyed only on a later turn of the event loop.
    QTRY_VERIFY(!wednesday);
    QVERIFY(shown(course(QStringLiteral("cA")), QStringLiteral("appointment")));
  }

  // A fold, a reload and a page laid over the schedule and left again all keep the list where the
  // user scrolled it, with the open card still open; a reload changes only what it read anew.
  void scrollAndOpenCardsSurvive() {
    host->addRows(manyCourses(30));
    open();
    QScrollArea* list = host->find<QScrollArea>(QStringLiteral("scheduleList"));
    // More than the 500 scrolled to next, with room to spare, so that the position is not cut off
    // at the end of the range.
    QVERIFY(list->verticalScrollBar()->maximum() > 600);
    list->verticalScrollBar()->setValue(500);
    const int at = scrollOf(host->page(), QStringLiteral("scheduleList"));
    QCOMPARE(at, 500);

    // Fold open a card that is in view.
    QWidget* card = nullptr;
    // Takes the first card whose top lies between 40 and 400 pixels below the upper edge of the
    // view. A card at 620 in the list's content, with the list scrolled to 500, sits at 120 and is
    // taken.
    for (int i = 0; i < 30 && !card; ++i) {
      QWidget* c = course(QStringLiteral("c%1").arg(i));
      const int top = c->mapTo(list->widget(), QPoint()).y() - at;
      if (top > 40 && top < 400) card = c;
    }
    QVERIFY(card);
    // The course id is what follows the prefix in the object name: "scheduleCourse_c7" gives "c7".
    // Without its first letter it then leads to section "s7".
    const QString id = card->objectName().mid(QStringLiteral("scheduleCourse_").size());
    expand(id);
    QVERIFY(shown(card, QStringLiteral("appointment")));
    // Unfolding makes the list longer below the header, and the position must not move with it.
    QCOMPARE(scrollOf(host->page(), QStringLiteral("scheduleList")), at);

    // A new appointment of that course, read by F5: the same card, still open, shows it.
    host->addRows(Json{{"section_schedule",
                        {{{"id", "extra"},
                          {"section_id", "s" + id.mid(1).toStdString()},
                          {"weekday", 4},
                          {"starts_at", "12:00:00"},
                          {"ends_at", "13:00:00"},
                          {"is_active", true}}}}});
    // Triggers the page's reload action directly, so no key press or active window is needed.
    host->page()->findChild<QAction*>(QStringLiteral("pullToRefresh"))->trigger();
    // Checked at once, without waiting: the button is disabled as soon as the load starts, and
    // enabled again when it has ended.
    QVERIFY(!host->find<QToolButton>(QStringLiteral("refreshButton"))->isEnabled());
    QVERIFY(waitLoaded(host->page()));
    QVERIFY(host->find<QToolButton>(QStringLiteral("refreshButton"))->isEnabled());
    QCOMPARE(course(id), card);
    // Two appointments from manyCourses and the added one make three.
    QCOMPARE(textIn(card, QStringLiteral("scheduleCourseLine")), QStringLiteral("الصف: 9 • 3 موعد"));
    QCOMPARE(card->findChildren<QWidget*>(QStringLiteral("appointment")).size(), 3);
    QVERIFY(shown(card, QStringLiteral("appointment")));
    QCOMPARE(scrollOf(host->page(), QStringLiteral("scheduleList")), at);

    // A page laid over the schedule and left by its back button.
    auto* over = new QWidget;
    // A plain widget is enough, since only being covered and uncovered matters here.
    host->push(over);
    QTRY_COMPARE(host->page(), over);
    QVERIFY(leavePage(host->navigator, Leave::Escape));
    QTRY_VERIFY(host->page() != over);
    QCOMPARE(scrollOf(host->page(), QStringLiteral("scheduleList")), at);
    QVERIFY(shown(card, QStringLiteral("appointment")));
  }
};

// The moc output is included last because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstStudentSchedulePage)
#include "tst_student_schedule_page.moc"
