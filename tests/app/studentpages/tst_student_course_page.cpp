/*
 * Opens the course page by its route inside the app shell and checks which view each enrollment
 * leads to: the enrolled view with modules and progress, a preview with a join button or a notice,
 * or an error view. Its own seed replaces the shared one once, before the student signs in.
 * Between tests just the recorded requests, the messages and the chat answer are reset, not the
 * database. A test that changes rows therefore puts them back at its end. Request counts show what
 * a view reads, and what it must not read again.
 */
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/app/studentpages/page_fixture.h"

#include <QProgressBar>
#include <QPushButton>

using namespace studentpages;
using tx::Json;

namespace {

// The student u-me: active in c1 (two modules, two of three lessons done) and c8 (no modules);
// pending in c3, expired in c4, cancelled in c5, "suspended" in c6; in c7 an older active
// enrollment sits behind a newer cancelled one; nothing in c2.
const char* kSeed = R"json({"tables": {
  "subjects": {"rows": [{"id": "sub1", "name": "Mathematics", "icon": "calc"}]},
  "teacher_public_profiles": {"rows": [{"id": "t1", "full_name": "Teacher", "governorate": null, "city": null, "address": null, "specialization": null}]},
  "courses": {
    "foreign_keys": [{"column": "subject_id", "references": "subjects.id"}],
    "rows": [
      {"id": "c1", "title": "Algebra", "description": "Equations", "grade": "10", "teacher_id": "t1", "cover_url": null,
       "price": 100, "currency": "ILS", "duration_days": 30, "is_published": true, "join_code": null, "subject_id": "sub1"},
      {"id": "c2", "title": "Biology", "description": "Cells", "grade": "11", "teacher_id": "t1", "cover_url": null,
       "price": 120, "currency": null, "duration_days": null, "is_published": true, "join_code": null, "subject_id": null},
      {"id": "c3", "title": "C3", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": null, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null},
      {"id": "c4", "title": "C4", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": 10, "currency": "ILS", "duration_days": null, "is_published": false, "subject_id": null},
      {"id": "c5", "title": "C5", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": 10, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null},
      {"id": "c6", "title": "C6", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": 10, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null},
      {"id": "c7", "title": "C7", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": 10, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null},
      {"id": "c8", "title": "", "description": null, "grade": null, "teacher_id": "t1", "cover_url": null,
       "price": 10, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null}
    ]},
  "enrollments": {"rows": [
    {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e3", "course_id": "c3", "student_id": "u-me", "status": "pending", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e4", "course_id": "c4", "student_id": "u-me", "status": "expired", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e5", "course_id": "c5", "student_id": "u-me", "status": "cancelled", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e6", "course_id": "c6", "student_id": "u-me", "status": "suspended", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e7a", "course_id": "c7", "student_id": "u-me", "status": "active", "created_at": "2025-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e7b", "course_id": "c7", "student_id": "u-me", "status": "cancelled", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null},
    {"id": "e8", "course_id": "c8", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T10:00:00+00:00", "start_date": null, "end_date": null, "fee": 0, "paid": 0, "notes": null}
  ]},
  "modules": {"rows": [
    {"id": "m1", "course_id": "c1", "title": "Basics", "description": "First steps", "sort_order": 1},
    {"id": "m2", "course_id": "c1", "title": "Empty", "description": null, "sort_order": 2}
  ]},
  "lessons": {"foreign_keys": [{"column": "module_id", "references": "modules.id"}], "rows": [
    {"id": "l1", "module_id": "m1", "title": "One", "description": "Intro", "sort_order": 1, "duration_minutes": 10, "is_preview": false, "is_published": true},
    {"id": "l2", "module_id": "m1", "title": "Two", "description": null, "sort_order": 2, "duration_minutes": null, "is_preview": false, "is_published": true},
    {"id": "l3", "module_id": "m1", "title": "Three", "description": null, "sort_order": 3, "duration_minutes": 7, "is_preview": false, "is_published": true},
    {"id": "l4", "module_id": "m2", "title": "Hidden", "description": null, "sort_order": 1, "duration_minutes": 7, "is_preview": false, "is_published": false}
  ]},
  "lesson_progress": {"rows": [
    {"id": "p1", "lesson_id": "l1", "student_id": "u-me", "progress_percent": 100, "completed_at": "2026-01-02T10:00:00", "watched_seconds": 0, "updated_at": null},
    {"id": "p2", "lesson_id": "l2", "student_id": "u-me", "progress_percent": 30, "completed_at": "2026-01-03T10:00:00", "watched_seconds": 0, "updated_at": null},
    {"id": "p3", "lesson_id": "l3", "student_id": "u-me", "progress_percent": 100, "completed_at": null, "watched_seconds": 0, "updated_at": null}
  ]},
  "materials": {"columns": ["id", "lesson_id", "title", "type", "storage_path", "external_url", "description", "sort_order"],
                "rows": []},
  "assignments": {"columns": ["id", "lesson_id", "course_id", "title", "instructions", "due_at", "max_score", "created_at"],
                  "rows": []}
}})json";

}  // namespace

// The shell, its session and its rows are shared by the whole run. Opening a course goes through
// the router each time, so the page under test is whatever the shell shows at that moment.
class TstStudentCoursePage : public QObject {
  Q_OBJECT
  std::unique_ptr<shell::ShellFixture> shell;
  // What the chat permission procedure returns. The handler reads it at the time of the call, so a
  // test sets it before opening a course.
  Json chatAnswer = true;

  lb::LocalBackend& backend() { return shell->backend(); }
  // Null while another page, such as a lesson, is on top.
  StudentCoursePage* page() const { return qobject_cast<StudentCoursePage*>(shell->page()); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return shell->find<T>(name);
  }
  // Gives an empty text both for a missing label and for an empty one, so comparing with "" does
  // not tell them apart.
  QString text(const QString& name) const { return textIn(shell->page(), name); }
  // Says only that loading has ended, not that it succeeded: the error view counts as loaded too.
  bool loaded() const { return page() && !find(QStringLiteral("loadingView")); }
  // Goes through the route instead of building the page directly, then waits until the loading
  // view is gone, so that a test can look at the result at once.
  void open(const QString& courseId) {
    SHELL_GO(QStringLiteral("/student/course/") + courseId);
    QTRY_VERIFY(loaded());
  }

 private slots:
  void initTestCase() {
    tx::setTimeScale(0.2);
    shell = std::make_unique<shell::ShellFixture>();
    shell->setOnline(true);
    // This case's own schema instead of the shared one, beside the tables the guard reads.
    const tx::Json& shared = testing::sharedSeed()["tables"];
    // Dropping everything first keeps shared courses and enrollments from mixing with the ids used
    // here. The two loads then add up: the guard's tables first, this case's tables beside them.
    backend().db().dropAll();
    backend().loadSeed(tx::Json{{"tables", {{"profiles", shared["profiles"]}, {"admin_assistants", shared["admin_assistants"]}}}});
    backend().loadSeed(tx::parseJson(kSeed));
    backend().registerRpcResult(QStringLiteral("student_can_access_portal"), true);
    // A handler rather than a fixed result, because the answer changes from test to test while the
    // registration is made once.
    backend().registerRpc(QStringLiteral("talvorix_student_can_see_course_chat"),
                          [this](const Json&, const lb::Caller&) { return lb::Reply::json(200, chatAnswer); });
    // The account gets the id u-me, which must match both the profile below and the student_id of
    // the seeded enrollments; otherwise the student would own none of them.
    backend().auth().createUser(QStringLiteral("me@example.test"), kPassword, Json::object(), Json::object(), kStudentId);
    backend().db().insert(QStringLiteral("profiles"), Json{{"id", "u-me"}, {"role", "student"}, {"status", "active"}});
    // Signing in comes last, when the profile and the portal permission that belong to this
    // student are in place.
    testing::await(shell->auth().signInWithPassword(QStringLiteral("me@example.test"), kPassword));
  }
  void cleanupTestCase() { shell.reset(); }
  // Clears what was recorded but leaves the rows alone, so the counts in a test include the
  // requests made by its own call of open.
  void init() {
    chatAnswer = true;
    backend().clearRequests();
    tx::SnackBar::clearHistory();
  }

  void enrolledViewShowsModulesAndProgress() {
    open(QStringLiteral("c1"));
    // Lessons l1 and l2 carry a completion time and l3 does not, which makes 2 of 3. The
    // unpublished l4 is left out of the total; with it the figure would be 2 of 4, or 50%.
    QTRY_COMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("67%"));
    QCOMPARE(text(QStringLiteral("courseCounts")), QStringLiteral("2 من 3 درس مكتمل"));
    QVERIFY(!find(QStringLiteral("courseComplete")));
    QCOMPARE(shell->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Algebra"));
    QCOMPARE(text(QStringLiteral("courseSubject")), QStringLiteral("Mathematics"));
    QCOMPARE(text(QStringLiteral("gradeChip")), QStringLiteral("الصف: 10"));
    QCOMPARE(text(QStringLiteral("durationChip")), QStringLiteral("المدة: 30 يوم"));
    // The module m2 still counts although its one lesson is unpublished.
    QCOMPARE(text(QStringLiteral("modulesCount")), QStringLiteral("2 وحدة"));
    QVERIFY(find(QStringLiteral("sharesCard")) && find(QStringLiteral("chatCard")) && find(QStringLiteral("examsCard")));
    // The way to join a further course is offered to an enrolled student as well.
    QVERIFY(find(QStringLiteral("joinCourseCard")));

    auto* m1 = find(QStringLiteral("module_m1"));
    auto* m2 = find(QStringLiteral("module_m2"));
    QVERIFY(m1 && m2);
    // 2 of 3 is 66.67: no decimals.
    QCOMPARE(textIn(m1, QStringLiteral("moduleProgressText")), QStringLiteral("2 من 3 درس • 67%"));
    QCOMPARE(textIn(m2, QStringLiteral("moduleProgressText")), QStringLiteral("لا توجد دروس منشورة"));
    QCOMPARE(textIn(m1, QStringLiteral("moduleNumber")), QStringLiteral("1"));
    QCOMPARE(textIn(m2, QStringLiteral("moduleNumber")), QStringLiteral("2"));

    // Opening the cards reads nothing again: the loads of this course load answer.
    const int lessonReads = requestCount(backend(), QStringLiteral("/rest/v1/lessons"));
    // One read for each of the two modules, made while the course loads.
    QCOMPARE(lessonReads, 2);
    QVERIFY(tap(m2->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_COMPARE(text(QStringLiteral("moduleNoLessons")), QStringLiteral("لا توجد دروس منشورة في هذه الوحدة."));
    // A module without published lessons has no bar at all, rather than one at zero.
    QVERIFY(!find(QStringLiteral("module_m2"))->findChild<QProgressBar*>(QStringLiteral("moduleProgressBar")));
    QVERIFY(tap(find(QStringLiteral("module_m1"))->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_VERIFY(find(QStringLiteral("lesson_l3")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), lessonReads);
    QVERIFY(find(QStringLiteral("lesson_l1"))->property("completed").toBool());
    // The completion time alone decides: l2 stands at 30 percent and still counts as completed.
    QVERIFY(find(QStringLiteral("lesson_l2"))->property("completed").toBool());
    // A stored 100 without completed_at is not completed.
    QVERIFY(!find(QStringLiteral("lesson_l3"))->property("completed").toBool());
    // The subtitle joins the description and the duration, each on its own line and each left out
    // when null. With neither, as in l2, a general text takes their place.
    QCOMPARE(textIn(find(QStringLiteral("lesson_l1")), QStringLiteral("lessonSubtitle")), QStringLiteral("Intro\n10 دقيقة"));
    QCOMPARE(textIn(find(QStringLiteral("lesson_l2")), QStringLiteral("lessonSubtitle")), QStringLiteral("درس تعليمي"));
    QCOMPARE(textIn(find(QStringLiteral("lesson_l3")), QStringLiteral("lessonSubtitle")), QStringLiteral("7 دقيقة"));

    // The chat permission is asked with the course id.
    const auto chat = backend().requestsTo(QStringLiteral("/rest/v1/rpc/talvorix_student_can_see_course_chat"));
    // One question for the whole load; opening module cards does not repeat it.
    QCOMPARE(chat.size(), 1);
    QCOMPARE(tx::dumpJson(chat[0].json()), QByteArray(R"({"p_course_id":"c1"})"));
  }

  void lessonRowOpensLessonAndProgressReloads() {
    open(QStringLiteral("c1"));
    QTRY_COMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("67%"));
    QVERIFY(tap(find(QStringLiteral("module_m1"))->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_VERIFY(find(QStringLiteral("lesson_l3")));
    // Kept because the shell's current page is about to be the lesson. Reading from this pointer
    // after the return requires the course page to stay alive underneath.
    auto* coursePage = page();
    QVERIFY(tap(find(QStringLiteral("lesson_l3"))));
    QTRY_COMPARE(shell->pageName(), QStringLiteral("StudentLessonPage"));
    QCOMPARE(appRouter().currentLocation(), QStringLiteral("/student/lesson/l3"));
    // The lesson page has to finish its own loading first, or its late requests could fall into
    // the counts taken after the clearing below.
    QTRY_VERIFY(find(QStringLiteral("lessonCard")));

    // The student completes the lesson meanwhile; back on the course page only progress is read.
    backend().db().update(QStringLiteral("lesson_progress"),
                          [](const Json& r) { return tx::textOf(r, "id") == QLatin1String("p3"); },
                          Json{{"completed_at", "2026-01-04T10:00:00"}});
    // Cleared while the lesson is still on top, so the counts below hold just what the return
    // causes.
    backend().clearRequests();
    QVERIFY(shell->navigator()->pop());
    // With p3 now completed the count is 3 of 3, which also brings out the completion label.
    QTRY_COMPARE(textIn(coursePage, QStringLiteral("coursePercent")), QStringLiteral("100%"));
    QCOMPARE(textIn(coursePage, QStringLiteral("courseComplete")), QStringLiteral("المقرر مكتمل"));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 0);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules")), 0);
    // Progress is worked out from the lessons, so these are read again, once for each module,
    // while the course and its modules are not.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 2);
    // Takes the completion back, since the rows are not reseeded and l3 must be open again for
    // other tests of c1.
    backend().db().update(QStringLiteral("lesson_progress"),
                          [](const Json& r) { return tx::textOf(r, "id") == QLatin1String("p3"); },
                          Json{{"completed_at", nullptr}});
  }

  void moduleWhoseLessonsFailShowsTheFailureInItsCard() {
    // The lessons table loses its columns: every module's list fails, the course still shows.
    backend().db().createTable(QStringLiteral("lessons"), {QStringLiteral("id")}, Json::object(), {QStringLiteral("id")});
    open(QStringLiteral("c1"));
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 2);
    // Lessons that could not be read count as none: the page shows 0% and keeps its module cards
    // instead of turning into an error page.
    QCOMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("0%"));
    QVERIFY(tap(find(QStringLiteral("module_m1"))->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_VERIFY(find(QStringLiteral("moduleLessonsError")));
    // Just the fixed opening is compared; the text after it depends on the failure.
    QVERIFY(text(QStringLiteral("moduleLessonsError")).startsWith(QStringLiteral("تعذر تحميل الدروس: ")));
    // The card's list is read once more unless it shares the course load's own read; the failure
    // then stays, and closing and opening the card reads nothing.
    const int reads = requestCount(backend(), QStringLiteral("/rest/v1/lessons"));
    QVERIFY(reads == 2 || reads == 3);
    // The first tap closes the card and takes the error label away, the second brings it back.
    // Waiting for the label to vanish in between proves that the later one was shown anew.
    QVERIFY(tap(find(QStringLiteral("module_m1"))->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_VERIFY(!find(QStringLiteral("moduleLessonsError")));
    QVERIFY(tap(find(QStringLiteral("module_m1"))->findChild<QWidget*>(QStringLiteral("moduleHeader"))));
    QTRY_VERIFY(find(QStringLiteral("moduleLessonsError")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), reads);
    // The table made here replaces the one with the single column. Its link to the modules has to
    // be declared again, as the seed declared it in the first place.
    backend().db().createTable(QStringLiteral("lessons"));
    backend().db().addForeignKey(QStringLiteral("lessons"), QStringLiteral("module_id"), QStringLiteral("modules"));
    for (const Json& row : tx::parseJson(kSeed)["tables"]["lessons"]["rows"])
      backend().db().insert(QStringLiteral("lessons"), row);
  }

  // Covers the zero total: 0 of 0 must give 0% and not divide by zero, and must not pass as
  // complete although done equals total. The empty title of c8 gives way to a general word in the
  // title bar.
  void activeWithoutModules() {
    open(QStringLiteral("c8"));
    QVERIFY(find(QStringLiteral("emptyModules")));
    QCOMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("0%"));
    QCOMPARE(text(QStringLiteral("courseCounts")), QStringLiteral("0 من 0 درس مكتمل"));
    QVERIFY(!find(QStringLiteral("courseComplete")));
    QCOMPARE(shell->find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("المقرر"));
  }

  void chatCardOnlyForBooleanTrue_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("shown");
    // The answers are JSON texts. The second is a string that reads "true", and the object holds a
    // true value inside; neither is the boolean itself, so neither opens the chat.
    QTest::addRow("true") << QByteArray("true") << true;
    QTest::addRow("text true") << QByteArray("\"true\"") << false;
    QTest::addRow("null") << QByteArray("null") << false;
    QTest::addRow("object") << QByteArray("{\"allowed\":true}") << false;
  }
  void chatCardOnlyForBooleanTrue() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, shown);
    // Set before the course opens, because the permission is asked during the load.
    chatAnswer = tx::parseJson(answer);
    open(QStringLiteral("c8"));
    // Compared without waiting, so whether the card shows must be settled by the time the loading
    // view goes away.
    QCOMPARE(find(QStringLiteral("chatCard")) != nullptr, shown);
  }

  void previewByEnrollmentStatus_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    // Each row names the widget that must appear and its text. A cancelled enrollment is treated
    // like none and may ask again, while pending, expired and unknown statuses each show a notice
    // in place of the button.
    QTest::addRow("none") << "c2" << "requestJoinButton" << "انضمام للمقرر";
    QTest::addRow("pending") << "c3" << "pendingNoticeText" << "طلب انضمامك قيد المراجعة لدى المعلم.";
    // Course c4 is also unpublished, yet a student with an old enrollment still gets the preview
    // and its notice.
    QTest::addRow("expired") << "c4" << "expiredNoticeText"
                             << "يوجد تسجيل سابق منتهٍ لهذا المقرر. يرجى التواصل مع المعلم لمعالجة التسجيل قبل إرسال طلب جديد.";
    QTest::addRow("cancelled") << "c5" << "requestJoinButton" << "انضمام للمقرر";
    QTest::addRow("other status") << "c6" << "otherStatusNoticeText"
                                  << "حالة تسجيلك الحالية لا تسمح بإرسال طلب انضمام جديد. يرجى مراجعة المعلم.";
    // The latest enrollment decides: the cancelled one of 2026 hides the active one of 2025, so c7
    // shows the preview and not the content.
    QTest::addRow("newest cancelled over older active") << "c7" << "requestJoinButton" << "انضمام للمقرر";
  }
  void previewByEnrollmentStatus() {
    QFETCH(QString, course);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    open(course);
    QVERIFY(find(QStringLiteral("coursePreview")));
    QVERIFY(!find(QStringLiteral("enrolledView")));
    QWidget* w = find(shown);
    QVERIFY(w);
    // The expected widget is either the join button or the label inside a notice, and the two need
    // different casts to read their text.
    if (auto* button = qobject_cast<QPushButton*>(w))
      QCOMPARE(button->text(), text);
    else
      QCOMPARE(qobject_cast<QLabel*>(w)->text(), text);
    // The rest must be absent. The prefix test skips the expected one: "pendingNoticeText" starts
    // with "pendingNotice", so that box is allowed while the other names are looked for.
    for (const char* other : {"requestJoinButton", "pendingNotice", "expiredNotice", "otherStatusNotice"})
      if (!shown.startsWith(QLatin1String(other))) QVERIFY2(!find(QLatin1String(other)), other);
    // Nothing of the content is read for a preview.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules")), 0);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/rpc/talvorix_student_can_see_course_chat")), 0);
  }

  void previewFeeLine_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("fee");
    // Without a currency the line ends after the number, with no trailing space. Without a price
    // there is no fee text at all, not a fee of 0.
    QTest::addRow("price without currency") << "c2" << "رسوم المقرر: 120";
    QTest::addRow("price with currency") << "c5" << "رسوم المقرر: 10 ILS";
    QTest::addRow("no price") << "c3" << "";
  }
  void previewFeeLine() {
    QFETCH(QString, course);
    QFETCH(QString, fee);
    open(course);
    QCOMPARE(text(QStringLiteral("previewFee")), fee);
  }

  void joinRequestMovesPreviewToPending() {
    open(QStringLiteral("c2"));
    QCOMPARE(text(QStringLiteral("previewTitle")), QStringLiteral("Biology"));
    QVERIFY(tap(find(QStringLiteral("requestJoinButton"))));
    QTRY_VERIFY(find(QStringLiteral("pendingNotice")));
    QVERIFY(!find(QStringLiteral("requestJoinButton")));
    QVERIFY(snackTexts().contains(QStringLiteral("تم إرسال طلب الانضمام، بانتظار موافقة المعلم.")));
    // Looks into the table itself to show that one row was stored, whatever the page claims.
    const auto rows = backend().db().rowsWhere(QStringLiteral("enrollments"), QStringLiteral("course_id"), Json("c2"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "status"), QStringLiteral("pending"));
    // The fee is taken from the course price of 120 at the time of the request.
    QCOMPARE(tx::doubleOr(tx::field(rows[0], "fee")), 120.0);
    // Without a new load of the course.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 1);
    // Removes the new enrollment, because c2 stands for the course without any in the preview
    // tests.
    backend().db().remove(QStringLiteral("enrollments"), [](const Json& r) { return tx::textOf(r, "course_id") == "c2"; });
  }

  void refusedJoinRequestShowsSafeMessage() {
    open(QStringLiteral("c5"));
    // Another device has sent a request meanwhile: the repository refuses a second one.
    backend().db().insert(QStringLiteral("enrollments"), Json{{"id", "e5b"}, {"course_id", "c5"}, {"student_id", "u-me"},
                                                              {"status", "pending"}, {"created_at", "2026-02-01T10:00:00+00:00"}});
    QVERIFY(tap(find(QStringLiteral("requestJoinButton"))));
    QTRY_COMPARE(snackTexts().size(), 1);
    // The student sees the general message and not the repository's own reason.
    QCOMPARE(snackTexts().constFirst(), kGeneric);
    // The button must be usable again, so that a refused request can be repeated without reopening
    // the page.
    QVERIFY(find<QPushButton>(QStringLiteral("requestJoinButton"))->isEnabled());
    backend().db().remove(QStringLiteral("enrollments"), [](const Json& r) { return tx::textOf(r, "id") == "e5b"; });
  }

  void missingCourseShowsErrorViewAndRetries() {
    // An id without a course: the load ends in the error view, which the wait in open accepts as
    // finished.
    open(QStringLiteral("nope"));
    QVERIFY(find(QStringLiteral("errorView")));
    QCOMPARE(text(QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل المقرر"));
    QCOMPARE(text(QStringLiteral("errorText")), kGeneric);
    QVERIFY(!find(QStringLiteral("coursePreview")));
    // Forgets the first attempt, so the single read counted below belongs to the retry.
    backend().clearRequests();
    QVERIFY(tap(find(QStringLiteral("retryButton"))));
    QTRY_VERIFY(loaded() && find(QStringLiteral("errorView")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 1);
  }

  void joinPageOpensFromTitleBarAndCard() {
    open(QStringLiteral("c1"));
    QVERIFY(tap(find(QStringLiteral("joinCourseAction"))));
    QTRY_COMPARE(shell->pageName(), QStringLiteral("StudentJoinCoursePage"));
    // Back to the course page, whose cards are needed for the next step.
    QVERIFY(shell->navigator()->pop());
    QTRY_COMPARE(shell->pageName(), QStringLiteral("StudentCoursePage"));
    QVERIFY(tap(find(QStringLiteral("examsCard"))));
    QTRY_COMPARE(shell->pageName(), QStringLiteral("StudentExamListPage"));
    // The cast is unchecked and relies on the page name compared just above: the exam list is a
    // placeholder here that records its arguments, the course id and title.
    auto* exams = static_cast<PlaceholderPage*>(shell->page());
    QCOMPARE(exams->arguments(), QStringList({QStringLiteral("c1"), QStringLiteral("Algebra")}));
    // Leaves the course page on top, so no pushed page stays behind on the shared navigator.
    QVERIFY(shell->navigator()->pop());
  }
};

QTEST_MAIN(TstStudentCoursePage)
#include "tst_student_course_page.moc"
