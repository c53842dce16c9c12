/*
 * Checks ExamRepository through a local backend: a test seeds rows, calls the repository through a
 * signed-in client, then compares both the returned values and the requests the backend recorded.
 * Request texts and bodies are compared exactly, so a changed column, key order or extra read
 * shows up as a failure. Each test builds its own fixture, so no rows or requests carry over
 * between tests. The request log grows with every call, which is why a test that inspects a later
 * call clears the log first or reads it before going on.
 */
#include "app/features/assessments/data/exam_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

namespace {

// Expected in place of a student text that is null, blank after trimming, or has no row to come
// from.
const QString kMissing = QStringLiteral("غير متوفر");
// Expected when the approval procedure answers with valid JSON that is not an object.
const QString kUnexpectedReply = QStringLiteral("استجابة غير متوقعة من خادم اعتماد النتيجة.");
// Names nine columns. The attempts test also counts nine keys in a returned row, so a column added
// here changes that number too.
const QString kAttemptSelect =
    QStringLiteral("select=id,exam_id,student_id,started_at,submitted_at,score,max_score,answers,result_published");

// x1 has a time window that every edit must clear. Student s1 has padded values, s2 a blank name
// and number, s3 no row anywhere; attempts of x2 name no student at all. The signed-in teacher t1
// teaches c1, where s1 and s2 study; c2 is another teacher's.
const char* kSeed = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "t1"}, {"id": "c2", "title": "Other", "teacher_id": "t2"}],
  "enrollments": [{"id": "e1", "course_id": "c1", "student_id": "s1", "status": "active"},
                  {"id": "e2", "course_id": "c1", "student_id": "s2", "status": "active"}],
  "exams": [
    {"id": "x1", "course_id": "c1", "module_id": "m1", "title": "Midterm", "instructions": "Read",
     "duration_minutes": 30, "starts_at": "2024-01-01T08:00:00+00:00", "ends_at": "2024-01-01T09:00:00+00:00",
     "max_attempts": 1, "is_published": true, "created_at": "2024-01-01T00:00:00+00:00"},
    {"id": "x2", "course_id": "c1", "module_id": null, "title": "Quiz", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 2, "is_published": false, "created_at": "2024-03-01T00:00:00+00:00"},
    {"id": "x3", "course_id": "c1", "module_id": null, "title": "Undated", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": false, "created_at": null},
    {"id": "x4", "course_id": "c2", "module_id": null, "title": "Other", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": false, "created_at": "2024-05-01T00:00:00+00:00"}
  ],
  "exam_attempts": [
    {"id": "a1", "exam_id": "x1", "student_id": "s1", "started_at": "2024-01-03T00:00:00+00:00", "submitted_at": null,
     "score": null, "max_score": null, "answers": {"q1": "b"}, "result_published": false},
    {"id": "a2", "exam_id": "x1", "student_id": "s2", "started_at": "2024-01-05T00:00:00+00:00", "submitted_at": null,
     "score": 4, "max_score": 5, "answers": null, "result_published": false},
    {"id": "a3", "exam_id": "x1", "student_id": "s3", "started_at": "2024-01-04T00:00:00+00:00", "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": false},
    {"id": "a4", "exam_id": "x1", "student_id": null, "started_at": null, "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": false},
    {"id": "a5", "exam_id": "x1", "student_id": "s1", "started_at": "2024-01-02T00:00:00+00:00", "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": true},
    {"id": "a6", "exam_id": "x2", "student_id": "", "started_at": "2024-01-02T00:00:00+00:00", "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": false},
    {"id": "a7", "exam_id": "x2", "student_id": null, "started_at": "2024-01-01T00:00:00+00:00", "submitted_at": null,
     "score": null, "max_score": null, "answers": null, "result_published": false}
  ],
  "students": [
    {"id": "s1", "student_number": " 17 ", "grade": "10", "school_name": "  Al-Quds School "},
    {"id": "s2", "student_number": "   ", "grade": null, "school_name": "North"}
  ],
  "profiles": [
    {"id": "s1", "full_name": "  Sara Haddad "},
    {"id": "s2", "full_name": "   "}
  ]
})json";

