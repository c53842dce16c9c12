/*
 * Exercises a grading repository against the test fixture's backend and pins the outcome of a
 * call, the requests it sent and the rows it left stored. The data-driven tests pass the call
 * itself as a Run, so reads() and refusals() can build a fresh fixture and repository and then run
 * it there. Refusal rows also carry a request count, which shows how far the climb from assignment
 * to lesson, module and course got before it stopped. The tests share the rows in kTables, so
 * changing an id, a date or a null there shifts expected orders and counts.
 */
#include "app/features/teacher/data/grading_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <functional>
#include <limits>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

const QString kSignedOut = QStringLiteral("يجب تسجيل الدخول بحساب المعلم.");

using Run = std::function<QString(GradingRepository&)>;

// t-me owns c1 and the course with the empty id; t-other owns c2. Module m0 has no course id, so
// its lesson l0 climbs to the course with the empty id.
const char* kTables = R"json({
  "courses": [{"id": "c1", "teacher_id": "t-me", "title": "Algebra"},
              {"id": "c2", "teacher_id": "t-other", "title": "Theirs"},
              {"id": "", "teacher_id": "t-me", "title": "Odd"}],
  "modules": [{"id": "m1", "course_id": "c1", "title": "M1"},
              {"id": "mx", "course_id": "c2", "title": "MX"},
              {"id": "m0", "course_id": null, "title": "M0"}],
  "lessons": [{"id": "l1", "module_id": "m1", "title": "L1"},
              {"id": "l2", "module_id": "m1", "title": "L2"},
              {"id": "lx", "module_id": "mx", "title": "LX"},
              {"id": "l0", "module_id": "m0", "title": "L0"}],
  "assignments": [
    {"id": "a1", "lesson_id": "l1", "course_id": "c1", "title": "One", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "a2", "lesson_id": "l1", "course_id": "c1", "title": "Two", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": "2024-01-03T00:00:00+00:00"},
    {"id": "a3", "lesson_id": "l2", "course_id": "c1", "title": "Three", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null},
    {"id": "ax", "lesson_id": "lx", "course_id": "c2", "title": "Theirs", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null},
    {"id": "an", "lesson_id": null, "course_id": "c1", "title": "Loose", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null},
    {"id": "locked", "lesson_id": "l2", "course_id": "c1", "title": "Locked", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null},
    {"id": "hidden", "lesson_id": "l2", "course_id": "c1", "title": "Hidden", "instructions": null, "due_at": null,
     "max_score": 10, "created_at": null}
  ],
  "assignment_submissions": [
    {"id": "s1", "assignment_id": "a1", "student_id": "st1", "score": null, "teacher_feedback": "old",
     "submitted_at": "2024-02-01T00:00:00+00:00", "graded_at": null},
    {"id": "s2", "assignment_id": "a1", "student_id": "st2", "score": null, "teacher_feedback": null,
     "submitted_at": "2024-02-03T00:00:00+00:00", "graded_at": null},
    {"id": "s3", "assignment_id": "a2", "student_id": "st1", "score": null, "teacher_feedback": null,
     "submitted_at": null, "graded_at": null}
  ]
})json";

// Leaves the client signed out after construction, which signedOut() relies on; the other tests go
// through RuledFixture, which signs in for them.
struct TeacherAssignmentsFixture : AppFixture {
  explicit TeacherAssignmentsFixture(AccessRules rules = AccessRules::Enforced) : AppFixture(rules) { addRows(kTables); }
  void signIn(const QString& id = QStringLiteral("t-me")) { signInAs(Role::Teacher, id); }
};

// The full column list, expected when assignments are listed, inserted or updated. The lookup
// before an update or delete asks for id, lesson_id and course_id alone.
const QString kAssignmentSelect = "select=id,lesson_id,course_id,title,instructions,due_at,max_score,created_at";

