/*
 * Runs a StudentExamRepository as the student u-me against a backend filled from kSeed, and checks
 * both the value a call gives back and the request it sends. The reads share one table: a row
 * holds a call, its result as text and the expected requests, and reads() plays it on a fresh
 * fixture. The attempt test follows one attempt from creation through saving to submission,
 * passing the new id along and clearing the request log between steps. The last tests cover ids
 * that match no row and calls made with nobody signed in.
 */
#include "app/features/assessments/data/student_exam_repository.h"
#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <QTest>
#include <functional>

using tx::Json;
using tx::JsonList;
using namespace testing;

using Run = std::function<QString(StudentExamRepository&)>;
// The data table keeps its cells in QVariant, so Run is declared as a metatype for addColumn and
// QFETCH to carry it.
Q_DECLARE_METATYPE(Run)

namespace {

// Requests are compared as whole strings, so the order of the columns counts: a column added to or
// moved in the repository's select has to change here too.
const QString kExamSelect = QStringLiteral(
    "select=id,course_id,module_id,title,instructions,duration_minutes,starts_at,ends_at,max_attempts,is_published,"
    "created_at");
const QString kAttemptSelect =
    QStringLiteral("select=id,exam_id,student_id,started_at,submitted_at,score,max_score,answers");

// The student u-me and its classmate u-other study in c1, not in c2.
const char* kSeed = R"json({
  "courses": [{"id": "c1", "title": "Algebra", "teacher_id": "t1"}, {"id": "c2", "title": "Other", "teacher_id": "t2"}],
  "enrollments": [{"id": "n1", "course_id": "c1", "student_id": "u-me", "status": "active"},
                  {"id": "n2", "course_id": "c1", "student_id": "u-other", "status": "active"}],
  "exams": [
    {"id": "e1", "course_id": "c1", "module_id": null, "title": "Quiz", "instructions": null, "duration_minutes": 20,
     "starts_at": null, "ends_at": null, "max_attempts": 2, "is_published": true, "created_at": "2024-01-02T00:00:00+00:00"},
    {"id": "e2", "course_id": "c1", "module_id": null, "title": "Draft", "instructions": null, "duration_minutes": 20,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": false, "created_at": "2024-01-03T00:00:00+00:00"},
    {"id": "e3", "course_id": "c1", "module_id": null, "title": "Undated", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": true, "created_at": null},
    {"id": "e4", "course_id": "c2", "module_id": null, "title": "Other", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": true, "created_at": "2024-01-04T00:00:00+00:00"},
    {"id": "e9", "course_id": "c1", "module_id": null, "title": "Essays", "instructions": null, "duration_minutes": null,
     "starts_at": null, "ends_at": null, "max_attempts": 1, "is_published": false, "created_at": null}
  ],
  "questions": [
    {"id": "q1", "exam_id": "e1", "question_text": "[[math:x^2]] = 9", "question_type": "short_answer", "options": null,
     "points": 2, "sort_order": 2, "is_active": true, "difficulty": "easy", "correct_answer": 3, "explanation": "because"},
    {"id": "q2", "exam_id": "e1", "question_text": "True?", "question_type": "true_false", "options": null,
     "points": 1, "sort_order": 1, "is_active": true, "difficulty": "easy", "correct_answer": true, "explanation": null},
    {"id": "q3", "exam_id": "e1", "question_text": "Off", "question_type": "essay", "options": null,
     "points": 1, "sort_order": 0, "is_active": false, "difficulty": "hard", "correct_answer": "x", "explanation": "y"},
    {"id": "q4", "exam_id": "e1", "question_text": "Order", "question_type": "ordering", "options": [{"id": "a"}, {"id": "b"}],
     "points": 1.5, "sort_order": null, "is_active": true, "difficulty": "medium", "correct_answer": ["a", "b"], "explanation": "e"},
    {"id": "q5", "exam_id": "e9", "question_text": "T", "question_type": "essay", "options": null,
     "points": 1, "sort_order": 1, "is_active": true, "difficulty": "easy", "correct_answer": "نص الإجابة", "explanation": null},
    {"id": "q6", "exam_id": "e9", "question_text": "N", "question_type": "essay", "options": null,
     "points": 1, "sort_order": 2, "is_active": true, "difficulty": "easy", "correct_answer": null, "explanation": null}
  ],
  "exam_attempts": [
    {"id": "at1", "exam_id": "e1", "student_id": "u-me", "started_at": "2024-01-01T00:00:00+00:00"},
    {"id": "at2", "exam_id": "e1", "student_id": "u-me", "started_at": "2024-02-01T00:00:00+00:00"},
    {"id": "at3", "exam_id": "e1", "student_id": "u-other", "started_at": "2024-03-01T00:00:00+00:00"}
  ]
})json";

struct StudentExamRepositoryFixture : AppFixture {
  StudentExamRepositoryFixture() { addRows(kSeed); }
};

}  // namespace

class TstStudentExamRepository : public QObject {
  Q_OBJECT
 private slots:
  void reads_data() {
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    // e2 is a draft and e4 belongs to c2, so both drop out; e3 has no created_at and comes last
    // through nullslast.
    QTest::addRow("published exams") << Run([](auto& r) { return idList(testing::await(r.getPublishedExams("c1")).replyRows()); })
                                     << "e1,e3"
                                     << QStringList{
                                            "GET /rest/v1/exams?" + kExamSelect +
                                            "&course_id=eq.c1&is_published=eq.true&order=created_at.desc.nullslast"};
    // A lookup by id has no is_published filter, so the draft e2 comes back here although the list
    // above leaves it out.
    QTest::addRow("unpublished exam by id")
        << Run([](auto& r) { return testing::await(r.getExam("e2"))->id(); }) << "e2"
        << QStringList{"GET /rest/v1/exams?" + kExamSelect + "&id=eq.e2 [one]"};
    // No match is an empty result here, not an error, unlike getCorrectAnswer() in
    // unknownRowsAreBackendFailures().
    QTest::addRow("missing exam") << Run([](auto& r) {
      return QString(testing::await(r.getExam("zz")) ? "row" : "none");
    }) << "none" << QStringList{"GET /rest/v1/exams?" + kExamSelect + "&id=eq.zz [one]"};
    // q3 is inactive and left out, though its sort_order 0 would put it first. The rest go 1, 2,
    // null: q2, q1, q4.
    QTest::addRow("active questions") << Run([](auto& r) { return idList(testing::await(r.getExamQuestions("e1")).replyRows()); })
                                      << "q2,q1,q4"
                                      << QStringList{
                                             "GET /rest/v1/questions?select=id,exam_id,question_text,question_type,"
                                             "options,points,sort_order,is_active,difficulty&exam_id=eq.e1"
                                             "&is_active=eq.true&order=sort_order.asc.nullslast"};
    // The call takes just the exam id; the student comes from the session, which keeps at3 of
    // u-other out. The newest start is first, so at2 precedes at1.
    QTest::addRow("my attempts") << Run([](auto& r) { return idList(testing::await(r.getStudentAttempts("e1")).replyRows()); })
                                 << "at2,at1"
                                 << QStringList{"GET /rest/v1/exam_attempts?" + kAttemptSelect +
                                                "&exam_id=eq.e1&student_id=eq.u-me&order=started_at.desc.nullslast"};
    // The answer has its own request, as the question list does not select it. The stored number 3
    // is dumped to the text "3".
    QTest::addRow("correct answer") << Run([](auto& r) {
      return QString::fromUtf8(tx::dumpJson(testing::await(r.getCorrectAnswer("q1"))));
    }) << "3" << QStringList{"GET /rest/v1/questions?select=correct_answer&id=eq.q1 [one]"};
  }
  void reads() {
    QFETCH(Run, run);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    StudentExamRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    StudentExamRepository repo(*fx.client);
    // The call has to run before the requests are read. Comparing both catches a right query whose
    // reply is misread, and a right result that took an extra request.
    QCOMPARE(run(repo), result);
    QCOMPARE(describedRequests(fx.backend), requests);
  }

