/*
 * Runs the exam reads and writes as queries on the shared backend client and wraps rows for the
 * pages in Held or HeldRows. The course and exam lists go through two fixed table descriptions,
 * while the attempt methods build their own queries on one common column list. An attempt goes
 * from createAttempt through saves of its answers to submitAttempt, whose submitted_at is the mark
 * that the open-attempt save filters on. The overloads with AnswerSheet and AnswerKey only convert
 * and hand over to the JSON ones.
 */
#include "student_exam_repository.h"

#include "app/core/format/value_text.h"
#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "platform/async/async.h"

using tx::Json;
using tx::JsonList;
using tx::Order;
namespace SignedOut = BackendAccess::SignedOut;

namespace {
// Shared by the list and the single read, so an ExamRow carries the same columns whichever way it
// was fetched.
const QString kExamColumns = QStringLiteral(
    "id, course_id, module_id, title, instructions, duration_minutes, starts_at, ends_at, max_attempts, is_published, "
    "created_at");
// This list alone decides what getExamQuestions hands to the student's page: a column added here
// is sent along with every question.
const QString kStudentQuestionColumns =
    QStringLiteral("id, exam_id, question_text, question_type, options, points, sort_order, is_active, difficulty");
// Also read back after an insert or update, so a new or saved attempt has the same shape as a
// listed one.
const QString kStudentAttemptColumns =
    QStringLiteral("id, exam_id, student_id, started_at, submitted_at, score, max_score, answers");
const QString kAttempts = QStringLiteral("exam_attempts");
// A student sees a course's published exams, newest first, and an exam's active questions in order.
const TableRows::Children kStudentExams{QStringLiteral("exams"), kExamColumns, QStringLiteral("course_id"),
                                        TableRows::descending(QStringLiteral("created_at")),
                                        std::pair{QStringLiteral("is_published"), tx::FilterValue(true)}};
// With questions of sort_order 1, 2 and 3 where the second is inactive, the exam gives 1 and 3.
const TableRows::Children kStudentQuestions{
    QStringLiteral("questions"), kStudentQuestionColumns, QStringLiteral("exam_id"),
    TableRows::ascending(QStringLiteral("sort_order")), std::pair{QStringLiteral("is_active"), tx::FilterValue(true)}};
}  // namespace

QCoro::Task<HeldRows<ExamRow>> StudentExamRepository::getPublishedExams(QString courseId) {
  co_return HeldRows<ExamRow>(co_await kStudentExams.of(client, std::move(courseId)));
}

QCoro::Task<std::optional<Held<ExamRow>>> StudentExamRepository::getExam(QString examId) {
  // An unknown id gives an empty optional and no exception, so callers must test the result before
  // use.
  std::optional<Json> exam = co_await TableRows::byId(client, QStringLiteral("exams"), kExamColumns, examId);
  if (!exam) co_return std::nullopt;
  co_return Held<ExamRow>(std::move(*exam));
}

QCoro::Task<HeldRows<QuestionRow>> StudentExamRepository::getExamQuestions(QString examId) {
  co_return HeldRows<QuestionRow>(co_await kStudentQuestions.of(client, std::move(examId)));
}

QCoro::Task<HeldRows<AttemptRow>> StudentExamRepository::getStudentAttempts(QString examId) {
  // Taken before the query is built, so a signed-out call fails here without sending a request.
  const QString me = BackendAccess::requireUserIdOrStateError(client, SignedOut::notSignedIn);
  co_return HeldRows<AttemptRow>(co_await client.from(kAttempts)
                                     .select(kStudentAttemptColumns)
                                     .eq(QStringLiteral("exam_id"), examId)
                                     .eq(QStringLiteral("student_id"), me)
                                     .order(QStringLiteral("started_at"), Order::Descending)
                                     .list());
}

QCoro::Task<Held<AttemptRow>> StudentExamRepository::createAttempt(QString examId) {
  const QString me = BackendAccess::requireUserIdOrStateError(client, SignedOut::notSignedIn);
  Json row = Json::object();
  row["exam_id"] = tx::toStd(examId);
  row["student_id"] = tx::toStd(me);
  // The row read back holds the id that the later saves and the submission need.
  co_return Held<AttemptRow>(co_await client.from(kAttempts).insert(row).select(kStudentAttemptColumns).single());
}

QCoro::Task<Json> StudentExamRepository::saveAnswers(Json answers, QString attemptId) {
  Json changes = Json::object();
  // Replaces the whole answers column and merges nothing, so the caller must pass the complete
  // map. An id without a row is an error, because single() expects exactly one.
  changes["answers"] = answers;
  co_return co_await client.from(kAttempts)
      .update(changes)
      .eq(QStringLiteral("id"), attemptId)
      .select(kStudentAttemptColumns)
      .single();
}

// The maximum comes before the score and both are doubles, so swapped arguments would compile and
// store the wrong values.
QCoro::Task<Json> StudentExamRepository::submitAttempt(Json answers, QString attemptId, double maxScore, double score) {
  Json changes = Json::object();
  changes["answers"] = answers;
  changes["score"] = ValueText::storedNumber(score);
  changes["max_score"] = ValueText::storedNumber(maxScore);
  // The "Z" is appended as plain text and declares UTC, so the time must already be in UTC when it
  // is formatted: 09:07:03.045 UTC ends the text as "T09:07:03.045Z".
  changes["submitted_at"] = tx::toStd(
      tx::Clock::instance().nowUtc().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
  co_return co_await client.from(kAttempts)
      .update(changes)
      .eq(QStringLiteral("id"), attemptId)
      .select(kStudentAttemptColumns)
      .single();
}

QCoro::Task<Json> StudentExamRepository::getCorrectAnswer(QString questionId) {
  const Json row = co_await client.from(QStringLiteral("questions"))
                       .select(QStringLiteral("correct_answer"))
                       .eq(QStringLiteral("id"), questionId)
                       .single();
  // Unwraps the value from its one-column row, so callers get the answer itself and not an object
  // around it.
  co_return tx::field(row, "correct_answer");
}

QCoro::Task<> StudentExamRepository::saveOpenAttemptAnswers(Json answers, QString attemptId) {
  Json changes = Json::object();
  changes["answers"] = answers;
  // No matching row is a normal outcome for a late save, so nothing is read back; single() would
  // turn it into an error. The caller is therefore not told whether anything was written.
  co_await client.from(kAttempts)
      .update(changes)
      .eq(QStringLiteral("id"), attemptId)
      .isNull(QStringLiteral("submitted_at"))
      .execute();
}

QCoro::Task<AnswerKey> StudentExamRepository::answerKey(QString questionId) {
  co_return AnswerKey(co_await getCorrectAnswer(questionId));
}

QCoro::Task<> StudentExamRepository::saveOpenAttemptAnswers(AnswerSheet answers, QString attemptId) {
  // stored() selects the JSON overload; passing the sheet itself would call this method again
  // without end.
  co_await saveOpenAttemptAnswers(answers.stored(), attemptId);
}

QCoro::Task<> StudentExamRepository::submitAttempt(AnswerSheet answers, QString attemptId, double maxScore,
                                                   double score) {
  // The updated row is dropped, so the exam page learns only of success or an exception.
  co_await submitAttempt(answers.stored(), attemptId, maxScore, score);
}
