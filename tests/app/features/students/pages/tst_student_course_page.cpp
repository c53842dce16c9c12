/*
 * Runs the student course page against a local backend, in its two forms: the enrolled view with
 * modules, lessons and progress, and the preview with a join button or a notice, chosen by the
 * student's newest enrollment. init() fills the tables, answers the chat permission call from
 * chatAnswer, signs the student in and installs the routes; a test then changes what it needs and
 * calls open(), which pushes the page and waits for the loading view to go. Many checks count
 * requests, because when the page reads again is part of what is tested. Others compare widget
 * pointers or the scroll offset to show that a reload leaves the view in place.
 */
#include "app/core/routing/app_route_guard.h"
#include "app/core/routing/app_router.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/assessments/presentation/student_exam_list_page.h"
#include "app/features/students/presentation/student_join_course_page.h"
#include "app/main/app_routes.h"
#include "tests/support/page_host.h"

#include <QProgressBar>
#include <QPushButton>

using namespace testing;
using tx::Json;

namespace {

// The student u-me: active in c1 (two modules, two of three lessons done) and c8 (no modules);
// pending in c3, expired in c4, cancelled in c5, "suspended" in c6; in c7 an older active
// enrollment sits behind a newer cancelled one; nothing in c2.
const char* kStudentCoursePageRows = R"json({
  "subjects": [{"id": "sub1", "name": "Mathematics", "icon": "calc"}],
  "teacher_public_profiles": [{"id": "t1", "full_name": "Teacher", "governorate": null, "city": null, "address": null,
                               "specialization": null}],
  "courses": [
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
  ],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e3", "course_id": "c3", "student_id": "u-me", "status": "pending", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e4", "course_id": "c4", "student_id": "u-me", "status": "expired", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e5", "course_id": "c5", "student_id": "u-me", "status": "cancelled", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e6", "course_id": "c6", "student_id": "u-me", "status": "suspended", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e7a", "course_id": "c7", "student_id": "u-me", "status": "active", "created_at": "2025-01-01T10:00:00+00:00"},
    {"id": "e7b", "course_id": "c7", "student_id": "u-me", "status": "cancelled", "created_at": "2026-01-01T10:00:00+00:00"},
    {"id": "e8", "course_id": "c8", "student_id": "u-me", "status": "active", "created_at": "2026-01-01T10:00:00+00:00"}
  ],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "Basics", "description": "First steps", "sort_order": 1},
    {"id": "m2", "course_id": "c1", "title": "Empty", "description": null, "sort_order": 2}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "One", "description": "Intro", "sort_order": 1, "duration_minutes": 10, "is_published": true},
    {"id": "l2", "module_id": "m1", "title": "Two", "description": null, "sort_order": 2, "duration_minutes": null, "is_published": true},
    {"id": "l3", "module_id": "m1", "title": "Three", "description": null, "sort_order": 3, "duration_minutes": 7, "is_published": true},
    {"id": "l4", "module_id": "m2", "title": "Hidden", "description": null, "sort_order": 1, "duration_minutes": 7, "is_published": false}
  ],
  "lesson_progress": [
    {"id": "p1", "lesson_id": "l1", "student_id": "u-me", "progress_percent": 100, "completed_at": "2026-01-02T10:00:00"},
    {"id": "p2", "lesson_id": "l2", "student_id": "u-me", "progress_percent": 30, "completed_at": "2026-01-03T10:00:00"},
    {"id": "p3", "lesson_id": "l3", "student_id": "u-me", "progress_percent": 100, "completed_at": null}
  ]
})json";