  // Guards against the answer reaching the student with the question: the seed has both fields
  // filled for q1, so a select of all columns would fail here.
  void questionsNeverCarryAnswers() {
    StudentExamRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    StudentExamRepository repo(*fx.client);
    const JsonList rows = testing::await(repo.getExamQuestions("e1")).replyRows();
    QCOMPARE(rows.size(), 3);
    for (const Json& row : rows) {
      QVERIFY(!row.contains("correct_answer"));
      QVERIFY(!row.contains("explanation"));
      // The nine selected columns, id to difficulty; a tenth one fails even if its name is not
      // checked above.
      QCOMPARE(row.size(), size_t(9));
    }
    QCOMPARE(tx::textOf(rows[1], "question_text"), QString("[[math:x^2]] = 9"));
  }

  // Expected values are JSON text, so the type is checked along with the value: true has no
  // quotes, while the text answer of q5 keeps them.
  void correctAnswerOfAnyType_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("value");
    QTest::addRow("number") << "q1" << QByteArray("3");
    QTest::addRow("truth value") << "q2" << QByteArray("true");
    QTest::addRow("list") << "q4" << QByteArray(R"(["a","b"])");
    QTest::addRow("text") << "q5" << QByteArray(R"("نص الإجابة")");
    // q6 exists with a null answer and gives null, whereas an id with no row is a failure.
    QTest::addRow("empty column") << "q6" << QByteArray("null");
  }
  void correctAnswerOfAnyType() {
    QFETCH(QString, question);
    QFETCH(QByteArray, value);
    StudentExamRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    StudentExamRepository repo(*fx.client);
    QCOMPARE(tx::dumpJson(testing::await(repo.getCorrectAnswer(question))), value);
  }

