/*
 * Checks how a student's course data is read and written: catalogue, own enrollments, modules,
 * lessons, materials, progress and requests to join. The tests run the repository against a small
 * seeded backend and compare both the result and the requests behind it. Most reads share one
 * table in which a row holds a call, its expected ids and the exact request list. Course reads
 * take two steps, the courses and then the public profiles of their teachers, and several tests
 * look at what happens when the second step finds nothing or fails. Each test run builds its own
 * fixture, so writes and dropped tables don't carry over.
 */
#include "app/features/students/data/course_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

using Run = std::function<QString(CourseRepository&)>;
// Lets QTest keep the std::function in a table column and QFETCH read it back. It must stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Run)

namespace {

// Has to match the student_id in the seed; a different id would leave this student without
// enrollments or progress.
const QString kMe = QStringLiteral("u-me");
const QString kNotSignedIn = QStringLiteral("المستخدم غير مسجل الدخول.");

// Teacher t1 has a public profile with padded values, t2 has none. c3 is not published, c4 has no
// teacher. The signed-in student u-me is active in c1 and c2 and was cancelled in c3.
const char* kSeed = R"json({
  "subjects": [{"id": "sub1", "name": "Mathematics", "icon": "calc"}],
  "teacher_public_profiles": [
    {"id": "t1", "full_name": "  Ahmed Saleh ", "governorate": "Nablus", "city": " Jenin ", "address": null,
     "specialization": "Algebra teacher"}
  ],
  "courses": [
    {"id": "c1", "title": "Algebra", "description": "Equations", "grade": "10", "teacher_id": "t1", "cover_url": null,
     "price": 100, "currency": "ILS", "duration_days": 30, "is_published": true, "join_code": "ALG123", "subject_id": "sub1"},
    {"id": "c2", "title": "Biology", "description": "Cells", "grade": "11", "teacher_id": "t2", "cover_url": null,
     "price": 80.5, "currency": "ILS", "duration_days": 60, "is_published": true, "join_code": "BIO777", "subject_id": null},
    {"id": "c3", "title": "Chemistry", "description": "Atoms", "grade": "12", "teacher_id": "t1", "cover_url": null,
     "price": 90, "currency": "ILS", "duration_days": 30, "is_published": false, "join_code": "CHE000", "subject_id": null},
    {"id": "c4", "title": "Drawing", "description": null, "grade": null, "teacher_id": null, "cover_url": null,
     "price": 0, "currency": "ILS", "duration_days": null, "is_published": true, "join_code": null, "subject_id": null}
  ],
  "enrollments": [
    {"id": "e1", "course_id": "c1", "student_id": "u-me", "status": "active", "start_date": "2024-01-01", "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-01-01T10:00:00+00:00"},
    {"id": "e2", "course_id": "c2", "student_id": "u-me", "status": "active", "start_date": "2024-03-01", "end_date": null,
     "fee": 80.5, "paid": 0, "notes": null, "created_at": "2024-03-01T10:00:00+00:00"},
    {"id": "e3", "course_id": "c3", "student_id": "u-me", "status": "cancelled", "start_date": null, "end_date": null,
     "fee": 90, "paid": 0, "notes": null, "created_at": "2024-04-01T10:00:00+00:00"},
    {"id": "e4", "course_id": "c1", "student_id": "u-other", "status": "active", "start_date": null, "end_date": null,
     "fee": 100, "paid": 0, "notes": null, "created_at": "2024-05-01T10:00:00+00:00"}
  ],
  "modules": [
    {"id": "m1", "course_id": "c1", "title": "Second", "description": null, "sort_order": 2},
    {"id": "m2", "course_id": "c1", "title": "First", "description": null, "sort_order": 1},
    {"id": "m3", "course_id": "c2", "title": "Only", "description": null, "sort_order": 1}
  ],
  "lessons": [
    {"id": "l1", "module_id": "m1", "title": "L1", "description": null, "sort_order": 2, "duration_minutes": 10,
     "is_preview": false, "is_published": true},
    {"id": "l2", "module_id": "m1", "title": "L2", "description": null, "sort_order": 1, "duration_minutes": 10,
     "is_preview": false, "is_published": false},
    {"id": "l3", "module_id": "m2", "title": "L3", "description": null, "sort_order": 1, "duration_minutes": 5,
     "is_preview": true, "is_published": true}
  ],
  "materials": [
    {"id": "mat1", "lesson_id": "l1", "title": "Sheet", "type": "pdf", "storage_path": "t1/l1/sheet.pdf",
     "external_url": null, "description": null, "sort_order": 2},
    {"id": "mat2", "lesson_id": "l1", "title": "Video", "type": "video", "storage_path": null,
     "external_url": null, "description": null, "sort_order": 1}
  ],
  "lesson_progress": [
    {"id": "p1", "lesson_id": "l3", "student_id": "u-me", "progress_percent": 100.0, "watched_seconds": 0,
     "completed_at": "2024-02-01T10:00:00", "updated_at": "2024-02-01T10:00:00"}
  ]
})json";