// The procedure handler captures this fixture by pointer, so a fixture must stay where it was
// built for as long as its backend can be called.
struct ExamRepositoryFixture : AppFixture {
  ExamRepositoryFixture() {
    addRows(kSeed);
    // Approves an attempt and tells whether it had been approved before, as the real procedure does.
    backend.registerRpc("publish_exam_result", [this](const Json& params, const lb::Caller&) {
      // The id stays a Json value, so it can be compared directly with the id column in the lookup
      // and in the update below.
      const Json id = tx::field(params, "p_attempt_id");
      const JsonList rows = backend.db().rowsWhere("exam_attempts", "id", id);
      // An unknown id answers with status 400 and this message, which
      // procedureFailuresPassUnchanged expects to see again at the caller.
      if (rows.isEmpty()) return lb::Reply::json(400, Json{{"code", "P0001"}, {"message", "attempt not found"}});
      // Takes the flag from the rows read before the update. Attempt a1 therefore answers false on
      // its first approval and true on its second, while a5, approved in the seed, would answer
      // true at once.
      const bool already = tx::field(rows[0], "result_published") == Json(true);
      // Runs for an approved attempt as well; it writes the same value again, so repeating the
      // call is harmless and still answers with success.
      backend.db().update(
          "exam_attempts", [&](const Json& r) { return r["id"] == id; }, Json{{"result_published", true}});
      return lb::Reply::json(200, Json{{"success", true}, {"already_published", already}});
    });
    signInAs(Role::Teacher, "t1");
  }
};