// Course c9 with enough modules, each of three lessons, to scroll well past one screen.
Json longCourseRows() {
  // Gives the course no lesson_progress rows, so every module stays at 0 of 3 completed.
  Json rows = {{"courses", Json::array({Json{{"id", "c9"}, {"title", "Long"}, {"teacher_id", "t1"}, {"grade", "12"}}})},
               {"enrollments", Json::array({Json{{"id", "e9"},
                                                 {"course_id", "c9"},
                                                 {"student_id", "u-me"},
                                                 {"status", "active"},
                                                 {"created_at", "2026-01-01T10:00:00+00:00"}}})},
               {"modules", Json::array()},
               {"lessons", Json::array()}};
  // The scroll test relies on these numbers: it waits for module lm12 as the last one and expects
  // 12 lesson reads per load, one for each module. Lesson ids join module and position, so the
  // second lesson of the seventh module is "lm7-2".
  for (int m = 1; m <= 12; ++m) {
    const std::string module = "lm" + std::to_string(m);
    rows["modules"].push_back({{"id", module},
                               {"course_id", "c9"},
                               {"title", "Unit " + std::to_string(m)},
                               {"description", "What unit " + std::to_string(m) + " covers"},
                               {"sort_order", m}});
    for (int l = 1; l <= 3; ++l)
      rows["lessons"].push_back({{"id", module + "-" + std::to_string(l)},
                                 {"module_id", module},
                                 {"title", "Lesson " + std::to_string(l)},
                                 {"sort_order", l},
                                 {"duration_minutes", 15},
                                 {"is_published", true}});
  }
  return rows;
}

}  // namespace

// Fixture and tests in one. The helpers look widgets up by object name, and most return null,
// false or an empty text when something is missing, so that a check fails instead of the test
// crashing.
class TstStudentCoursePage : public QObject {
  Q_OBJECT
  std::unique_ptr<PageHost> host;
  // Read by the permission handler at the moment it is called, so a test sets it before open(). It
  // outlives a single test, which is why init() puts it back to true.
  Json chatAnswer = true;

  lb::LocalBackend& backend() { return host->backend; }
  // Null while another page is on top; a test that leaves the course page keeps its own pointer
  // for that time.
  StudentCoursePage* page() const { return qobject_cast<StudentCoursePage*>(host->page()); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return host->find<T>(name);
  }
  // Shown on the page (hidden parts of the view are kept for later and do not count).
  bool shown(const QString& name) const { return shownIn(host->page(), name); }
  // Visibility is measured up to the current page and not just up to root, so a lesson row inside
  // a folded card does not count although the widget exists. A null root or an unknown name gives
  // false.
  bool shownIn(QWidget* root, const QString& name) const {
    QWidget* w = root ? root->findChild<QWidget*>(name) : nullptr;
    return w && w->isVisibleTo(host->page());
  }
  // Taps a widget once it has been laid out, as a student can only tap what has its place on screen.
  bool tapShown(QWidget* widget) {
    // A widget that was not found gives false, so a chained call such as tapShown(header(...))
    // fails the caller's QVERIFY.
    if (!widget) return false;
    // Events run during the wait, and a reload could delete the widget meanwhile. The guarded
    // pointer then turns null, the condition stays false and nothing is tapped.
    const QPointer<QWidget> target(widget);
    if (!QTest::qWaitFor([target] { return target && target->height() >= target->minimumSizeHint().height(); }))
      return false;
    return tap(widget);
  }
  // A hidden label gives the same empty text as a missing one, so comparing with a text also
  // proves that the label is shown.
  QString text(const QString& name) const { return shown(name) ? textIn(host->page(), name) : QString(); }
  QWidget* header(const QString& module) const {
    QWidget* card = find(QStringLiteral("module_") + module);
    return card ? card->findChild<QWidget*>(QStringLiteral("moduleHeader")) : nullptr;
  }
  // Needs the course page on top and its body past the loading view. The error view counts as
  // loaded, which the missing course test relies on.
  bool loaded() const {
    auto* body = find<PageBody>(QStringLiteral("pageBody"));
    return page() && body && body->current()->objectName() != QLatin1String("loadingView");
  }
  // Opens the course page over a first page, as the student home opens it.
  void open(const QString& courseId) {
    host->show(new QWidget);
    host->push(new StudentCoursePage(host->app(), courseId));
    // Covers the main view alone. Progress may still be on its way, so tests that expect 67% or
    // 100% wait for that text themselves.
    QTRY_VERIFY(loaded());
  }

