/*
 * Drives StudentSchedulePage in a PageHost whose backend is filled from kSeed, and compares the
 * texts on screen with the seed rows that should survive filtering. init() builds a fresh host,
 * loads the seed and signs in before each test, and open() then shows the page and waits for
 * loading to end. The page gets its date from a function, so the results do not depend on the day
 * of the run. Two tests skip the page and call its static functions directly.
 */
#include "app/features/students/presentation/student_schedule_page.h"
#include "tests/app/studentpages/page_fixture.h"

#include <QToolButton>

using namespace studentpages;
using tx::Json;
using tx::JsonList;

namespace {

// Today is Wednesday 2026-01-07. Course A has two assigned sections; course B's assignment ended.
const char* kSeed = R"json({"tables": {
  "enrollments": {"rows": [
    {"id": "eA", "course_id": "cA", "student_id": "u-me", "status": "active"},
    {"id": "eB", "course_id": "cB", "student_id": "u-me", "status": "active"},
    {"id": "eC", "course_id": "cC", "student_id": "u-me", "status": "cancelled"}]},
  "course_sections": {"rows": [
    {"id": "sA1", "course_id": "cA", "name": "Morning", "is_active": true},
    {"id": "sA2", "course_id": "cA", "name": "Evening", "is_active": true},
    {"id": "sB1", "course_id": "cB", "name": "Only", "is_active": true}]},
  "section_enrollments": {"rows": [
    {"id": "x1", "enrollment_id": "eA", "section_id": "sA1", "ended_at": null},
    {"id": "x2", "enrollment_id": "eA", "section_id": "sA2", "ended_at": null},
    {"id": "x3", "enrollment_id": "eB", "section_id": "sB1", "ended_at": "2026-01-01T00:00:00Z"}]},
  "section_schedule": {"rows": [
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
     "effective_from": null, "effective_until": null, "location": null, "notes": null, "is_active": false}]},
  "courses": {"rows": [
    {"id": "cA", "title": "Algebra", "grade": "10", "description": null},
    {"id": "cB", "title": null, "grade": null, "description": null},
    {"id": "cC", "title": "Chemistry", "grade": "12", "description": null}]}
}})json";

// The seed's dates are chosen around this day: r2 starts on it and is shown, so the start date is
// inclusive, while r4 ended the day before and is hidden. Moving it changes the expected counts
// below.
const QDate kToday(2026, 1, 7);

}  // namespace

