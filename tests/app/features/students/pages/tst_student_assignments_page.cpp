/*
 * Runs the student assignments page against a local backend and checks what a signed-in student
 * sees: which assignments are listed, in what order, and with which status text and colour. The
 * page tests change the backend's tables where needed, call open(), then read the cards by object
 * name and count the requests that reached the backend. Two data-driven tests skip the page and
 * call its static submissionStatus() and sortRows() on rows built by listedOf(). Due dates are
 * judged against a manual clock fixed at kNow, so results do not depend on the day of the run.
 * Host and services are built anew in init(), while the router is shared and is detached in
 * cleanup().
 */
#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "app/features/students/presentation/student_assignments_page.h"
#include "app/main/app_routes.h"
#include "tests/support/page_host.h"
#include "tests/support/request_text.h"

#include <QPushButton>
#include <QToolButton>

using namespace testing;
using tx::Json;
// Lets a Json travel in a QVariant, which QTest::addColumn<Json> and QFETCH need in the
// data-driven tests below. The macro has to stand at global scope, so it cannot move into the
// unnamed namespace.
Q_DECLARE_METATYPE(tx::Json)

namespace {

// The listed assignments' ids in order.
QStringList listedIds(const QList<ListedAssignment>& rows) {
  QStringList ids;
  for (const ListedAssignment& row : rows) ids << row.assignment.id();
  return ids;
}

// A listed assignment as the listing makes it from a row with "my_submission" and
// "submission_load_error" beside the assignment's own columns.
ListedAssignment listedOf(const Json& row) {
  // The whole row goes into the assignment, with the two extra fields still in it. A submission is
  // set only when "my_submission" is an object, so a row with null there counts as not handed in.
  // The error flag is compared with a JSON true instead of being converted, so a row without the
  // flag counts as loaded.
  ListedAssignment listed;
  listed.assignment = Held<StudentAssignmentRow>(row);
  const Json& submission = tx::field(row, "my_submission");
  if (submission.is_object()) listed.submission = Held<StudentSubmissionRow>(submission);
  listed.submissionLoadFailed = tx::field(row, "submission_load_error") == Json(true);
  return listed;
}

// The fixture's "now": 1 March 2026, noon UTC.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Two active courses (c2 without a title), a course the student is not in (c3) and an expired
// enrollment (c4). Lesson l2 is not published. Assignments:
//   a-due   due after now, no submission; found by both the course read and the lesson read
//   a-over  due before now, no submission
//   a-sub   due before now, submitted, not graded
//   a-grade no course_id of its own (its module's course c2), graded, undated
//   a-score on the unpublished lesson, a score without graded_at, undated
//   a-old   undated, the oldest
//   a-far   of the course the student is not in
const char* kStudentAssignmentsPageRows = R"json({
  "courses": [
    {"id": "c1", "title": "Algebra", "teacher_id": "u-teacher"},
    {"id": "c2", "title": null, "teacher_id": "u-teacher"},
    {"id": "c3", "title": "Physics", "teacher_id": "u-teacher"},
    {"id": "c4", "title": "History", "teacher_id": "u-teacher"}
  ],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active", "created_at": "2026-01-02T00:00:00Z"},
    {"id": "e2", "course_id": "c2", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T00:00:00Z"},
    {"id": "e4", "course_id": "c4", "student_id": "u-me", "status": "expired", "created_at": "2026-01-01T00:00:00Z"}
  ],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "Unit 1", "sort_order": 1},
    {"id": "m2", "course_id": "c2", "title": "Unit A", "sort_order": 1},
    {"id": "m4", "course_id": "c4", "title": "Unit H", "sort_order": 1}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "Lesson one", "sort_order": 1, "is_published": true},
    {"id": "l2", "module_id": "m1", "title": "Draft", "sort_order": 2, "is_published": false},
    {"id": "l3", "module_id": "m2", "title": "Intro", "sort_order": 1, "is_published": true},
    {"id": "l4", "module_id": "m4", "title": "Old", "sort_order": 1, "is_published": true}
  ],
  "assignments": [
    {"id": "a-due", "lesson_id": "l1", "course_id": "c1", "title": "Homework", "due_at": "2026-03-10T09:00:00Z",
     "max_score": 10, "created_at": "2026-02-01T00:00:00Z"},
    {"id": "a-over", "lesson_id": "l1", "course_id": "c1", "title": "Late one", "due_at": "2026-02-01T09:00:00Z",
     "max_score": 10, "created_at": "2026-01-20T00:00:00Z"},
    {"id": "a-sub", "lesson_id": "l1", "course_id": "c1", "title": "Handed in", "due_at": "2026-02-15T09:00:00.123456+00:00",
     "max_score": 10, "created_at": "2026-01-21T00:00:00Z"},
    {"id": "a-grade", "lesson_id": "l3", "course_id": null, "title": "Graded", "due_at": null,
     "max_score": 10, "created_at": "2026-01-05T00:00:00Z"},
    {"id": "a-score", "lesson_id": "l2", "course_id": "c1", "title": null, "due_at": null,
     "max_score": 10, "created_at": "2026-01-10T00:00:00Z"},
    {"id": "a-old", "lesson_id": "l1", "course_id": "c1", "title": "Oldest", "due_at": "someday",
     "max_score": 10, "created_at": "2026-01-01T00:00:00Z"},
    {"id": "a-far", "lesson_id": null, "course_id": "c3", "title": "Not mine", "due_at": null,
     "max_score": 10, "created_at": "2026-01-01T00:00:00Z"},
    {"id": "a-hist", "lesson_id": "l4", "course_id": "c4", "title": "Expired course", "due_at": null,
     "max_score": 10, "created_at": "2026-01-01T00:00:00Z"}
  ],
  "assignment_submissions": [
    {"id": "s1", "assignment_id": "a-sub", "student_id": "u-me", "storage_path": null, "text_answer": "x",
     "score": null, "teacher_feedback": null, "submitted_at": "2026-02-10T00:00:00Z", "graded_at": null},
    {"id": "s2", "assignment_id": "a-grade", "student_id": "u-me", "storage_path": null, "text_answer": "y",
     "score": 9, "teacher_feedback": null, "submitted_at": "2026-01-06T00:00:00Z", "graded_at": "2026-01-07T00:00:00Z"},
    {"id": "s3", "assignment_id": "a-score", "student_id": "u-me", "storage_path": null, "text_answer": "z",
     "score": 7, "teacher_feedback": null, "submitted_at": "2026-01-11T00:00:00Z", "graded_at": null},
    {"id": "s9", "assignment_id": "a-due", "student_id": "u-other", "storage_path": null, "text_answer": "not mine",
     "score": null, "teacher_feedback": null, "submitted_at": "2026-02-11T00:00:00Z", "graded_at": null}
  ]
})json";

}  // namespace

