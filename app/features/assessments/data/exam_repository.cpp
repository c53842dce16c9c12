/*
 * Stores a teacher's exams and reads their attempts for display. Creating and editing share
 * setExamFields, so both trim and clear the same columns. Publishing and deleting come in two
 * forms: the plain ones report nothing about matched rows, while the checked ones ask for the
 * changed ids and return whether there were any. Attempts are joined here with student and profile
 * rows from two further requests, and approving a result is left to a backend procedure.
 */
#include "exam_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>

using tx::Json;
using tx::JsonList;

const QString ExamRepository::unexpectedPublishReplyText = QStringLiteral("استجابة غير متوقعة من خادم اعتماد النتيجة.");
const QString ExamRepository::missingValueText = QStringLiteral("غير متوفر");

namespace {

const QString kExams = QStringLiteral("exams");
const QString kAttemptColumns =
    QStringLiteral("id, exam_id, student_id, started_at, submitted_at, score, max_score, answers, result_published");

// No value becomes null, but a given blank text becomes an empty string: "  " is stored as "", not
// as null.
Json optionalText(const std::optional<QString>& text) { return text ? Json(tx::toStd(text->trimmed())) : Json(); }

// Zero is a value like any other and is stored as 0; only an absent one becomes null.
Json optionalInt(const std::optional<int>& value) { return value ? Json(*value) : Json(); }

// The fields a new exam and an edited one both write, in the order the row lists them; an exam
// opens and closes by its publication, never by a time window.
void setExamFields(Json& row, const QString& title, const std::optional<QString>& instructions,
                   const std::optional<int>& durationMinutes, int maxAttempts) {
  row["title"] = tx::toStd(title.trimmed());
  row["instructions"] = optionalText(instructions);
  row["duration_minutes"] = optionalInt(durationMinutes);
  // With both ends null, ExamWindow finds the exam started and not ended at any time, which leaves
  // is_published as the switch.
  row["starts_at"] = nullptr;
  row["ends_at"] = nullptr;
  row["max_attempts"] = maxAttempts;
}

// Trimming comes before the test, so a name made only of spaces shows the missing-value text too.
QString shownText(const Json& row, std::string_view key) {
  const QString text = tx::textOf(row, key).trimmed();
  return text.isEmpty() ? ExamRepository::missingValueText : text;
}

}  // namespace

QCoro::Task<HeldRows<ExamRow>> ExamRepository::getExams(QString courseId) {
  co_return HeldRows<ExamRow>(co_await TableRows::where(client, kExams, QStringLiteral("*"), QStringLiteral("course_id"),
                                                        courseId, TableRows::descending(QStringLiteral("created_at"))));
}

QCoro::Task<Json> ExamRepository::createExam(QString courseId, QString title, std::optional<QString> instructions,
                                             std::optional<int> durationMinutes, int maxAttempts) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["module_id"] = nullptr;
  setExamFields(row, title, instructions, durationMinutes, maxAttempts);
  // Publishing is a separate step, so a new exam can be filled with questions first.
  row["is_published"] = false;
  co_return co_await TableRows::insertReturning(client, kExams, row);
}

QCoro::Task<Json> ExamRepository::updateExam(QString examId, QString title, std::optional<QString> instructions,
                                             std::optional<int> durationMinutes, int maxAttempts,
                                             std::optional<QString> moduleId, bool isPublished) {
  Json changes = Json::object();
  // An absent moduleId clears the column; it does not mean "leave as it is". The caller must pass
  // the current module, and likewise the current published state, to keep them.
  changes["module_id"] = moduleId ? Json(tx::toStd(*moduleId)) : Json();
  setExamFields(changes, title, instructions, durationMinutes, maxAttempts);
  changes["is_published"] = isPublished;
  co_return co_await TableRows::updateReturning(client, kExams, changes, QStringLiteral("id"), examId);
}