 private slots:
  void initTestCase() { tx::setTimeScale(0.2); }
  void init() {
    chatAnswer = true;
    host = std::make_unique<PageHost>();
    host->addRows(kStudentCoursePageRows);
    // The handler captures the fixture and not a copy of the answer, so changing chatAnswer after
    // init() still takes effect.
    backend().registerRpc(QStringLiteral("talvorix_student_can_see_course_chat"),
                          [this](const Json&, const lb::Caller&) { return lb::Reply::json(200, chatAnswer); });
    host->signInAs(Role::Student);
    // Lessons open by path, through the client's router and route table.
    installAppRoutes(appRoutes(host->services), host->services);
    appRouter().setNavigator(&host->navigator);
  }
  void cleanup() { host.reset(); }

  void enrolledViewShowsModulesAndProgress() {
    open(QStringLiteral("c1"));
    // Three lessons count, as l4 is not published. l1 and l2 have a completed_at, l3 has none,
    // which gives 2 of 3. The stored progress_percent does not decide: l2 has 30 and is completed,
    // l3 has 100 and is not.
    QTRY_COMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("67%"));
    QCOMPARE(text(QStringLiteral("courseCounts")), QStringLiteral("2 من 3 درس مكتمل"));
    QVERIFY(!shown(QStringLiteral("courseComplete")));
    QCOMPARE(find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Algebra"));
    QCOMPARE(text(QStringLiteral("courseSubject")), QStringLiteral("Mathematics"));
    QCOMPARE(text(QStringLiteral("gradeChip")), QStringLiteral("الصف: 10"));
    QCOMPARE(text(QStringLiteral("durationChip")), QStringLiteral("المدة: 30 يوم"));
    // m2 is counted although it has no published lesson.
    QCOMPARE(text(QStringLiteral("modulesCount")), QStringLiteral("2 وحدة"));
    QVERIFY(shown(QStringLiteral("sharesCard")) && shown(QStringLiteral("chatCard")) &&
            shown(QStringLiteral("examsCard")));
    QVERIFY(shown(QStringLiteral("joinCourseCard")));
    QVERIFY(!shown(QStringLiteral("emptyModules")));

    auto* m1 = find(QStringLiteral("module_m1"));
    auto* m2 = find(QStringLiteral("module_m2"));
    QVERIFY(m1 && m2);
    // 2 of 3 is 66.67: no decimals.
    QCOMPARE(textIn(m1, QStringLiteral("moduleProgressText")), QStringLiteral("2 من 3 درس • 67%"));
    // The only lesson of m2 is the unpublished l4, so its card says that there are no published
    // lessons instead of showing 0 of 0.
    QCOMPARE(textIn(m2, QStringLiteral("moduleProgressText")), QStringLiteral("لا توجد دروس منشورة"));
    QCOMPARE(textIn(m1, QStringLiteral("moduleNumber")), QStringLiteral("1"));
    QCOMPARE(textIn(m2, QStringLiteral("moduleNumber")), QStringLiteral("2"));

    // Opening the cards reads nothing again: the loads of this course load answer.
    const int lessonReads = requestCount(backend(), QStringLiteral("/rest/v1/lessons"));
    // One read for each of the two modules, made while the course loaded. The count is compared
    // again after both cards have been opened.
    QCOMPARE(lessonReads, 2);
    QVERIFY(tapShown(header(QStringLiteral("m2"))));
    QTRY_VERIFY(shownIn(m2, QStringLiteral("moduleNoLessons")));
    QCOMPARE(textIn(m2, QStringLiteral("moduleNoLessons")), QStringLiteral("لا توجد دروس منشورة في هذه الوحدة."));
    // A bar would have nothing to measure in a module without lessons, so it stays hidden here,
    // while m1 shows its own below.
    QVERIFY(!m2->findChild<QProgressBar*>(QStringLiteral("moduleProgressBar"))->isVisibleTo(m2));
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QTRY_VERIFY(shown(QStringLiteral("lesson_l3")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), lessonReads);
    QVERIFY(m1->findChild<QProgressBar*>(QStringLiteral("moduleProgressBar"))->isVisibleTo(m1));
    // The rows carry their state in a "completed" property, which saves the test from judging by
    // colours or icons.
    QVERIFY(find(QStringLiteral("lesson_l1"))->property("completed").toBool());
    QVERIFY(find(QStringLiteral("lesson_l2"))->property("completed").toBool());
    // A stored 100 without completed_at is not completed.
    QVERIFY(!find(QStringLiteral("lesson_l3"))->property("completed").toBool());
    // The subtitle puts the description and the duration on separate lines and leaves out what is
    // missing: l3 has a duration only, and l2, with neither, gets a general text.
    QCOMPARE(textIn(find(QStringLiteral("lesson_l1")), QStringLiteral("lessonSubtitle")),
             QStringLiteral("Intro\n10 دقيقة"));
    QCOMPARE(textIn(find(QStringLiteral("lesson_l2")), QStringLiteral("lessonSubtitle")), QStringLiteral("درس تعليمي"));
    QCOMPARE(textIn(find(QStringLiteral("lesson_l3")), QStringLiteral("lessonSubtitle")), QStringLiteral("7 دقيقة"));
    // The mark follows completion and not the stored percentage: l3 has 100 percent but still
    // shows "play".
    QCOMPARE(find(QStringLiteral("lesson_l1"))
                 ->findChild<QLabel*>(QStringLiteral("lessonMark"))
                 ->property("icon")
                 .toString(),
             QStringLiteral("check"));
    QCOMPARE(find(QStringLiteral("lesson_l3"))
                 ->findChild<QLabel*>(QStringLiteral("lessonMark"))
                 ->property("icon")
                 .toString(),
             QStringLiteral("play"));

    // Folding a card closes only its own lesson list.
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QVERIFY(!shown(QStringLiteral("lesson_l3")));
    QVERIFY(shownIn(m2, QStringLiteral("moduleNoLessons")));

    // The chat permission is asked with the course id.
    const auto chat = backend().requestsTo(QStringLiteral("/rest/v1/rpc/talvorix_student_can_see_course_chat"));
    // One question for the whole visit so far: opening and folding the cards has not asked again.
    QCOMPARE(chat.size(), 1);
    // The whole body is compared, so an added or renamed parameter fails the test as well.
    QCOMPARE(tx::dumpJson(chat[0].json()), QByteArray(R"({"p_course_id":"c1"})"));

    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QTRY_VERIFY(shown(QStringLiteral("lesson_l3")));
    // Opening m1 pushes m2 down. Scrolling before m2 has been laid out at its new place would use
    // its old geometry.
    QTRY_VERIFY(find(QStringLiteral("module_m2"))->height() >=
                find(QStringLiteral("module_m2"))->minimumSizeHint().height());
    find<QScrollArea>(QStringLiteral("courseList"))->ensureWidgetVisible(find(QStringLiteral("module_m2")));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_course_page")));
  }