// Looks into the table itself, past the repository, and sends no request that would show up in the
// log. A missing row gives a null Json, which lets a test check a deletion with is_null().
Json storedExam(const lb::LocalBackend& backend, const QString& id) {
  // The cast is there to reach db() from a const reference; the function itself just reads.
  const JsonList rows = const_cast<lb::LocalBackend&>(backend).db().rowsWhere("exams", "id", Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

// The four student texts of an attempt, joined with "|".
QString studentTexts(const AttemptRow& attempt) {
  // The order is name, number, grade, school, so a full row reads "Sara Haddad|17|10|Al-Quds
  // School", and one comparison covers all four.
  return QStringList{attempt.studentName(), attempt.studentNumber(), attempt.studentGrade(), attempt.schoolName()}
      .join(QLatin1Char('|'));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class TstExamRepository : public QObject {
  Q_OBJECT
 private slots:
  // x2 dates from March, x1 from January and x3 has no date, hence x2, x1, x3. PostgreSQL puts
  // nulls first in a descending order unless told otherwise, so the request has to say nullslast.
  // Exam x4 belongs to c2 and must not appear.
  void examsNewestFirstWithUndatedLast() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // The rows are copied out of the awaited result, which is a temporary and gone after this
    // statement.
    const JsonList exams = testing::await(repo.getExams("c1")).replyRows();
    QCOMPARE(idsOf(exams), (QStringList{"x2", "x1", "x3"}));
    QCOMPARE(tx::textOf(exams[1], "starts_at"), QString("2024-01-01T08:00:00+00:00"));
    QCOMPARE(describedRequests(fx.backend),
             QStringList{"GET /rest/v1/exams?select=*&course_id=eq.c1&order=created_at.desc.nullslast"});
  }

  // The two optional columns separate "not given" from "given but blank or zero", which must reach
  // the database as different values.
  void createWritesAnUnpublishedExamWithoutWindow_data() {
    QTest::addColumn<std::optional<QString>>("instructions");
    QTest::addColumn<std::optional<int>>("duration");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("all values, padded")
        << std::optional<QString>("  Bring a pencil \n") << std::optional<int>(45)
        << QByteArray(
               R"({"course_id":"c1","module_id":null,"title":"Final","instructions":"Bring a pencil",)"
               R"("duration_minutes":45,"starts_at":null,"ends_at":null,"max_attempts":3,"is_published":false})");
    // Three blanks trim down to "", which is written as an empty text and not as null. The
    // duration that was not given does become null.
    QTest::addRow("blank instructions stay an empty text")
        << std::optional<QString>("   ") << std::optional<int>()
        << QByteArray(
               R"({"course_id":"c1","module_id":null,"title":"Final","instructions":"",)"
               R"("duration_minutes":null,"starts_at":null,"ends_at":null,"max_attempts":3,"is_published":false})");
    // A duration of 0 is a value and is written as 0; a plain truth test on the number would turn
    // it into null.
    QTest::addRow("no instructions")
        << std::optional<QString>() << std::optional<int>(0)
        << QByteArray(R"({"course_id":"c1","module_id":null,"title":"Final","instructions":null,)"
                      R"("duration_minutes":0,"starts_at":null,"ends_at":null,"max_attempts":3,"is_published":false})");
  }
  void createWritesAnUnpublishedExamWithoutWindow() {
    QFETCH(std::optional<QString>, instructions);
    QFETCH(std::optional<int>, duration);
    QFETCH(QByteArray, body);
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // The padded title must arrive as "Final" in the body as well as in the returned row.
    const Json created = testing::await(repo.createExam("c1", "  Final ", instructions, duration, 3));

    const auto requests = dataRequests(fx.backend);
    QCOMPARE(describedRequests(fx.backend), QStringList{"POST /rest/v1/exams?select=* [one]"});
    // Compared byte for byte, key order included. The module, the window and is_published are no
    // arguments of the call, yet they are written out as null and false.
    QCOMPARE(requests[0].body, body);
    // The body carries no id, so a non-empty one shows that the result is the row as stored and
    // not an echo of the arguments.
    QVERIFY(!tx::textOf(created, "id").isEmpty());
    QCOMPARE(tx::textOf(created, "title"), QString("Final"));
    QVERIFY(created["is_published"] == Json(false));
    QVERIFY(created["module_id"].is_null() && created["starts_at"].is_null() && created["ends_at"].is_null());
    // Looks the new id up in the table, since the reply alone would not prove that the row was
    // kept.
    QVERIFY(storedExam(fx.backend, tx::textOf(created, "id")).is_object());
  }

  // x1 starts with a window from 08:00 to 09:00. The update has no argument for it and must write
  // both ends as null explicitly, because a PATCH leaves columns it does not name as they are.
  void updateRewritesTheEditableColumnsAndClearsTheWindow() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    const Json updated =
        testing::await(repo.updateExam("x1", " Midterm 2 ", QString(" Read all "), 40, 2, QString("m1"), true));

    const auto requests = dataRequests(fx.backend);
    QCOMPARE(describedRequests(fx.backend), QStringList{"PATCH /rest/v1/exams?select=*&id=eq.x1 [one]"});
    // course_id is absent from the body, so the exam stays in its course; the check on "c1" below
    // depends on that.
    QCOMPARE(requests[0].body,
             QByteArray(R"({"module_id":"m1","title":"Midterm 2","instructions":"Read all","duration_minutes":40,)"
                        R"("starts_at":null,"ends_at":null,"max_attempts":2,"is_published":true})"));
    QCOMPARE(tx::textOf(updated, "course_id"), QString("c1"));
    QVERIFY(updated["starts_at"].is_null() && updated["ends_at"].is_null());
    QVERIFY(storedExam(fx.backend, "x1")["starts_at"].is_null());

    // No module and no instructions are written as none.
    fx.backend.clearRequests();
    // Seed and first update both leave module m1 on the exam. It has to be sent as null to be
    // removed; leaving the key out would keep m1.
    testing::await(repo.updateExam("x1", "T", std::nullopt, std::nullopt, 1, std::nullopt, false));
    QCOMPARE(dataRequests(fx.backend)[0].body,
             QByteArray(R"({"module_id":null,"title":"T","instructions":null,"duration_minutes":null,)"
                        R"("starts_at":null,"ends_at":null,"max_attempts":1,"is_published":false})"));
  }

  // The update asks for the changed row back, so an id that matches nothing ends in an exception.
  // The publish flag and the deletion ask for nothing back and complete for the same id.
  void updateOfAMissingExamIsABackendFailure() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // Compares just the kind of failure, because the rest of the text is the backend's own
    // message.
    QVERIFY(outcomeOf(repo.updateExam("nope", "T", std::nullopt, std::nullopt, 1, std::nullopt, false))
                .startsWith("PostgrestException|"));
  }

  void publishFlagAndDeleteReadNothingBack() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    testing::await(repo.setExamPublished("x2", true));
    testing::await(repo.deleteExam("x3"));
    // Ids that match no row complete as well.
    testing::await(repo.setExamPublished("nope", false));
    testing::await(repo.deleteExam("nope"));

    // Four calls give four requests in call order: the ids without a row are not looked up
    // beforehand, they are simply sent. None of the addresses has a select part, as no columns are
    // wanted back.
    QCOMPARE(describedRequests(fx.backend),
             (QStringList{"PATCH /rest/v1/exams?id=eq.x2", "DELETE /rest/v1/exams?id=eq.x3",
                          "PATCH /rest/v1/exams?id=eq.nope", "DELETE /rest/v1/exams?id=eq.nope"}));
    const auto requests = dataRequests(fx.backend);
    QCOMPARE(requests[0].body, QByteArray(R"({"is_published":true})"));
    // In PostgREST this preference is what makes a write return its rows, so its absence confirms
    // that nothing is read back.
    QVERIFY(!requests[0].header("prefer").contains("return=representation"));
    QVERIFY(storedExam(fx.backend, "x2")["is_published"] == Json(true));
    QVERIFY(storedExam(fx.backend, "x3").is_null());
  }

  // Covers the join of attempts with two further tables. The student ids are gathered in the order
  // of the sorted attempts, without repeats or nulls: a2, a3, a1, a5, a4 name s2, s3, s1, s1 and
  // none, which gives in.(s2,s3,s1) for both reads.
  void attemptsCarryTrimmedStudentTexts() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // Keeps the result in a named variable, because the list below is a reference obtained from it
    // and must not outlive it.
    const HeldRows<AttemptRow> held = testing::await(repo.getExamAttempts("x1"));
    const JsonList& attempts = held.replyRows();

    QCOMPARE(
        describedRequests(fx.backend),
        (QStringList{"GET /rest/v1/exam_attempts?" + kAttemptSelect + "&exam_id=eq.x1&order=started_at.desc.nullslast",
                     "GET /rest/v1/students?select=id,student_number,grade,school_name&id=in.(s2,s3,s1)",
                     "GET /rest/v1/profiles?select=id,full_name&id=in.(s2,s3,s1)"}));
    QCOMPARE(idsOf(attempts), (QStringList{"a2", "a3", "a1", "a5", "a4"}));
    // For s2 the name and the number are blank and the grade is null, so three placeholders stand
    // beside the one real value. Each text falls back on its own.
    QCOMPARE(studentTexts(held[0]), kMissing + "|" + kMissing + "|" + kMissing + "|North");
    // s3 is asked for in both reads but has no row in either table; the attempt is still listed.
    QCOMPARE(studentTexts(held[1]), QStringList(4, kMissing).join('|'));
    QCOMPARE(studentTexts(held[2]), QString("Sara Haddad|17|10|Al-Quds School"));
    // a1 and a5 belong to the same student, so one fetched row has to serve both attempts.
    QCOMPARE(studentTexts(held[3]), QString("Sara Haddad|17|10|Al-Quds School"));
    // a4 names no student. It keeps its place at the end, where its missing start time puts it.
    QCOMPARE(studentTexts(held[4]), QStringList(4, kMissing).join('|'));
    // The attempt's own columns come through unchanged, and only they.
    QCOMPARE(tx::dumpJson(attempts[2]["answers"]), QByteArray(R"({"q1":"b"})"));
    QVERIFY(attempts[3]["result_published"] == Json(true));
    // Nine keys are the nine selected columns. The student texts are reached through AttemptRow
    // and are not added to the row's JSON.
    QCOMPARE(attempts[0].size(), size_t(9));
  }

  // a6 has an empty student id and a7 a null one. Neither counts as an id to look up, so the two
  // student reads are left out altogether and the attempts read stays the sole request.
  void attemptsWithoutStudentsOrWithoutRows() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    const HeldRows<AttemptRow> anonymous = testing::await(repo.getExamAttempts("x2"));
    QCOMPARE(idsOf(anonymous.replyRows()), (QStringList{"a6", "a7"}));
    for (const AttemptRow& attempt : anonymous) QCOMPARE(studentTexts(attempt), QStringList(4, kMissing).join('|'));
    QCOMPARE(dataRequests(fx.backend).size(), 1);

    fx.backend.clearRequests();
    // Exam x3 has no attempts at all, which gives an empty result and not a failure, again after a
    // single request.
    QVERIFY(testing::await(repo.getExamAttempts("x3")).isEmpty());
    QCOMPARE(dataRequests(fx.backend).size(), 1);
  }

  // A failure in the last of the three reads must reach the caller; attempts with placeholders
  // would look as if the students had no names.
  void aFailedStudentReadFailsTheWholeCall() {
    ExamRepositoryFixture fx;
    // The profiles cannot be read: their read fails after the students read went through.
    breakTable(fx.backend.db(), "profiles");
    ExamRepository repo(*fx.client);
    QVERIFY(outcomeOf(repo.getExamAttempts("x1")).startsWith("PostgrestException|"));
    // Attempts, students and profiles make three. The failed read is counted too, and nothing is
    // sent again after it.
    QCOMPARE(dataRequests(fx.backend).size(), 3);
  }

  void publishingAnAttemptReturnsTheReply() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // a1 is not yet approved in the seed, so the first call reports that it was not approved
    // before.
    QVERIFY(!testing::await(repo.publishExamResult("a1")).alreadyPublished);
    const auto requests = dataRequests(fx.backend);
    // Checked before the reload below, which adds its own reads to the log.
    QCOMPARE(describedRequests(fx.backend), QStringList{"POST /rest/v1/rpc/publish_exam_result"});
    QCOMPARE(requests[0].body, QByteArray(R"({"p_attempt_id":"a1"})"));

    // The results page reloads and finds the attempt approved.
    const HeldRows<AttemptRow> held = testing::await(repo.getExamAttempts("x1"));
    const JsonList& attempts = held.replyRows();
    // Index 2 is a1, by the order a2, a3, a1, a5, a4 that the start times give.
    QVERIFY(attempts[2]["result_published"] == Json(true));
    // Approving twice is no error; the reply merely tells that it had happened already.
    QVERIFY(testing::await(repo.publishExamResult("a1")).alreadyPublished);
  }

  // All four replies are valid JSON. The list even holds an object with the right key, but the
  // reply itself must be the object, so it is refused like the others.
  void publishingRefusesAReplyThatIsNoObject_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addRow("list") << QByteArray(R"([{"already_published":false}])");
    QTest::addRow("number") << QByteArray("1");
    QTest::addRow("none") << QByteArray("null");
    QTest::addRow("text") << QByteArray(R"("ok")");
  }
  void publishingRefusesAReplyThatIsNoObject() {
    QFETCH(QByteArray, reply);
    ExamRepositoryFixture fx;
    // Takes the place of the fixture's handler for the same procedure, so the reply no longer
    // depends on the attempt.
    fx.backend.registerRpcResult("publish_exam_result", tx::parseJson(reply));
    ExamRepository repo(*fx.client);
    QCOMPARE(outcomeOf(repo.publishExamResult("a1")), operationFailure(kUnexpectedReply));
  }

  void procedureFailuresPassUnchanged() {
    ExamRepositoryFixture fx;
    ExamRepository repo(*fx.client);
    // The handler's 400 reply surfaces as the backend's own exception with its message intact, not
    // as the repository's operation failure used for unusable replies.
    QCOMPARE(outcomeOf(repo.publishExamResult("missing")), QString("PostgrestException|attempt not found"));
  }
};

// Supplies main() with an application object. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstExamRepository)
#include "tst_exam_repository.moc"