QCoro::Task<> ExamRepository::setExamPublished(QString examId, bool isPublished) {
  Json changes = Json::object();
  changes["is_published"] = isPublished;
  // Whether a row changed is not asked here: the exam list uses setExamPublishedChecked.
  co_await client.from(kExams).update(changes).eq(QStringLiteral("id"), examId).execute();
}

QCoro::Task<> ExamRepository::deleteExam(QString examId) {
  // Completes without saying whether a row matched; deleteExamChecked is the form that tells.
  co_await client.from(kExams).remove().eq(QStringLiteral("id"), examId).execute();
}

QCoro::Task<bool> ExamRepository::setExamPublishedChecked(QString examId, bool isPublished) {
  Json changes = Json::object();
  changes["is_published"] = isPublished;
  // select after update makes the reply list the rows the update matched, with only their ids. An
  // exam that already had this state still matches, so it counts as changed.
  const JsonList changed =
      co_await client.from(kExams).update(changes).eq(QStringLiteral("id"), examId).select(QStringLiteral("id")).list();
  co_return !changed.isEmpty();
}

QCoro::Task<bool> ExamRepository::deleteExamChecked(QString examId) {
  // The ids of the deleted rows come back; an empty list means nothing was deleted.
  const JsonList removed =
      co_await client.from(kExams).remove().eq(QStringLiteral("id"), examId).select(QStringLiteral("id")).list();
  co_return !removed.isEmpty();
}

QCoro::Task<HeldRows<AttemptRow>> ExamRepository::getExamAttempts(QString examId) {
  const JsonList attempts =
      co_await TableRows::where(client, QStringLiteral("exam_attempts"), kAttemptColumns, QStringLiteral("exam_id"),
                                examId, TableRows::descending(QStringLiteral("started_at")));
  // Without attempts there are no student ids to look up, so both further requests are spared.
  if (attempts.isEmpty()) co_return HeldRows<AttemptRow>();

  // A student with three attempts appears once here, and the id serves both lookups, since
  // students and profiles are each matched on their id column.
  const QStringList studentIds = BackendAccess::distinctTexts(attempts, "student_id");
  const QHash<QString, Json> students = BackendAccess::rowsById(co_await TableRows::among(
      client, QStringLiteral("students"), QStringLiteral("id, student_number, grade, school_name"),
      QStringLiteral("id"), studentIds));
  const QHash<QString, Json> profiles = BackendAccess::rowsById(co_await TableRows::among(
      client, QStringLiteral("profiles"), QStringLiteral("id, full_name"), QStringLiteral("id"), studentIds));

  // Gets one entry per attempt in the same order, so entry i describes attempt i. Skipping an
  // attempt in the loop would shift all later names to the wrong rows.
  QList<AttemptStudent> joined;
  joined.reserve(attempts.size());
  for (const Json& attempt : attempts) {
    const QString studentId = tx::textOf(attempt, "student_id");
    // A student without a returned row gets an empty object, so the attempt stays listed with the
    // missing-value text in place of the name or school data.
    const Json student = students.value(studentId, Json::object());
    const Json profile = profiles.value(studentId, Json::object());
    joined.append({.name = shownText(profile, "full_name"),
                   .number = shownText(student, "student_number"),
                   .grade = shownText(student, "grade"),
                   .school = shownText(student, "school_name")});
  }
  co_return HeldRows<AttemptRow>(attempts, std::move(joined));
}

QCoro::Task<ExamRepository::PublishOutcome> ExamRepository::publishExamResult(QString attemptId) {
  Json params = Json::object();
  params["p_attempt_id"] = tx::toStd(attemptId);
  const Json reply = co_await client.rpc(QStringLiteral("publish_exam_result"), params);
  const Json outcome = BackendAccess::objectResult(reply, unexpectedPublishReplyText);
  // Tells a repeated approval from a first one; both end normally, and the caller can word its
  // message accordingly.
  co_return PublishOutcome{ResultPublishReply(outcome).alreadyPublished()};
}