  void everyLessonCompletedShowsCourseComplete() {
    // Gives p3, the progress of l3, the completed_at it lacked, so 3 of 3 lessons are done. It has
    // to happen before open(), as the page reads progress while loading.
    backend().db().update(
        QStringLiteral("lesson_progress"), [](const Json& r) { return tx::textOf(r, "id") == QLatin1String("p3"); },
        Json{{"completed_at", "2026-01-04T10:00:00"}});
    open(QStringLiteral("c1"));
    QTRY_COMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("100%"));
    QCOMPARE(text(QStringLiteral("courseComplete")), QStringLiteral("المقرر مكتمل"));
    // The colour is checked through the property the page sets on the label, not through what is
    // painted.
    QCOMPARE(find(QStringLiteral("coursePercent"))->property("textColor").toString(), PageKit::green.name());
    auto* m1 = find(QStringLiteral("module_m1"));
    QCOMPARE(textIn(m1, QStringLiteral("moduleProgressText")), QStringLiteral("3 من 3 درس • 100%"));
    QVERIFY(m1->findChild<QLabel*>(QStringLiteral("moduleProgressText"))->font().bold());
  }

  void lessonRowOpensLessonAndProgressReloads() {
    open(QStringLiteral("c1"));
    QTRY_COMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("67%"));
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QTRY_VERIFY(shown(QStringLiteral("lesson_l3")));
    // page() gives null while the lesson page is on top, so the course page is kept here for the
    // checks after the return.
    auto* coursePage = page();
    QVERIFY(tapShown(find(QStringLiteral("lesson_l3"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentLessonPage"));
    QCOMPARE(appRouter().currentLocation(), QStringLiteral("/student/lesson/l3"));
    // Waits until the lesson page has shown its content, so that its own reads are over before the
    // requests are cleared and do not blur the counts below.
    QTRY_VERIFY(host->find(QStringLiteral("materialsHeading"))->isVisibleTo(host->page()));

    // The student completes the lesson meanwhile; back on the course page only progress is read.
    backend().db().update(
        QStringLiteral("lesson_progress"), [](const Json& r) { return tx::textOf(r, "id") == QLatin1String("p3"); },
        Json{{"completed_at", "2026-01-04T10:00:00"}});
    backend().clearRequests();
    QVERIFY(host->navigator.pop());
    QTRY_COMPARE(textIn(coursePage, QStringLiteral("coursePercent")), QStringLiteral("100%"));
    QCOMPARE(textIn(coursePage, QStringLiteral("courseComplete")), QStringLiteral("المقرر مكتمل"));
    // The row was built before the lesson was completed, so its mark has to follow the new
    // progress without the course being loaded again.
    QVERIFY(find(QStringLiteral("lesson_l3"))->property("completed").toBool());
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 0);
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules")), 0);
    // Working out progress needs each module's lesson list, so the two modules cost one read each,
    // while the course and its modules are kept from the first load.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 2);
  }

  void moduleWhoseLessonsFailShowsTheFailureInItsCard() {
    // The lessons table loses its columns: every module's list fails, the course still shows.
    backend().db().createTable(QStringLiteral("lessons"), {QStringLiteral("id")}, Json::object(),
                               {QStringLiteral("id")});
    open(QStringLiteral("c1"));
    // Both modules ask for their lessons and both reads fail. The course page itself still opens,
    // with 0% as its progress.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 2);
    QCOMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("0%"));
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QWidget* m1 = find(QStringLiteral("module_m1"));
    QTRY_VERIFY(shownIn(m1, QStringLiteral("moduleLessonsError")));
    // The prefix alone is compared, as the rest of the message depends on the failure.
    QVERIFY(textIn(m1, QStringLiteral("moduleLessonsError")).startsWith(QStringLiteral("تعذر تحميل الدروس: ")));
    // The card's list is read once more unless it shares the course load's own read; the failure
    // then stays, and closing and opening the card reads nothing.
    const int reads = requestCount(backend(), QStringLiteral("/rest/v1/lessons"));
    QVERIFY(reads == 2 || reads == 3);
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    // The error must go with the fold and come back on opening, without another request.
    QTRY_VERIFY(!shownIn(m1, QStringLiteral("moduleLessonsError")));
    QVERIFY(tapShown(header(QStringLiteral("m1"))));
    QTRY_VERIFY(shownIn(m1, QStringLiteral("moduleLessonsError")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), reads);
  }

  // c8 has an active enrollment but no modules. The percentage of 0 out of 0 lessons has to come
  // out as 0, and a course without lessons must not count as complete.
  void activeWithoutModules() {
    open(QStringLiteral("c8"));
    QVERIFY(shown(QStringLiteral("emptyModules")));
    QCOMPARE(text(QStringLiteral("coursePercent")), QStringLiteral("0%"));
    QCOMPARE(text(QStringLiteral("courseCounts")), QStringLiteral("0 من 0 درس مكتمل"));
    QVERIFY(!shown(QStringLiteral("courseComplete")));
    QCOMPARE(find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("المقرر"));
  }

  // The answer is given as raw JSON so that its type is part of the case: the text "true" and an
  // object saying allowed are both refused, and only the boolean shows the card.
  void chatCardOnlyForBooleanTrue_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("shown");
    QTest::addRow("true") << QByteArray("true") << true;
    QTest::addRow("text true") << QByteArray("\"true\"") << false;
    QTest::addRow("null") << QByteArray("null") << false;
    QTest::addRow("object") << QByteArray("{\"allowed\":true}") << false;
  }
  void chatCardOnlyForBooleanTrue() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, shown);
    // Set before open(), because the page asks for the permission while it loads.
    chatAnswer = tx::parseJson(answer);
    open(QStringLiteral("c8"));
    // The fetched variable hides the method of the same name, hence this->. There is no waiting
    // here, so the answer must have been applied by the time the loading view goes.
    QCOMPARE(this->shown(QStringLiteral("chatCard")), shown);
  }

  void failedChatCheckHidesOnlyTheChatCard() {
    // Registered under the same name as in init(), this handler takes the place of the one that
    // reads chatAnswer. The permission call then fails with status 500, which must cost the chat
    // card and nothing else on the page.
    backend().registerRpc(QStringLiteral("talvorix_student_can_see_course_chat"), [](const Json&, const lb::Caller&) {
      return lb::Reply::json(500, Json{{"code", "XX000"}, {"message", "boom"}});
    });
    open(QStringLiteral("c1"));
    QVERIFY(shown(QStringLiteral("enrolledView")));
    QVERIFY(!shown(QStringLiteral("chatCard")));
    QVERIFY(shown(QStringLiteral("module_m1")));
  }

  // The "shown" column names the widget that must be visible and "text" is what it says. A student
  // with no enrollment or a cancelled one may ask to join; one that is pending, expired or of some
  // other status gets a notice in place of the button.
  void previewByEnrollmentStatus_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::addRow("none") << "c2"
                          << "requestJoinButton"
                          << "انضمام للمقرر";
    QTest::addRow("pending") << "c3"
                             << "pendingNoticeText"
                             << "طلب انضمامك قيد المراجعة لدى المعلم.";
    QTest::addRow("expired")
        << "c4"
        << "expiredNoticeText"
        << "يوجد تسجيل سابق منتهٍ لهذا المقرر. يرجى التواصل مع المعلم لمعالجة التسجيل قبل إرسال طلب جديد.";
    QTest::addRow("cancelled") << "c5"
                               << "requestJoinButton"
                               << "انضمام للمقرر";
    // "suspended" is not one of the statuses with a notice of its own, so it falls to the general
    // one and does not offer to join.
    QTest::addRow("other status") << "c6"
                                  << "otherStatusNoticeText"
                                  << "حالة تسجيلك الحالية لا تسمح بإرسال طلب انضمام جديد. يرجى مراجعة المعلم.";
    // For c7 the newer enrollment e7b (January 2026, cancelled) decides, not the older active e7a
    // (January 2025). Taking any active row would wrongly open the course content.
    QTest::addRow("newest cancelled over older active") << "c7"
                                                        << "requestJoinButton"
                                                        << "انضمام للمقرر";
  }
  void previewByEnrollmentStatus() {
    QFETCH(QString, course);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    open(course);
    QVERIFY(this->shown(QStringLiteral("coursePreview")));
    // The enrolled view must not exist at all, not merely be hidden, so this uses find() and not
    // shown().
    QVERIFY(!find(QStringLiteral("enrolledView")));
    QVERIFY(this->shown(shown));
    QWidget* w = find(shown);
    // The expected widget is the join button or a notice's label, and the two have no common
    // text() to call.
    if (auto* button = qobject_cast<QPushButton*>(w)) QCOMPARE(button->text(), text);
    else QCOMPARE(qobject_cast<QLabel*>(w)->text(), text);
    // The table names the label inside a notice while this list names the notice itself. The
    // prefix test matches the two, so for "pendingNoticeText" the entry "pendingNotice" is skipped
    // and the other three must be absent.
    for (const char* other : {"requestJoinButton", "pendingNotice", "expiredNotice", "otherStatusNotice"})
      if (!shown.startsWith(QLatin1String(other))) QVERIFY2(!find(QLatin1String(other)), other);
    // Nothing of the content is read for a preview.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/modules")), 0);
    // The chat permission is a matter for enrolled students, so a preview does not ask for it.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/rpc/talvorix_student_can_see_course_chat")), 0);
  }

  void previewFeeLine_data() {
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("fee");
    // c2 costs 120 and has a null currency, so the number stands alone; c5 has both and shows "10
    // ILS".
    QTest::addRow("price without currency") << "c2"
                                            << "رسوم المقرر: 120";
    QTest::addRow("price with currency") << "c5"
                                         << "رسوم المقرر: 10 ILS";
    QTest::addRow("no price") << "c3"
                              << "";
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
    // The preview shows the bare grade, while the enrolled view puts a word before it. The subject
    // chip is hidden because c2 has no subject.
    QCOMPARE(text(QStringLiteral("gradeChip")), QStringLiteral("11"));
    QVERIFY(!shown(QStringLiteral("subjectChip")));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_course_preview")));
    QVERIFY(tap(find(QStringLiteral("requestJoinButton"))));
    // The request has to reach the backend before the notice appears, so this waits; after it the
    // button must be gone, which keeps the student from sending a second request.
    QTRY_VERIFY(find(QStringLiteral("pendingNotice")));
    QVERIFY(!find(QStringLiteral("requestJoinButton")));
    QVERIFY(snackTexts().contains(QStringLiteral("تم إرسال طلب الانضمام، بانتظار موافقة المعلم.")));
    const auto rows = backend().db().rowsWhere(QStringLiteral("enrollments"), QStringLiteral("course_id"), Json("c2"));
    // The fixture has no enrollment for c2, so this single row is the one the tap created.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(tx::textOf(rows[0], "status"), QStringLiteral("pending"));
    // The fee comes from the course's price of 120.
    QCOMPARE(tx::doubleOr(tx::field(rows[0], "fee")), 120.0);
    // Without a new load of the course.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 1);
  }

  void refusedJoinRequestShowsSafeMessage() {
    // Opened first on purpose: the page must still show the join button for the cancelled
    // enrollment. With the pending row already there, it would show the pending notice instead.
    open(QStringLiteral("c5"));
    // Another device has sent a request meanwhile: the repository refuses a second one.
    backend().db().insert(QStringLiteral("enrollments"), Json{{"id", "e5b"},
                                                              {"course_id", "c5"},
                                                              {"student_id", "u-me"},
                                                              {"status", "pending"},
                                                              {"created_at", "2026-02-01T10:00:00+00:00"}});
    QVERIFY(tap(find(QStringLiteral("requestJoinButton"))));
    // Exactly one message appears, and it is the general text, without the reason for the refusal.
    QTRY_COMPARE(snackTexts().size(), 1);
    QCOMPARE(snackTexts().constFirst(), kGeneric);
    // The button has to come back to life with its usual label, so that the student can try again.
    QTRY_VERIFY(find<QPushButton>(QStringLiteral("requestJoinButton"))->isEnabled());
    QCOMPARE(find<QPushButton>(QStringLiteral("requestJoinButton"))->text(), QStringLiteral("انضمام للمقرر"));
  }

  void missingCourseShowsErrorViewAndRetries() {
    // No course has this id. The page must end in its error view and not in a preview without
    // data.
    open(QStringLiteral("nope"));
    QVERIFY(shown(QStringLiteral("errorView")));
    QCOMPARE(text(QStringLiteral("errorTitle")), QStringLiteral("تعذر تحميل المقرر"));
    QCOMPARE(text(QStringLiteral("errorText")), kGeneric);
    QVERIFY(!find(QStringLiteral("coursePreview")));
    QVERIFY(saveScreenshot(host->page(), QStringLiteral("student_course_error")));
    // Cleared so that the final count covers the retry alone.
    backend().clearRequests();
    QVERIFY(tap(find(QStringLiteral("retryButton"))));
    QTRY_VERIFY(loaded() && shown(QStringLiteral("errorView")));
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 1);
  }

  void joinPageOpensFromTitleBarAndCard() {
    open(QStringLiteral("c1"));
    // The title bar action and the card must lead to the same page. The opener's name is passed to
    // QVERIFY2 to tell which of the two failed.
    for (const char* opener : {"joinCourseAction", "joinCourseCard"}) {
      QVERIFY2(tap(find(QLatin1String(opener))), opener);
      QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentJoinCoursePage"));
      QVERIFY(host->navigator.pop());
      // The course page has to be back on top before the next tap, as its widgets are looked up
      // anew each time round.
      QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentCoursePage"));
    }
    QVERIFY(tap(find(QStringLiteral("examsCard"))));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentExamListPage"));
    auto* exams = qobject_cast<StudentExamListPage*>(host->page());
    QVERIFY(exams);
    // The exam list gets the title along with the id from the course page.
    QCOMPARE((QStringList{exams->courseId(), exams->courseTitle()}),
             QStringList({QStringLiteral("c1"), QStringLiteral("Algebra")}));
    QVERIFY(host->navigator.pop());
    // Returning from the pages the course opens reads nothing again.
    QCOMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), 1);
  }

  // Folding a module open, reloading with F5 and coming back from a lesson change only what they
  // concern: the list stays where the student scrolled it, the open card stays open, and its
  // widgets are the same ones.
  void scrollPositionSurvivesFoldReloadAndReturn() {
    // Added on top of the rows from init(), so teacher t1 is already there.
    host->addRows(longCourseRows());
    open(QStringLiteral("c9"));
    // Waits for the last module's count, so that the list is filled before its scroll range is
    // measured.
    QTRY_COMPARE(textIn(find(QStringLiteral("module_lm12")), QStringLiteral("moduleProgressText")),
                 QStringLiteral("0 من 3 درس • 0%"));
    auto* list = find<QScrollArea>(QStringLiteral("courseList"));
    // A range this long keeps the middle well away from both ends. At the top, a lost scroll
    // position would look the same as one that was kept.
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 400);
    const int at = list->verticalScrollBar()->maximum() / 2;
    list->verticalScrollBar()->setValue(at);

    QWidget* card = find(QStringLiteral("module_lm7"));
    // lm7 is close to the middle of the twelve modules, near the position scrolled to.
    QVERIFY(tapShown(header(QStringLiteral("lm7"))));
    QTRY_VERIFY(shown(QStringLiteral("lesson_lm7-3")));
    // Lets pending layout work run first; otherwise a jump it causes would come after the offset
    // was read and go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(scrollOf(host->page(), QStringLiteral("courseList")), at);
    // This row and the card above are compared by pointer after the reload, which shows that they
    // were updated in place and not built again.
    QWidget* lessonRow = find(QStringLiteral("lesson_lm7-2"));

    const int loads = requestCount(backend(), QStringLiteral("/rest/v1/courses"));
    QTest::keyClick(host->page(), Qt::Key_F5);
    // Waiting for the new course request proves that F5 started a load, as the page already counts
    // as loaded before the key press.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/courses")), loads + 1);
    QTRY_VERIFY(loaded());
    // Requests have not been cleared since the start, so this is twelve reads from opening the
    // page and twelve from F5.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 2 * 12);
    QTRY_VERIFY(shown(QStringLiteral("lesson_lm7-3")));
    QCoreApplication::processEvents();
    QCOMPARE(scrollOf(host->page(), QStringLiteral("courseList")), at);
    QCOMPARE(find(QStringLiteral("module_lm7")), card);
    QCOMPARE(find(QStringLiteral("lesson_lm7-2")), lessonRow);

    auto* coursePage = page();
    QVERIFY(tapShown(lessonRow));
    QTRY_COMPARE(host->page()->objectName(), QStringLiteral("StudentLessonPage"));
    QTRY_VERIFY(host->find(QStringLiteral("materialsHeading"))->isVisibleTo(host->page()));
    // The lesson page has shown its content by now, so the counts that follow belong to the return
    // alone.
    backend().clearRequests();
    QVERIFY(leavePage(host->navigator, Leave::BackButton));
    QTRY_COMPARE(host->page(), static_cast<QWidget*>(coursePage));
    // Coming back refreshes progress with one lesson read per module, 12 and not 24.
    QTRY_COMPARE(requestCount(backend(), QStringLiteral("/rest/v1/lessons")), 12);
    QTRY_COMPARE(textIn(find(QStringLiteral("module_lm12")), QStringLiteral("moduleProgressText")),
                 QStringLiteral("0 من 3 درس • 0%"));
    QCoreApplication::processEvents();
    QCOMPARE(scrollOf(host->page(), QStringLiteral("courseList")), at);
    // The fold state must outlast the return too: lm7 is still open, and the next check shows that
    // its card is the same widget.
    QVERIFY(shown(QStringLiteral("lesson_lm7-3")));
    QCOMPARE(find(QStringLiteral("module_lm7")), card);
  }
};

// The test class is defined in this .cpp and uses Q_OBJECT, so the moc output has to be included
// after it.
QTEST_MAIN(TstStudentCoursePage)
#include "tst_student_course_page.moc"