// The backend's rules: "hidden" cannot be read, "locked" can be read but not changed.
struct RuledFixture : TeacherAssignmentsFixture {
  explicit RuledFixture(AccessRules rules = AccessRules::Enforced) : TeacherAssignmentsFixture(rules) {
    // The predicate is asked about a row and an action. It returns true for ax, yet the enforced
    // refusals still expect ax to read as missing, so it narrows the fixture's own rules and does
    // not replace them.
    backend.db().setPolicy("assignments", [](const Json& row, const lb::Caller&, const QString& action) {
      const QString id = tx::textOf(row, "id");
      if (id == QLatin1String("hidden")) return false;
      // For "locked", a select gives !(true && false), which is true, while an update gives !(true
      // && true), which is false. Rows with other ids pass for any action.
      return !(id == QLatin1String("locked") && action != QLatin1String("select"));
    });
    signIn();
  }
};

}  // namespace

// QTest can store a Run in a data column, and QFETCH can take it out again, once the type is known
// to Qt's meta-type system. The macro specialises a Qt template, so it has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Run)

class TstTeacherAssignments : public QObject {
  Q_OBJECT
 private slots:
  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    // Newest first: a2 was created on 3 January and a1 on 2 January, so the result is the reverse
    // of the order in kTables.
    QTest::addRow("of a lesson") << Run([](auto& r) { return idList(testing::await(r.getAssignmentsForLesson("l1"))); })
                                 << "a2,a1"
                                 << QStringList{"GET /rest/v1/assignments?" + kAssignmentSelect +
                                                "&lesson_id=eq.l1&order=created_at.desc.nullslast"};
    // The empty id and the second "l2" are dropped and first-seen order is kept, so four ids
    // become in.(l2,l1). a3 and locked have no created_at and follow the dated rows. The row
    // "hidden" also belongs to l2, but the policy withholds it.
    QTest::addRow("of lessons, ids cleaned") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentsForLessons({"l2", "", "l1", "l2"})));
    }) << "a2,a1,a3,locked"
                                             << QStringList{"GET /rest/v1/assignments?" + kAssignmentSelect +
                                                            "&lesson_id=in.(l2,l1)&order=created_at.desc.nullslast"};
    // Once cleaned, no id is left, and the answer is an empty list without a request being sent.
    QTest::addRow("of only empty ids") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentsForLessons({"", ""})));
    }) << "" << QStringList{};
    // Sorted by submission time, so s2 of 3 February precedes s1 of 1 February. s3 belongs to a2
    // and falls to the assignment_id filter.
    QTest::addRow("submissions") << Run([](auto& r) {
      return idList(testing::await(r.getAssignmentSubmissions("a1")));
    }) << "s2,s1"
                                 << QStringList{
                                        "GET /rest/v1/assignment_submissions?select=id,assignment_id,student_id,"
                                        "storage_path,text_answer,score,teacher_feedback,submitted_at,graded_at"
                                        "&assignment_id=eq.a1&order=submitted_at.desc.nullslast"};
  }
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    RuledFixture fx;
    GradingRepository repo(*fx.client);
    QCOMPARE(run(repo), result);
    QCOMPARE(describedRequests(fx.backend), requests);
  }

  // The request count is what tells refusals apart: 0 means the input was rejected locally, 1 that
  // the first lookup found nothing usable, and higher counts that the climb went further.
  void refusals_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requestCount");
    QTest::addColumn<AccessRules>("rules");
    const AccessRules enforced = AccessRules::Enforced;
    const QString score = "يجب أن تكون الدرجة القصوى أكبر من صفر.";
    // The Run is called later, in refusals(), when this parameter no longer exists, so the score
    // has to be captured by value.
    const auto create = [](double maxScore) {
      return Run([=](auto& r) { return outcomeOf(r.createAssignment("l1", {"T", "", std::nullopt, maxScore})); });
    };
    const auto update = [](double maxScore) {
      return Run([=](auto& r) { return outcomeOf(r.updateAssignment("a1", {"T", "", std::nullopt, maxScore})); });
    };
    // Two blanks count as no title, so the title is trimmed before it is tested.
    QTest::addRow("create: blank title") << Run([](auto& r) {
      return outcomeOf(r.createAssignment("l1", {"  ", "", std::nullopt, 10}));
    }) << "يرجى إدخال عنوان الواجب." << 0 << enforced;
    QTest::addRow("create: score 0") << create(0) << score << 0 << enforced;
    QTest::addRow("create: negative score") << create(-1) << score << 0 << enforced;
    // Infinity is greater than zero, so a plain sign test would accept it; the refusal needs a
    // check for a finite value too.
    QTest::addRow("create: infinite score")
        << create(std::numeric_limits<double>::infinity()) << score << 0 << enforced;
    // Comparisons with NaN are false, so a test written as "score <= 0" alone would let it
    // through.
    QTest::addRow("update: not a number") << update(std::nan("")) << score << 0 << enforced;
    QTest::addRow("update: blank title") << Run([](auto& r) {
      return outcomeOf(r.updateAssignment("a1", {"", "", std::nullopt, 10}));
    }) << "يرجى إدخال عنوان الواجب." << 0 << enforced;
    // Lesson lx hangs under course c2 of t-other. The rules hide it, so the first lookup comes
    // back empty and the climb ends after one request.
    QTest::addRow("create: foreign lesson")
        << Run([](auto& r) { return outcomeOf(r.createAssignment("lx", {"T", "", std::nullopt, 10})); })
        << "الدرس غير موجود." << 1 << enforced;
    QTest::addRow("create: module without course")
        << Run([](auto& r) { return outcomeOf(r.createAssignment("l0", {"T", "", std::nullopt, 10})); })
        << "الدرس غير موجود." << 1 << enforced;
    QTest::addRow("update: missing") << Run([](auto& r) {
      return outcomeOf(r.updateAssignment("a-none", {"T", "", std::nullopt, 10}));
    }) << "الواجب غير موجود." << 1 << enforced;
    QTest::addRow("update: hidden by the rules")
        << Run([](auto& r) { return outcomeOf(r.updateAssignment("hidden", {"T", "", std::nullopt, 10})); })
        << "الواجب غير موجود." << 1 << enforced;
    // This assignment is readable, as it belongs to c1, but its lesson_id is null. There is
    // nothing to climb from, so the refusal follows the first read.
    QTest::addRow("update: without lesson")
        << Run([](auto& r) { return outcomeOf(r.updateAssignment("an", {"T", "", std::nullopt, 10})); })
        << "تعذر تحديد الدرس المرتبط بالواجب." << 1 << enforced;
    QTest::addRow("update: foreign lesson")
        << Run([](auto& r) { return outcomeOf(r.updateAssignment("ax", {"T", "", std::nullopt, 10})); })
        << "الواجب غير موجود." << 1 << enforced;
    // Five requests: the assignment, then its lesson, module and course, and last the update
    // itself. Ownership holds, so the refusal can only come from the update matching no row.
    QTest::addRow("update: refused by the rules")
        << Run([](auto& r) { return outcomeOf(r.updateAssignment("locked", {"T", "", std::nullopt, 10})); })
        << "لم يتم تعديل الواجب. تحقق من الصلاحيات." << 5 << enforced;
    QTest::addRow("delete: missing") << Run([](auto& r) { return outcomeOf(r.deleteAssignment("a-none")); })
                                     << "الواجب غير موجود أو تم حذفه مسبقًا." << 1 << enforced;
    QTest::addRow("delete: without lesson") << Run([](auto& r) { return outcomeOf(r.deleteAssignment("an")); })
                                            << "تعذر تحديد الدرس المرتبط بالواجب." << 1 << enforced;
    // A foreign assignment gets the same answer as a missing one, in the wording that deletes use.
    QTest::addRow("delete: foreign lesson") << Run([](auto& r) { return outcomeOf(r.deleteAssignment("ax")); })
                                            << "الواجب غير موجود أو تم حذفه مسبقًا." << 1 << enforced;
    // Another teacher's rows, and a lesson whose module names no course, are hidden by the
    // backend's rules, so they read as missing above. The client climbs to the course itself as
    // well, for a backend that lets such a row through.
    const AccessRules permissive = AccessRules::Off;
    // Three requests: lesson lx, module mx and course c2, whose teacher_id is t-other and not
    // t-me.
    QTest::addRow("create: foreign lesson, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.createAssignment("lx", {"T", "", std::nullopt, 10})); })
        << "لا تملك صلاحية إدارة هذا الدرس." << 3 << permissive;
    // The first climb takes three requests and passes, because t-me owns the course with the empty
    // id. Reading lesson and module again for the new row's course_id makes five, and the null
    // found there stops the insert.
    QTest::addRow("create: module without course, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.createAssignment("l0", {"T", "", std::nullopt, 10})); })
        << "تعذر تحديد المقرر المرتبط بالدرس." << 5 << permissive;
    // Four requests: one for the assignment ax, then the same three steps up to course c2.
    QTest::addRow("update: foreign lesson, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.updateAssignment("ax", {"T", "", std::nullopt, 10})); })
        << "لا تملك صلاحية إدارة هذا الدرس." << 4 << permissive;
    QTest::addRow("delete: foreign lesson, shown by the backend")
        << Run([](auto& r) { return outcomeOf(r.deleteAssignment("ax")); }) << "لا تملك صلاحية إدارة هذا الدرس." << 4
        << permissive;
  }
  void refusals() {
    QFETCH(Run, run);
    QFETCH(QString, message);
    QFETCH(int, requestCount);
    QFETCH(AccessRules, rules);
    RuledFixture fx(rules);
    GradingRepository repo(*fx.client);
    // Taken before the call, so the comparison at the end proves that a refusal left the whole
    // table as it was, including after the five-request case that does send an update.
    const JsonList before = fx.backend.db().rows("assignments");
    QCOMPARE(run(repo), operationFailure(message));
    QCOMPARE(describedRequests(fx.backend).size(), requestCount);
    QVERIFY(fx.backend.db().rows("assignments") == before);
  }

  void signedOut_data() {
    QTest::addColumn<AccessRules>("rules");
    QTest::addColumn<QString>("updated");
    QTest::addColumn<QString>("deleted");
    // The key alone reads no assignment, so the backend's rules answer first.
    QTest::addRow("under the rules") << AccessRules::Enforced << "الواجب غير موجود."
                                     << "الواجب غير موجود أو تم حذفه مسبقًا.";
    QTest::addRow("shown by the backend") << AccessRules::Off << kSignedOut << kSignedOut;
  }
  void signedOut() {
    QFETCH(AccessRules, rules);
    QFETCH(QString, updated);
    QFETCH(QString, deleted);
    // The plain fixture is used because RuledFixture would sign in.
    TeacherAssignmentsFixture fx(rules);
    GradingRepository repo(*fx.client);
    // Creating starts with the ownership check and has no row to read first, so it stops before a
    // request is sent, whichever rules apply.
    QCOMPARE(outcomeOf(repo.createAssignment("l1", {"T", "", std::nullopt, 10})), operationFailure(kSignedOut));
    QVERIFY(dataRequests(fx.backend).isEmpty());
    // Update and delete read the assignment before the ownership check asks for the sign-in.
    QCOMPARE(outcomeOf(repo.updateAssignment("a1", {"T", "", std::nullopt, 10})), operationFailure(updated));
    QCOMPARE(outcomeOf(repo.deleteAssignment("a1")), operationFailure(deleted));
    // One read for the update and one for the delete, under both rule sets. With the rules off a1
    // is found, but the missing sign-in then ends the call before the lesson is looked up.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"GET /rest/v1/assignments?select=id,lesson_id,course_id&id=eq.a1 [one]",
                          "GET /rest/v1/assignments?select=id,lesson_id,course_id&id=eq.a1 [one]"}));
  }

  void createAndUpdate() {
    RuledFixture fx;
    GradingRepository repo(*fx.client);
    // A due time in local time (UTC+3) is stored as the same moment in UTC.
    const QDateTime due(QDate(2025, 1, 1), QTime(10, 0), QTimeZone(3 * 3600));
    // Covers the input clean-up in one call: " Essay " is trimmed, blank instructions become null,
    // and 10:00 at UTC+3 is sent as 07:00Z.
    const Json created = testing::await(repo.createAssignment("l2", {" Essay ", "   ", due, 20})).json();
    QCOMPARE(tx::textOf(created, "title"), QString("Essay"));
    QCOMPARE(tx::textOf(created, "course_id"), QString("c1"));
    QVERIFY(created.at("instructions").is_null());
    QCOMPARE(tx::textOf(created, "due_at"), QString("2025-01-01T07:00:00.000Z"));
    // A whole maximum is stored whole, so it reads "20" wherever it is shown as stored.
    QCOMPARE(tx::textOf(created, "max_score"), QString("20"));
    const QString id = tx::textOf(created, "id");
    // Lesson and module are read twice: the first three requests prove ownership, the next two
    // find the course_id to store in the new row.
    QCOMPARE(describedRequests(fx.backend), (QStringList{"GET /rest/v1/lessons?select=id,module_id&id=eq.l2 [one]",
                                                         "GET /rest/v1/modules?select=id,course_id&id=eq.m1 [one]",
                                                         "GET /rest/v1/courses?select=id,teacher_id&id=eq.c1 [one]",
                                                         "GET /rest/v1/lessons?select=id,module_id&id=eq.l2 [one]",
                                                         "GET /rest/v1/modules?select=id,course_id&id=eq.m1 [one]",
                                                         "POST /rest/v1/assignments?" + kAssignmentSelect + " [one]"}));

    fx.backend.clearRequests();
    // An update replaces the optional fields as well: the due time set at creation is cleared to
    // null by std::nullopt, not left alone.
    const Json updated = testing::await(repo.updateAssignment(id, {"Essay 2", " Read it ", std::nullopt, 12.5})).json();
    QCOMPARE(tx::textOf(updated, "instructions"), QString("Read it"));
    QVERIFY(updated.at("due_at").is_null());
    QCOMPARE(tx::textOf(updated, "max_score"), QString("12.5"));
    // The update filters on the course as well as the id, so a row that is no longer in the
    // checked course would not match.
    QCOMPARE(describedRequests(fx.backend).last(),
             "PATCH /rest/v1/assignments?" + kAssignmentSelect + "&id=eq." + id + "&course_id=eq.c1 [one]");
  }

  // The delete goes out with the same course filter as an update. Here a delete that matches
  // nothing is accepted, whereas an update that matches nothing is reported as a failure.
  void deleteAndGrade() {
    RuledFixture fx;
    GradingRepository repo(*fx.client);
    testing::await(repo.deleteAssignment("a3"));
    QVERIFY(rowOf(fx.backend, "assignments", "a3").is_null());
    QCOMPARE(describedRequests(fx.backend).last(), QString("DELETE /rest/v1/assignments?id=eq.a3&course_id=eq.c1"));
    // The rules let the teacher read "locked" but not delete it: nothing matches, and that is no failure.
    testing::await(repo.deleteAssignment("locked"));
    QVERIFY(!rowOf(fx.backend, "assignments", "locked").is_null());

    // The lower bound gets one second of slack. The upper bound needs none, as the clock is read
    // again after the call has finished.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // s1 starts with the feedback "old", so the null checked below shows that blank feedback
    // erases what was stored.
    testing::await(repo.gradeSubmission("s1", 8.5, "   "));
    const Json s1 = rowOf(fx.backend, "assignment_submissions", "s1");
    QCOMPARE(tx::textOf(s1, "score"), QString("8.5"));
    QVERIFY(s1.at("teacher_feedback").is_null());
    const QDateTime graded = QDateTime::fromString(tx::textOf(s1, "graded_at"), Qt::ISODateWithMs);
    QCOMPARE(graded.timeSpec(), Qt::UTC);
    QVERIFY(graded >= before && graded <= QDateTime::currentDateTimeUtc());
    testing::await(repo.gradeSubmission("s2", 10, " Well done "));
    QCOMPARE(tx::textOf(rowOf(fx.backend, "assignment_submissions", "s2"), "teacher_feedback"), QString("Well done"));
  }
};

// The test class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TstTeacherAssignments)
#include "tst_teacher_assignments.moc"