  void attemptLifecycle() {
    StudentExamRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    StudentExamRepository repo(*fx.client);

    const Json created = testing::await(repo.createAttempt("e1")).json();
    auto requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("POST"));
    QCOMPARE(queryOf(requests[0]), QStringList{kAttemptSelect});
    // This media type asks PostgREST for one object instead of an array, so the reply can be read
    // as a row directly.
    QCOMPARE(requests[0].header("accept"), QByteArray("application/vnd.pgrst.object+json"));
    // Just the two ids are sent; the row's own id and started_at are filled in by the backend, as
    // the next checks show.
    QCOMPARE(requests[0].body, QByteArray(R"({"exam_id":"e1","student_id":"u-me"})"));
    QVERIFY(!tx::textOf(created, "started_at").isEmpty());
    QVERIFY(tx::field(created, "submitted_at").is_null());
    QCOMPARE(created.size(), size_t(8));
    const QString attempt = tx::textOf(created, "id");

    fx.backend.clearRequests();
    Json answers = Json::object();
    answers["q1"] = "3";
    answers["q4"] = Json::array({"b", "a"});
    const Json saved = testing::await(repo.saveAnswers(answers, attempt));
    requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("PATCH"));
    QCOMPARE(queryOf(requests[0]), (QStringList{kAttemptSelect, "id=eq." + attempt}));
    // Saving sends the answers alone, with neither score nor submitted_at, so an attempt can be
    // saved without being handed in.
    QCOMPARE(requests[0].body, QByteArray(R"({"answers":{"q1":"3","q4":["b","a"]}})"));
    QCOMPARE(tx::dumpJson(saved["answers"]), QByteArray(R"({"q1":"3","q4":["b","a"]})"));
    QVERIFY(tx::field(saved, "score").is_null());

    fx.backend.clearRequests();
    // A fixed time makes submitted_at predictable down to the millisecond: 07:30:15 and 250 ms UTC
    // becomes 07:30:15.250Z in the body.
    tx::ManualClock clock(QDateTime(QDate(2024, 6, 1), QTime(7, 30, 15, 250), Qt::UTC));
    tx::Clock::install(&clock);
    // The maximum comes before the score in the arguments: 4, 3 is sent as score 3 and max_score
    // 4.
    const Json submitted = testing::await(repo.submitAttempt(answers, attempt, 4, 3));
    // Removed before the checks, because a failing QCOMPARE returns at once and would leave the
    // installed pointer to a local clock that is gone.
    tx::Clock::install(nullptr);
    requests = dataRequests(fx.backend);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(queryOf(requests[0]), (QStringList{kAttemptSelect, "id=eq." + attempt}));
    // Whole scores go as whole numbers, so the attempts list reads "3 / 4", not "3.0 / 4.0".
    QCOMPARE(requests[0].body, QByteArray(R"({"answers":{"q1":"3","q4":["b","a"]},"score":3,"max_score":4,)"
                                          R"("submitted_at":"2024-06-01T07:30:15.250Z"})"));
    QCOMPARE(tx::textOf(submitted, "submitted_at"), QString("2024-06-01T07:30:15.250Z"));
    QCOMPARE(tx::textOf(submitted, "started_at"), tx::textOf(created, "started_at"));
  }

  void unknownRowsAreBackendFailures() {
    StudentExamRepositoryFixture fx;
    fx.signInAs(Role::Student, "u-me");
    StudentExamRepository repo(*fx.client);
    QVERIFY(outcomeOf(repo.getCorrectAnswer("missing")).startsWith("PostgrestException|"));
    QVERIFY(outcomeOf(repo.saveAnswers(Json::object(), "missing")).startsWith("PostgrestException|"));
    QVERIFY(outcomeOf(repo.submitAttempt(Json::object(), "missing", 1, 1)).startsWith("PostgrestException|"));
  }

  void signedOut() {
    StudentExamRepositoryFixture fx;
    StudentExamRepository repo(*fx.client);
    // Both calls need the student's id, so without a session they fail with a StateError before
    // anything is sent.
    QCOMPARE(outcomeOf(repo.getStudentAttempts("e1")), QString("StateError|المستخدم غير مسجل الدخول."));
    QCOMPARE(outcomeOf(repo.createAttempt("e1")), QString("StateError|المستخدم غير مسجل الدخول."));
    QVERIFY(fx.backend.requests().isEmpty());
    // The other operations leave it to the backend, which shows nobody's exams to a stranger.
    QCOMPARE(idList(testing::await(repo.getPublishedExams("c1")).replyRows()), QString());
    // One request did go out, so the empty list is the backend's reply and not a local shortcut.
    QCOMPARE(dataRequests(fx.backend).size(), 1);
  }
};

QTEST_MAIN(TstStudentExamRepository)
#include "tst_student_exam_repository.moc"