// QtTest calls init() before and cleanup() after each test function, so host is set only while a
// test runs, and the helpers below may be used only from there.
class TstStudentSchedulePage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;

  // The cards can be read right after this call, because it returns once loadingView is gone. The
  // wait has to poll, since the page loads while the event loop runs.
  void open() {
    host->show(new StudentSchedulePage(nullptr, [] { return kToday; }));
    QTRY_VERIFY(!host->find(QStringLiteral("loadingView")));
  }
  // Gives null when the course has no card, which the test of the cancelled enrolment relies on.
  QWidget* course(const QString& id) const { return host->find(QStringLiteral("scheduleCourse_") + id); }
  // Needs a card that is already shown, as the result of course() is dereferenced here.
  void expand(const QString& id) {
    QVERIFY(tap(course(id)->findChild<QWidget*>(QStringLiteral("scheduleCourseHeader"))));
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    host->backend().loadSeed(tx::parseJson(kSeed));
    host->signIn();
  }
  void cleanup() { host.reset(); }

  // Follows the eight schedule rows through to the screen: which are dropped, in what order the
  // rest stand and which parts of the detail line are left out.
  void appointmentsInForceSortedAndNamed() {
    open();
    QVERIFY(host->find(QStringLiteral("scheduleIntro")));
    QVERIFY(!course(QStringLiteral("cC")));
    // Three of the eight rows remain: r2, r3 and r7. r1 starts only on the 20th, r4 ended on the
    // 6th, r5 and r6 have weekdays outside 0 to 6, and r8 is inactive.
    QCOMPARE(textIn(course(QStringLiteral("cA")), QStringLiteral("scheduleCourseLine")), QStringLiteral("الصف: 10 • 3 موعد"));
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("scheduleCourseTitle")), QStringLiteral("مقرر"));
    // A null title and a null grade each get a substitute text. The count is 0 because x3, the
    // only link to section sB1, has an ended_at.
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("scheduleCourseLine")),
             QStringLiteral("الصف: غير محدد • 0 موعد"));
    QVERIFY(!course(QStringLiteral("cA"))->findChild<QWidget*>(QStringLiteral("appointment")));  // collapsed at first

    expand(QStringLiteral("cA"));
    QStringList times, details;
    for (QWidget* a : course(QStringLiteral("cA"))->findChildren<QWidget*>(QStringLiteral("appointment"))) {
      times << textIn(a, QStringLiteral("appointmentTime"));
      details << textIn(a, QStringLiteral("appointmentDetails"));
    }
    // The order is r3, r7, r2: by weekday, then by start time. The null weekday of r7 counts as 0,
    // Sunday. Seconds are cut, so 09:00:00 reads 09:00, while the stored 9:00 gets no leading
    // zero.
    QCOMPARE(times, QStringList({QStringLiteral("الأحد • 09:00 - 10:00"), QStringLiteral("الأحد • 11:00 - 12:00"),
                                 QStringLiteral("الأربعاء • 9:00 - 9:45")}));
    // Only parts with text appear: r3 has its location trimmed to Room 5, r7 has nothing but its
    // section, and the empty location and blank notes of r2 leave no trace.
    QCOMPARE(details, QStringList({QStringLiteral("الشعبة: Evening • المكان: Room 5 • ينتهي: 2026-03-01 • bring book"),
                                   QStringLiteral("الشعبة: Evening"), QStringLiteral("الشعبة: Morning • يبدأ: 2026-01-07")}));

    expand(QStringLiteral("cB"));
    QCOMPARE(textIn(course(QStringLiteral("cB")), QStringLiteral("noAppointmentsText")),
             QStringLiteral("لا توجد مواعيد نشطة مسندة إليك في هذا المقرر."));

    // One read serves both courses, and expanding the two cards has not added another.
    const auto reads = host->backend().requestsTo(QStringLiteral("/rest/v1/section_schedule"));
    QCOMPARE(reads.size(), 1);
    // The rows are requested in descending order but shown in ascending order, so the page must
    // sort them itself.
    QCOMPARE(reads[0].queryValue(QStringLiteral("order")), QStringLiteral("weekday.desc.nullslast,starts_at.desc.nullslast"));
    QCOMPARE(reads[0].queryValue(QStringLiteral("is_active")), QStringLiteral("eq.true"));
  }

  void rowStartingNextWeekAppearsInItsWeek() {
    // On Monday 2026-01-19 the row that starts on the 20th is still hidden; a day later it is shown.
    const JsonList sections = tx::objectsOf(tx::parseJson(R"([{"id":"s","course_id":"c","name":"N"}])"));
    // The row has no ends_at, effective_until or is_active, and must still count as an appointment
    // when its start date allows it.
    const JsonList rows = tx::objectsOf(tx::parseJson(
        R"([{"id":"r","section_id":"s","weekday":1,"starts_at":"09:30:00","effective_from":"2026-01-20"}])"));
    // The 12th lies eight days before the start date and gives nothing; the 21st lies after it and
    // gives the row.
    QCOMPARE(StudentSchedulePage::appointmentsFor("c", sections, rows, QDate(2026, 1, 12)).size(), 0);
    QCOMPARE(StudentSchedulePage::appointmentsFor("c", sections, rows, QDate(2026, 1, 21)).size(), 1);
  }

  // Fixes the numbering that the weekday column uses: 0 is Sunday and 6 is Saturday.
  void dayNames() {
    const QStringList expected = {"الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"};
    for (int i = 0; i < 7; ++i) QCOMPARE(StudentSchedulePage::dayName(i), expected[i]);
  }

  void noEnrollmentsAndSignedOut() {
    // Must happen before open(), since the page reads the enrolments while it loads.
    host->backend().db().clear(QStringLiteral("enrollments"));
    open();
    QCOMPARE(textIn(host->page(), QStringLiteral("noCoursesText")), QStringLiteral("لا توجد مقررات مسجل بها حاليًا."));
    // With no enrolment there is no course to look up, so loading has to stop before the sections
    // are requested.
    QCOMPARE(requestCount(host->backend(), QStringLiteral("/rest/v1/course_sections")), 0);

    testing::await(host->fx.client->auth().signOut());
    // Forgets the requests of the first load, which would otherwise be counted by the last check
    // of this test.
    host->backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("refreshButton"))));
    QTRY_VERIFY(host->find(QStringLiteral("errorView")));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل الجدول الدراسي"));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")), kGeneric);
    // The signed-out refresh has to fail before any table is read, not because the backend turned
    // the read down.
    QVERIFY(host->backend().requestsTo(QStringLiteral("/rest/v1")).isEmpty());
  }
};

QTEST_MAIN(TstStudentSchedulePage)
#include "tst_student_schedule_page.moc"