// Loads the seed and creates the materials bucket, but signs nobody in. Tests that need a session
// start it themselves, which lets signedOut use the same fixture.
struct CourseRepositoryFixture : AppFixture {
  // Without the profiles, their read fails.
  explicit CourseRepositoryFixture(bool withProfiles = true) {
    addRows(kSeed);
    // Breaks just the profile table after seeding, so the course and enrollment reads still
    // succeed and only the second step fails.
    if (!withProfiles) breakTable(backend.db(), "teacher_public_profiles");
    backend.storage().createBucket("course-materials", false);
  }
};

// Reduces an optional row to text for the result column. "none" stands for no row, which keeps it
// apart from a row whose id is empty.
template <class View>
QString idOr(const std::optional<Held<View>>& row) {
  return row ? tx::textOf(row->json(), "id") : QStringLiteral("none");
}

// The columns shared by the catalogue and the join-code lookup. Reading a course by id uses a
// similar list without join_code, which is why those rows spell theirs out.
const QString kCatalogue = QStringLiteral(
    "select=id,title,description,grade,teacher_id,cover_url,price,currency,duration_days,is_published,join_code,"
    "subject:subjects(id,name,icon)");
// Left without its id filter, because each row adds the teacher ids in the order its own courses
// produce them.
const QString kProfiles =
    QStringLiteral("GET /rest/v1/teacher_public_profiles?select=id,full_name,governorate,city,address,specialization");

// A course's teacher as read beside it: name, governorate, city, address, specialization.
QStringList teacherOf(const CourseRow& course) {
  // The order here is the order of the expected lists in the tests below; changing one means
  // changing the others.
  return {course.teacherName(), course.teacherGovernorate(), course.teacherCity(), course.teacherAddress(),
          course.teacherSpecialization()};
}

}  // namespace

class TstCourseRepository : public QObject {
  Q_OBJECT
 private slots:
  // An empty request list means that the call must be answered without any traffic. The [one] mark
  // stands on the reads that give an optional row, not on those that give a list.
  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");