// Fixture and tests in one. A slot named x_data fills the table for slot x, and init() and
// cleanup() run around each data row as well, so even the rows of the pure rule tests get a host
// of their own.
class TstStudentAssignmentsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // The services built in init() hold the address of this clock, so it has to outlive them;
  // cleanup() drops the host while the fixture is still whole. No test moves the clock, so "now"
  // stays at noon UTC on 1 March 2026.
  tx::ManualClock clock{kNow};

  lb::LocalBackend& backend() { return host->backend; }
  // Null while a page of another type is on top, for example after a card has opened its
  // assignment.
  StudentAssignmentsPage* page() const { return qobject_cast<StudentAssignmentsPage*>(host->page()); }
  // True as soon as the page body shows something other than the loading view. The error view and
  // the empty text count as loaded too, so a test still has to check which of them it got.
  bool loaded() const {
    auto* body = host->find<PageBody>(QStringLiteral("pageBody"));
    return body && body->current()->objectName() != QLatin1String("loadingView");
  }
  // Null when the page made no card for the id, which is how the main test proves that an
  // assignment is not listed.
  QWidget* card(const QString& id) const { return host->find(QStringLiteral("assignmentCard_") + id); }
  QString statusOf(const QString& id) const { return textIn(card(id), QStringLiteral("assignmentStatus")); }
  // Reads the colour name kept in the label's "color" property, not the colour painted. The card
  // must exist, since the result of card() is used without a check.
  QString colorOf(const QString& id) const {
    return card(id)->findChild<QLabel*>(QStringLiteral("assignmentStatus"))->property("color").toString();
  }
  // The page goes on top of a plain widget, so it is not the navigator's first page. QTRY_VERIFY
  // returns from this helper alone: after a timeout the calling test still runs on, with the
  // failure already recorded.
  void open() {
    host->show(new QWidget);
    host->push(new StudentAssignmentsPage(host->app()));
    QTRY_VERIFY(page() && loaded());
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    host = std::make_unique<PageHost>();
    // Replaces the host's services before a page is made, so that the page gets the manual clock.
    // With the real time, a-due (10 March 2026) would turn overdue once that day had passed and
    // its expected status would no longer hold.
    host->services =
        std::make_shared<AppServices>(*host->client, NetworkStatusService::instance(), host->launcher, &clock);
    host->addRows(kStudentAssignmentsPageRows);
    host->signInAs(Role::Student);
  }
  void cleanup() {
    // The router outlives the test: it lets go of this test's navigator and services.
    appRouter().setNavigator(nullptr);
    appRouter().setRoutes({});
    appRouter().setGuard({});
    // Has to come last: the router may hold a pointer to the navigator that is part of the host.
    host.reset();
  }

  void listsMergedSortedRowsWithStatuses() {
    open();
    // Dated rows come first by due time: 1 February, 15 February, 10 March. Undated ones follow,
    // newest created first: 10, 5 and 1 January. a-old belongs to the second group because
    // "someday" cannot be read as a date. a-due is found by two reads but listed once.
    QCOMPARE(listedIds(page()->rows()), (QStringList{"a-over", "a-sub", "a-due", "a-score", "a-grade", "a-old"}));
    QCOMPARE(textIn(host->page(), QStringLiteral("appBarTitle")), QStringLiteral("واجباتي"));
    QCOMPARE(textIn(host->page(), QStringLiteral("assignmentsCount")), QStringLiteral("عدد الواجبات: 6"));
    // Six requests whatever the number of courses; the course repository adds its teacher profiles read.
    for (const char* table : {"enrollments", "modules", "lessons", "assignment_submissions"})
      QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/") + table), 1);
    // One read goes by course and one by lesson, and neither would do alone: a-grade has no
    // course_id and is found through its lesson, while a-score sits on an unpublished lesson and
    // is found through its course.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments")), 2);

    QCOMPARE(statusOf("a-due"), QStringLiteral("لم يُسلّم بعد"));
    QCOMPARE(colorOf("a-due"), PageKit::orange.name());
    QCOMPARE(statusOf("a-over"), QStringLiteral("لم يُسلّم — انتهى الموعد"));
    QCOMPARE(colorOf("a-over"), PageKit::red.name());
    // a-sub was due on 15 February, before kNow, but once something is handed in the due time no
    // longer matters for the status.
    QCOMPARE(statusOf("a-sub"), QStringLiteral("تم التسليم — بانتظار التصحيح"));
    QCOMPARE(colorOf("a-sub"), PageKit::blue.name());
    QCOMPARE(statusOf("a-grade"), QStringLiteral("تم التصحيح"));
    QCOMPARE(colorOf("a-grade"), PageKit::green.name());
    // A score is enough to count as graded: s3 has score 7 and a null graded_at.
    QCOMPARE(statusOf("a-score"), QStringLiteral("تم التصحيح"));
    // An unreadable due time is no due time.
    QCOMPARE(statusOf("a-old"), QStringLiteral("لم يُسلّم بعد"));

    // The course comes from the module when the row has none; a course without a title is named.
    QCOMPARE(page()->rows()[4].courseId, QStringLiteral("c2"));
    // The course is reached from a-grade through lesson l3 and module m2 to c2, whose title is
    // null, so the card shows a general name in its place.
    QCOMPARE(textIn(card("a-grade"), QStringLiteral("assignmentCourse")), QStringLiteral("مقرر بدون اسم"));
    QCOMPARE(textIn(card("a-grade"), QStringLiteral("assignmentLesson")), QStringLiteral("Intro"));
    QCOMPARE(textIn(card("a-grade"), QStringLiteral("assignmentDue")), QStringLiteral("غير محدد"));
    QCOMPARE(textIn(card("a-due"), QStringLiteral("assignmentCourse")), QStringLiteral("Algebra"));
    // The card shows the date alone; the 09:00 of the due time is left out.
    QCOMPARE(textIn(card("a-due"), QStringLiteral("assignmentDue")), QStringLiteral("2026-03-10"));
    // The unpublished lesson's assignment comes through its course, without the lesson line.
    QCOMPARE(textIn(card("a-score"), QStringLiteral("assignmentTitle")), QStringLiteral("واجب بدون عنوان"));
    // The label is part of the card even without a lesson title, so the check is that it is
    // hidden, not that it is missing.
    QVERIFY(!card("a-score")->findChild<QLabel*>(QStringLiteral("assignmentLesson"))->isVisibleTo(card("a-score")));
    QVERIFY(!page()->rows()[3].lessonTitle);
    // Another student's submission is not this student's.
    QVERIFY(!page()->rows()[2].submission);
    // a-far is in c3, where the student has no enrollment, and a-hist is in c4, where the
    // enrollment has expired. That leaves six of the eight fixture rows.
    QVERIFY(!card("a-far") && !card("a-hist"));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_assignments_page")));
  }

  // Recreating the table with nothing but an id column makes the submissions read fail while the
  // other reads go on working. The list must stay, and every card must say that the state could
  // not be checked: "not submitted" would be untrue for a-sub, which has been handed in.
  void failedSubmissionsReadKeepsTheList() {
    backend().db().createTable(QStringLiteral("assignment_submissions"), {QStringLiteral("id")}, Json::object(),
                               {QStringLiteral("id")});
    open();
    QCOMPARE(page()->rows().size(), 6);
    // The unknown state has the theme's error colour, whereas an overdue assignment is checked
    // against PageKit::red.
    static const QString themeError = AppTheme::light().scheme.error.name();
    for (const ListedAssignment& row : page()->rows()) {
      const QString id = row.assignment.id();
      QCOMPARE(statusOf(id), QStringLiteral("تعذر التحقق من حالة التسليم"));
      QCOMPARE(colorOf(id), themeError);
    }
  }

  void withoutActiveCourseShowsEmptyTextWithoutAssignmentReads() {
    // The condition accepts every row, so no enrollment is left active. The page can then stop
    // after the enrollments read, which the two zero counts at the end confirm.
    backend().db().update(
        QStringLiteral("enrollments"), [](const Json&) { return true; }, Json{{"status", "pending"}});
    open();
    QVERIFY(host->find(QStringLiteral("assignmentsEmpty"))->isVisibleTo(host->page()));
    QCOMPARE(textIn(host->page(), QStringLiteral("emptyTitle")),
             QStringLiteral("لا توجد واجبات في مقرراتك النشطة حالياً."));
    QVERIFY(!host->find(QStringLiteral("assignmentsSummary"))->isVisibleTo(host->page()));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/assignments")), 0);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules")), 0);
  }

  void failedReadShowsErrorAndRetries() {
    // A failed lessons read fails the whole load, unlike a failed submissions read, which costs
    // only the statuses.
    backend().db().createTable(QStringLiteral("lessons"), {QStringLiteral("id")}, Json::object(),
                               {QStringLiteral("id")});
    open();
    QVERIFY(host->find(QStringLiteral("errorView")));
    QCOMPARE(textIn(host->page(), QStringLiteral("errorText")), QStringLiteral("تعذر تحميل الواجبات: ") + kGeneric);
    // The first load has already read the lessons once. Without clearing, the count of 1 awaited
    // after the tap would be met before the retry had sent anything.
    backend().clearRequests();
    QVERIFY(tap(host->find(QStringLiteral("retryButton"))));
    // Waiting for the request first matters because the old error view already satisfies loaded().
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 1);
    QTRY_VERIFY(loaded());
    // The refresh action runs again once the load is over.
    QVERIFY(host->find<QToolButton>(QStringLiteral("refreshButton"))->isEnabled());
  }

  // A card opens its assignment by the path with the id encoded; coming back reads the list again.
  void opensAssignmentByPathAndReloadsOnReturn() {
    // The id contains a space and parentheses, so it has to be encoded in the path and decoded
    // again for the page that opens.
    host->addRows(R"json({"assignments": [{"id": "a (1)", "lesson_id": "l1", "course_id": "c1", "title": "Spaced",
      "due_at": "2026-03-20T00:00:00Z", "max_score": 5, "created_at": "2026-02-01T00:00:00Z"}]})json");
    // Cards open their assignment through the shared router, so routes and navigator must be in
    // place before the first tap.
    installAppRoutes(appRoutes(host->services), host->services);
    appRouter().setNavigator(&host->navigator);
    open();
    // Kept to check that going back shows this same page object and not a new one.
    auto* list = host->page();
    backend().clearRequests();
    QVERIFY(tap(card("a (1)")->findChild<QPushButton*>(QStringLiteral("openAssignmentButton"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentAssignmentPage"));
    QCOMPARE(qobject_cast<StudentAssignmentPage*>(host->page())->assignmentId(), QStringLiteral("a (1)"));
    // The space becomes %20 and the parentheses %28 and %29, while assignmentId() above has the
    // plain id again.
    QCOMPARE(host->navigator.currentLocation(), QStringLiteral("/student/assignment/a%20%281%29"));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/enrollments")), 0);
    // Handed in meanwhile: the card, kept from the first load, shows the new state in its colour.
    host->addRows(R"json({"assignment_submissions": [{"id": "s-new", "assignment_id": "a (1)", "student_id": "u-me",
      "text_answer": "done", "submitted_at": "2026-03-01T10:00:00Z"}]})json");
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_COMPARE(host->page(), list);
    // The old list is still showing at this point, so loaded() alone could pass too early; the
    // enrollments request marks the start of the reload.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/enrollments")), 1);
    QTRY_VERIFY(loaded());
    QTRY_COMPARE(statusOf("a (1)"), QStringLiteral("تم التسليم — بانتظار التصحيح"));
    auto* status = card("a (1)")->findChild<QLabel*>(QStringLiteral("assignmentStatus"));
    // The palette is read directly here, so the style has to be applied to the label first.
    status->ensurePolished();
    QCOMPARE(status->palette().color(QPalette::WindowText), PageKit::blue);
    // A tap on the card itself opens it as well.
    QVERIFY(tap(card("a-due")));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentAssignmentPage"));
    QVERIFY(leavePage(host->navigator, Leave::Escape));
    QTRY_COMPARE(host->page(), list);
  }

  // Together the rows fix the order of the rules: a load error comes before everything, then a
  // missing submission is judged by its due time, then graded_at or a score means graded, and any
  // other submission is waiting for grading.
  void statusRules_data() {
    QTest::addColumn<Json>("row");
    QTest::addColumn<QString>("status");
    // A default Json is null, as the listing has it for an assignment without a submission.
    const Json none;
    QTest::addRow("load error wins") << Json{{"submission_load_error", true}, {"my_submission", {{"score", 3}}}}
                                     << "تعذر التحقق من حالة التسليم";
    // One minute before kNow, which is 12:00 UTC; the next row is one minute after it.
    QTest::addRow("past due, none") << Json{{"due_at", "2026-03-01T11:59:00Z"}, {"my_submission", none}}
                                    << "لم يُسلّم — انتهى الموعد";
    QTest::addRow("future due, none") << Json{{"due_at", "2026-03-01T12:01:00Z"}, {"my_submission", none}}
                                      << "لم يُسلّم بعد";
    QTest::addRow("no due, none") << Json{{"my_submission", none}} << "لم يُسلّم بعد";
    // A date without a time is read in the local zone. Midnight on 28 February lies before kNow in
    // any time zone, so the result is the same on every machine.
    QTest::addRow("local due date, past") << Json{{"due_at", "2026-02-28"}} << "لم يُسلّم — انتهى الموعد";
    QTest::addRow("submitted after due") << Json{{"due_at", "2026-01-01T00:00:00Z"}, {"my_submission", {{"id", "s"}}}}
                                         << "تم التسليم — بانتظار التصحيح";
    QTest::addRow("graded with graded_at")
        << Json{{"my_submission", {{"graded_at", "2026-01-02T00:00:00Z"}, {"score", 4}}}} << "تم التصحيح";
    QTest::addRow("graded_at without score")
        << Json{{"my_submission", {{"graded_at", "2026-01-02T00:00:00Z"}}}} << "تم التصحيح";
    // The score is 0 on purpose: what counts is that a score is there, not that it is above zero.
    QTest::addRow("score without graded_at")
        << Json{{"my_submission", {{"score", 0}, {"graded_at", none}}}} << "تم التصحيح";
  }
  void statusRules() {
    QFETCH(Json, row);
    QFETCH(QString, status);
    QCOMPARE(StudentAssignmentsPage::submissionStatus(listedOf(row), kNow), status);
  }

  void sortOrder_data() {
    QTest::addColumn<Json>("rows");
    QTest::addColumn<QStringList>("order");
    // d1 is due at midnight with an offset of +03:00, which is 21:00 UTC on 31 March and so before
    // d2. Of the undated rows, u2 (9 January) comes before u1 (5 January).
    QTest::addRow("dated first, earlier first") << Json::parse(R"([
        {"id": "u1", "due_at": null, "created_at": "2026-01-05T00:00:00Z"},
        {"id": "d2", "due_at": "2026-04-02T00:00:00Z"},
        {"id": "u2", "due_at": null, "created_at": "2026-01-09T00:00:00Z"},
        {"id": "d1", "due_at": "2026-04-01T00:00:00+03:00"}])")
                                                << QStringList{"d1", "d2", "u2", "u1"};
    // x1 and x2 share a due time, and y1 and y2 have neither a due time nor a readable creation
    // time. Such ties must keep the order they came in, so the sort has to be stable.
    QTest::addRow("equal rows keep their order") << Json::parse(R"([
        {"id": "x1", "due_at": "2026-04-01T00:00:00Z"},
        {"id": "x2", "due_at": "2026-04-01T00:00:00Z"},
        {"id": "y1", "created_at": null},
        {"id": "y2", "created_at": "bad"}])") << QStringList{"x1", "x2", "y1", "y2"};
  }
  void sortOrder() {
    QFETCH(Json, rows);
    QFETCH(QStringList, order);
    QList<ListedAssignment> list;
    for (const Json& row : tx::objectsOf(rows)) list << listedOf(row);
    StudentAssignmentsPage::sortRows(list);
    QCOMPARE(listedIds(list), order);
  }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included here, after the
// class it refers to.
QTEST_MAIN(TstStudentAssignmentsPage)
#include "tst_student_assignments_page.moc"