    // c3 is unpublished and drops out; the rest are sorted by title. c4 has no teacher, so the
    // profile read asks for t1 and t2 alone.
    QTest::addRow("available courses") << Run([](auto& r) { return idList(testing::await(r.getAvailableCourses()).replyRows()); })
                                       << "c1,c2,c4"
                                       << QStringList{"GET /rest/v1/courses?" + kCatalogue +
                                                          "&is_published=eq.true&order=title.asc.nullslast",
                                                      kProfiles + "&id=in.(t1,t2)"};
    // e3 is cancelled and e4 belongs to another student. The newest comes first, so e2 from March
    // precedes e1 from January, and the teacher ids follow that order: t2, t1.
    QTest::addRow("my courses")
        << Run([](auto& r) { return idList(testing::await(r.getMyCourses()).replyRows()); }) << "e2,e1"
        << QStringList{
               "GET /rest/v1/enrollments?select=id,status,start_date,end_date,fee,paid,course:courses(id,title,"
               "description,grade,teacher_id,cover_url,is_published,duration_days,subject:subjects(id,name,icon))"
               "&student_id=eq.u-me&status=eq.active&order=created_at.desc.nullslast",
               kProfiles + "&id=in.(t2,t1)"};
    // This read has no is_published filter, so c3, which the catalogue hides, is still found by
    // its id.
    QTest::addRow("course by id, unpublished too")
        << Run([](auto& r) { return idOr(testing::await(r.getCourseById("c3"))); }) << "c3"
        << QStringList{
               "GET /rest/v1/courses?select=id,title,description,grade,teacher_id,cover_url,price,currency,"
               "duration_days,is_published,subject:subjects(id,name,icon)&id=eq.c3 [one]",
               kProfiles + "&id=in.(t1)"};
    // With no course there is no teacher to look up, so the second request must be missing.
    QTest::addRow("missing course")
        << Run([](auto& r) { return idOr(testing::await(r.getCourseById("nope"))); }) << "none"
        << QStringList{
               "GET /rest/v1/courses?select=id,title,description,grade,teacher_id,cover_url,price,currency,"
               "duration_days,is_published,subject:subjects(id,name,icon)&id=eq.nope [one]"};
    // "  alg123 " has to reach the backend as ALG123, because the filter is an exact match on the
    // stored code.
    QTest::addRow("join code trimmed and upper-cased")
        << Run([](auto& r) { return idOr(testing::await(r.findCourseByJoinCode("  alg123 "))); }) << "c1"
        << QStringList{"GET /rest/v1/courses?" + kCatalogue + "&join_code=eq.ALG123&is_published=eq.true [one]",
                       kProfiles + "&id=in.(t1)"};
    // The code CHE000 does belong to c3, but the published filter keeps it from being found, and
    // no profile read follows.
    QTest::addRow("join code of an unpublished course")
        << Run([](auto& r) { return idOr(testing::await(r.findCourseByJoinCode("CHE000"))); }) << "none"
        << QStringList{"GET /rest/v1/courses?" + kCatalogue + "&join_code=eq.CHE000&is_published=eq.true [one]"};
    // Nothing is left after trimming, so the answer is none without asking the backend.
    QTest::addRow("blank join code") << Run([](auto& r) { return idOr(testing::await(r.findCourseByJoinCode("   "))); })
                                     << "none" << QStringList{};
    // Seeded as m1, m2 but with sort_order 2 and 1, so the result shows the sorting and not the
    // order of insertion.
    QTest::addRow("modules")
        << Run([](auto& r) { return idList(testing::await(r.getModules("c1"))); }) << "m2,m1"
        << QStringList{
               "GET /rest/v1/modules?select=id,course_id,title,description,sort_order&course_id=eq.c1"
               "&order=sort_order.asc.nullslast"};
    // The ids c2, blank, c1, c2 become in.(c2,c1): blanks and repeats are dropped and the first
    // occurrence keeps its place. The result follows sort_order across both courses, 1, 1, 2,
    // which puts m2 and m3 ahead of m1.
    QTest::addRow("modules of courses, ids cleaned")
        << Run([](auto& r) {
             return idList(testing::await(r.getModulesForCourses({"c2", "", "c1", "c2"})));
           })
        << "m2,m3,m1"
        << QStringList{
               "GET /rest/v1/modules?select=id,course_id,title,description,sort_order&course_id=in.(c2,c1)"
               "&order=sort_order.asc.nullslast"};
    // Two blanks leave no id at all, so the call returns an empty list instead of sending an empty
    // in.() filter.
    QTest::addRow("modules of no course") << Run([](auto& r) {
      return idList(testing::await(r.getModulesForCourses({"", ""})));
    }) << "" << QStringList{};
    // l2 would come first by sort_order but is unpublished, so l1 is all that remains of m1.
    QTest::addRow("published lessons")
        << Run([](auto& r) { return idList(testing::await(r.getLessons("m1"))); }) << "l1"
        << QStringList{
               "GET /rest/v1/lessons?select=id,module_id,title,description,sort_order,duration_minutes,"
               "is_preview,is_published&module_id=eq.m1&is_published=eq.true&order=sort_order.asc.nullslast"};
    // l3 has sort_order 1 and l1 has 2, so the lesson of the second module comes first: the
    // sorting runs over all lessons together, not module by module.
    QTest::addRow("lessons of modules, ids cleaned")
        << Run([](auto& r) {
             return idList(testing::await(r.getLessonsForModules({"m1", "m2", "m1", ""})));
           })
        << "l3,l1"
        << QStringList{
               "GET /rest/v1/lessons?select=id,module_id,title,description,sort_order,duration_minutes,"
               "is_preview,is_published&module_id=in.(m1,m2)&is_published=eq.true&order=sort_order.asc.nullslast"};
    QTest::addRow("lessons of no module")
        << Run([](auto& r) { return idList(testing::await(r.getLessonsForModules({}))); }) << "" << QStringList{};
    // Unlike the lists, this read also finds an unpublished lesson. It brings the module along,
    // and that is how the course of a lesson is known.
    QTest::addRow("lesson by id, unpublished too")
        << Run([](auto& r) {
             auto row = testing::await(r.getLessonById("l2"));
             // Reads the embedded module: l2 lies in m1, and m1 belongs to c1.
             return idOr(row) + "/" + tx::textOf(tx::field(row->json(), "module"), "course_id");
           })
        << "l2/c1"
        << QStringList{
               "GET /rest/v1/lessons?select=id,module_id,title,description,sort_order,duration_minutes,"
               "is_preview,is_published,module:modules(id,course_id,title)&id=eq.l2 [one]"};
    // mat2 comes first by sort_order although it has neither a path nor a link; such materials are
    // returned as they are.
    QTest::addRow("materials")
        << Run([](auto& r) { return idList(testing::await(r.getMaterials("l1"))); }) << "mat2,mat1"
        << QStringList{
               "GET /rest/v1/materials?select=id,lesson_id,title,type,storage_path,external_url,description,"
               "sort_order&lesson_id=eq.l1&order=sort_order.asc.nullslast"};
    // Filtered by lesson and by student, so only the signed-in student's own progress can be
    // returned.
    QTest::addRow("lesson progress")
        << Run([](auto& r) { return idOr(testing::await(r.getLessonProgress("l3"))); }) << "p1"
        << QStringList{
               "GET /rest/v1/lesson_progress?select=id,lesson_id,student_id,progress_percent,watched_seconds,"
               "completed_at,updated_at&lesson_id=eq.l3&student_id=eq.u-me [one]"};
    // Status is not filtered: the newest row counts whatever its state. e4 is a newer enrollment
    // in c1 but another student's, so the student filter is what makes e1 the answer.
    QTest::addRow("my newest enrollment")
        << Run([](auto& r) { return idOr(testing::await(r.getMyEnrollment("c1"))); }) << "e1"
        << QStringList{
               "GET /rest/v1/enrollments?select=id,course_id,student_id,status,start_date,end_date,fee,paid,"
               "notes,created_at&course_id=eq.c1&student_id=eq.u-me&order=created_at.desc.nullslast&limit=1 [one]"};
  }
  // Runs once per row on a fresh backend, so the request list holds only what that one call sent.
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    QCOMPARE(run(repo), result);
    // Compares the whole list in order; an extra, missing or reordered request fails the row even
    // when the result is right.
    QCOMPARE(describedRequests(fx.backend), requests);
    QVERIFY(fx.backend.unhandled().isEmpty());
  }

  // The teacher's public name and place are read beside the course, trimmed, empty where missing.
  void teacherValuesAreTrimmedOrEmpty() {
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    const HeldRows<CourseRow> rows = testing::await(repo.getAvailableCourses());
    QCOMPARE(rows.size(), 3);
    // The seeded name and city carry blanks around them and the address is null: the blanks are
    // trimmed away and the null reads as an empty string.
    QCOMPARE(teacherOf(rows[0]), (QStringList{"Ahmed Saleh", "Nablus", "Jenin", "", "Algebra teacher"}));
    // c2 names teacher t2, who has no public profile.
    QCOMPARE(teacherOf(rows[1]), (QStringList{"", "", "", "", ""}));
    // c4 has no teacher at all, which must read the same as a teacher without a profile.
    QCOMPARE(teacherOf(rows[2]), (QStringList{"", "", "", "", ""}));
    // The row stays as read, its embedded subject included; nothing is written into it.
    QCOMPARE(tx::dumpJson(rows.replyRows()[0]),
             QByteArray(R"({"id":"c1","title":"Algebra","description":"Equations","grade":"10","teacher_id":"t1",)"
                        R"("cover_url":null,"price":100,"currency":"ILS","duration_days":30,"is_published":true,)"
                        R"("join_code":"ALG123","subject":{"id":"sub1","name":"Mathematics","icon":"calc"}})"));
  }

  // The teacher's details are an extra: if their read fails, the courses must still arrive and the
  // error must not reach the caller.
  void failedProfileReadLeavesTheTeacherEmpty() {
    CourseRepositoryFixture fx(false);
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    const HeldRows<CourseRow> rows = testing::await(repo.getAvailableCourses());
    QCOMPARE(idList(rows.replyRows()), QString("c1,c2,c4"));
    // Row 0 is c1, whose teacher does have a profile in the seed, so these blanks come from the
    // failed read and not from missing data.
    QCOMPARE(teacherOf(rows[0]), (QStringList{"", "", "", "", ""}));
    const HeldRows<EnrollmentRow> mine = testing::await(repo.getMyCourses());
    QCOMPARE(idList(mine.replyRows()), QString("e2,e1"));
    // Index 1 is e1, again on c1, so the enrollment path is shown to survive the same failure.
    QCOMPARE(teacherOf(mine[1].course()), (QStringList{"", "", "", "", ""}));
  }

  void myCoursesCarryTheTeacherOfTheirCourse() {
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    const HeldRows<EnrollmentRow> rows = testing::await(repo.getMyCourses());
    QCOMPARE(idList(rows.replyRows()), QString("e2,e1"));
    // The list runs e2, e1, so index 1 is the enrollment in c1 and index 0 the one in c2, whose
    // teacher has no profile.
    QCOMPARE(rows[1].course().teacherName(), QString("Ahmed Saleh"));
    QCOMPARE(rows[1].course().id(), QString("c1"));
    QCOMPARE(rows[0].course().teacherName(), QString());
    QCOMPARE(rows[1].status(), QString("active"));
    // The teacher stays with the row through a copy of it and a filter.
    QCOMPARE(rows.held(1).course().teacherName(), QString("Ahmed Saleh"));
    // Filtering moves e1 from index 1 to index 0. The teacher must move with it; a lookup by the
    // old position would give the wrong course's teacher.
    QCOMPARE(rows.filtered([](const EnrollmentRow& e) { return e.id() == "e1"; })[0].course().teacherCity(),
             QString("Jenin"));
  }

  // Each row aims at one searchable value. The results keep the catalogue's title order.
  void search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("result");
    // A blank query is no filter, so the whole published catalogue comes back.
    QTest::addRow("blanks give every published course") << "   "
                                                        << "c1,c2,c4";
    QTest::addRow("title, any case, padded") << "  ALGE "
                                             << "c1";
    // The city is held in the teacher's profile, not in the course row, so this matches only if
    // the search has the profiles too. The same teacher's c3 stays out because it is unpublished.
    QTest::addRow("teacher city only") << "jenin"
                                       << "c1";
    QTest::addRow("subject name") << "mathem"
                                  << "c1";
    // Part of a code is enough here, and case is ignored: bio7 matches BIO777. The join-code
    // lookup, by contrast, asks for the full code.
    QTest::addRow("join code") << "bio7"
                               << "c2";
    QTest::addRow("id") << "c4"
                        << "c4";
    QTest::addRow("description") << "cells"
                                 << "c2";
    // c3 bears exactly this title but is unpublished, so searching can't reveal it.
    QTest::addRow("unpublished course never") << "chemistry"
                                              << "";
    QTest::addRow("no match") << "physics"
                              << "";
  }
  void search() {
    QFETCH(QString, query);
    QFETCH(QString, result);
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    QCOMPARE(idList(testing::await(repo.searchCourses(query)).replyRows()), result);
  }

  void materialSignedUrl() {
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student);  // the materials bucket is read by signed-in users only
    fx.backend.storage().putObject("course-materials", "t1/l1/sheet.pdf", "PDF", "application/pdf");
    CourseRepository repo(*fx.client);
    // A path of blanks is refused in the client; the empty request log on the next line shows that
    // the backend was not asked.
    QCOMPARE(outcomeOf(repo.createMaterialSignedUrl("  ")), operationFailure("مسار الملف غير موجود."));
    QVERIFY(fx.backend.requests().isEmpty());

    const QString link = testing::await(repo.createMaterialSignedUrl("t1/l1/sheet.pdf"));
    const auto signs = fx.backend.requestsTo("/storage/v1/object/sign/");
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs[0].path, QStringLiteral("/storage/v1/object/sign/course-materials/t1/l1/sheet.pdf"));
    // expiresIn is in seconds, so a material's link lasts one hour.
    QCOMPARE(signs[0].body, QByteArray(R"({"expiresIn":3600})"));
    // The token after the question mark varies, so the comparison stops just before its value.
    QVERIFY2(link.startsWith(fx.backend.baseUrl() + "/storage/v1/object/sign/course-materials/t1/l1/sheet.pdf?token="),
             qPrintable(link));
  }

  void saveLessonProgressUpsertsOneRow() {
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    // A fixed instant with milliseconds, so the exact timestamp text can be expected in the
    // request body.
    tx::ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(7, 30, 15, 250), Qt::UTC));
    tx::Clock::install(&clock);
    CourseRepository repo(*fx.client);
    testing::await(repo.saveLessonProgress("l1"));
    // Moves the second save an hour on, so the stored row tells which of the two writes won.
    clock.advance(std::chrono::hours(1));
    testing::await(repo.saveLessonProgress("l1"));
    // Taken out before the checks: a failing QCOMPARE leaves the function at once, and the
    // installed pointer would then refer to a clock that no longer exists.
    tx::Clock::install(nullptr);

    const auto writes = dataRequests(fx.backend);
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].method, QStringLiteral("POST"));
    // Names the pair that identifies a progress row, so saving the same lesson again meets the
    // first row instead of adding one.
    QCOMPARE(queryOf(writes[0]), QStringList{"on_conflict=lesson_id,student_id"});
    // merge-duplicates turns the insert into an update on conflict, and return=minimal asks for no
    // row in the reply.
    QCOMPARE(writes[0].header("prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));
    // Local time (the tests run in Asia/Jerusalem, UTC+3 in June) without an offset.
    QCOMPARE(writes[0].body, QByteArray(R"({"lesson_id":"l1","student_id":"u-me","progress_percent":100.0,)"
                                        R"("watched_seconds":0,"completed_at":"2024-06-01T10:30:15.250",)"
                                        R"("updated_at":"2024-06-01T10:30:15.250"})"));
    const JsonList rows = fx.backend.db().rowsWhere("lesson_progress", "lesson_id", "l1");
    // Two writes, one row.
    QCOMPARE(rows.size(), 1);
    // 07:30:15.250 UTC is 10:30:15.250 local time; the hour added before the second save makes it
    // 11:30:15.250.
    QCOMPARE(tx::textOf(rows[0], "completed_at"), QString("2024-06-01T11:30:15.250"));
  }

  // Signed out, the reads of personal data come back empty while the writes fail with a message.
  // Neither may send a request.
  void signedOut() {
    CourseRepositoryFixture fx;
    CourseRepository repo(*fx.client);
    QVERIFY(testing::await(repo.getMyCourses()).replyRows().isEmpty());
    QVERIFY(!testing::await(repo.getLessonProgress("l3")));
    QVERIFY(!testing::await(repo.getMyEnrollment("c1")));
    QCOMPARE(outcomeOf(repo.saveLessonProgress("l1")), operationFailure(kNotSignedIn));
    QCOMPARE(outcomeOf(repo.requestCourseEnrollment("c4", 10.0)), operationFailure(kNotSignedIn));
    // Has to stand before the catalogue call below, which does send one.
    QVERIFY(fx.backend.requests().isEmpty());
    // The catalogue is asked without a check of the client's; the backend shows it only to users.
    QCOMPARE(idList(testing::await(repo.getAvailableCourses()).replyRows()), QString());
    QCOMPARE(fx.backend.requestsTo("/rest/v1/courses").size(), 1);
  }

  // An outcome is either "ok" or the full failure text. The newest enrollment's status decides:
  // none or cancelled lets a new request through, the others listed here refuse it.
  void enrollmentRequest_data() {
    QTest::addColumn<QString>("newestStatus");  // empty: no earlier enrollment
    QTest::addColumn<bool>("withFee");
    QTest::addColumn<QString>("outcome");
    QTest::addRow("no enrollment, fee given") << "" << true << "ok";
    QTest::addRow("no enrollment, no fee") << "" << false << "ok";
    QTest::addRow("cancelled") << "cancelled" << true << "ok";
    QTest::addRow("active") << "active" << true << operationFailure("أنت مشترك بالفعل في هذا المقرر.");
    QTest::addRow("pending") << "pending" << true << operationFailure("لديك طلب انضمام قيد المراجعة لهذا المقرر.");
    // An expired enrollment blocks as well, with its own message: the old record has to be dealt
    // with first so that its payments are kept.
    QTest::addRow("expired") << "expired" << true
                             << operationFailure(
                                    "انتهى التسجيل السابق. يلزم معالجة حالة التسجيل المنتهي قبل إرسال طلب "
                                    "انضمام جديد، مع الحفاظ على السجل المالي السابق.");
    // A status without a message of its own falls to a general one that ends with the status
    // itself.
    QTest::addRow("other status") << "suspended" << true
                                  << operationFailure("لا يمكن إرسال طلب انضمام بسبب حالة التسجيل الحالية: suspended");
    // The capital A is enough to miss the active case, so this lands in the general message and
    // not in "already enrolled".
    QTest::addRow("status compared exactly")
        << "Active" << false << operationFailure("لا يمكن إرسال طلب انضمام بسبب حالة التسجيل الحالية: Active");
  }
  void enrollmentRequest() {
    QFETCH(QString, newestStatus);
    QFETCH(bool, withFee);
    QFETCH(QString, outcome);
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    // An older active row under the newest one: only the newest decides.
    fx.backend.db().insert("enrollments", Json{{"id", "old"},
                                               {"course_id", "c4"},
                                               {"student_id", "u-me"},
                                               {"status", "active"},
                                               {"created_at", "2023-01-01T00:00:00+00:00"}});
    // With a newer row present, the older active one must be ignored: under a cancelled row the
    // request goes through although the old row is active. With no status given, the old row is
    // removed too, leaving c4 without enrollments.
    if (!newestStatus.isEmpty())
      fx.backend.db().insert("enrollments", Json{{"id", "newest"},
                                                 {"course_id", "c4"},
                                                 {"student_id", "u-me"},
                                                 {"status", tx::toStd(newestStatus)},
                                                 {"created_at", "2024-01-01T00:00:00+00:00"}});
    else fx.backend.db().remove("enrollments", [](const Json& row) { return row["id"] == "old"; });
    // 2 when a newest row was added, otherwise 0; the checks at the end count from here.
    const int before = fx.backend.db().rowsWhere("enrollments", "course_id", "c4").size();

    CourseRepository repo(*fx.client);
    // Left empty when the caller gives no fee, which is not the same as a fee of zero on the way
    // in.
    std::optional<double> fee;
    if (withFee) fee = 150.0;
    Json inserted;
    QString result;
    // Written out instead of using outcomeOf because the inserted row is needed for the checks
    // further down.
    try {
      inserted = testing::await(repo.requestCourseEnrollment("c4", fee));
      result = "ok";
    } catch (const tx::Failure& e) {
      // Built as type, bar, message, the same form the expected failure texts have, so both can be
      // compared as plain strings.
      result = e.typeName() + "|" + e.message();
    }
    QCOMPARE(result, outcome);

    const auto posts = fx.backend.requestsTo("/rest/v1/enrollments", "POST");
    const JsonList after = fx.backend.db().rowsWhere("enrollments", "course_id", "c4");
    // A refusal must happen before the insert: no POST was sent and the number of rows is
    // unchanged. The checks after this block apply to accepted requests only.
    if (outcome != "ok") {
      QVERIFY(posts.isEmpty());
      QCOMPARE(after.size(), before);
      return;
    }
    QCOMPARE(posts.size(), 1);
    QCOMPARE(queryOf(posts[0]), QStringList{"select=*"});
    // Asks for the new row as a single object, which is what the caller receives.
    QCOMPARE(posts[0].header("accept"), QByteArray("application/vnd.pgrst.object+json"));
    // A missing fee is sent as 0.0, not as null, and paid starts at 0. The status is pending, so a
    // request alone doesn't make the student active.
    QCOMPARE(posts[0].body,
             withFee ? QByteArray(R"({"course_id":"c4","student_id":"u-me","status":"pending","fee":150.0,"paid":0})")
                     : QByteArray(R"({"course_id":"c4","student_id":"u-me","status":"pending","fee":0.0,"paid":0})"));
    QCOMPARE(after.size(), before + 1);
    QCOMPARE(tx::textOf(inserted, "status"), QString("pending"));
    // The request body carries no id, so the one in the returned row was given by the backend.
    QVERIFY(!tx::textOf(inserted, "id").isEmpty());
    // The earlier rows are left as they were.
    if (!newestStatus.isEmpty())
      QCOMPARE(tx::textOf(fx.backend.db().rowsWhere("enrollments", "id", "newest").first(), "status"), newestStatus);
  }

  // Errors from storage and from the tables keep their own type here. The attachment service
  // behaves differently and wraps them in a message of its own.
  void backendFailuresPassUnchanged() {
    CourseRepositoryFixture fx;
    fx.signInAs(Role::Student, kMe);
    CourseRepository repo(*fx.client);
    // Comes before dropAll so that the missing object, not a missing table, causes this failure.
    QVERIFY(outcomeOf(repo.createMaterialSignedUrl("missing/file.pdf")).startsWith("StorageException|"));
    fx.backend.db().dropAll();
    QVERIFY(outcomeOf(repo.getLessonProgress("l3")).startsWith("PostgrestException|"));
    QVERIFY(outcomeOf(repo.getMyCourses()).startsWith("PostgrestException|"));
    // The call has to read the earlier enrollments before it can insert, and with the tables gone
    // a backend error must not be taken for "no enrollment".
    QVERIFY(outcomeOf(repo.requestCourseEnrollment("c4", std::nullopt)).startsWith("PostgrestException|"));
  }
};

// As the class is declared in this .cpp file, its generated .moc is included last, once the whole
// class is known.
QTEST_MAIN(TstCourseRepository)
#include "tst_course_repository.moc"
