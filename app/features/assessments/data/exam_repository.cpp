#include "exam_repository.h"

#include "app/core/data/backend_access.h"

#include <QHash>

using tx::Json;
using tx::JsonList;
using tx::Order;

const QString ExamRepository::unexpectedPublishReplyText = QStringLiteral("استجابة غير متوقعة من خادم اعتماد النتيجة.");
const QString ExamRepository::missingValueText = QStringLiteral("غير متوفر");

namespace {

const QString kExams = QStringLiteral("exams");
const QString kAttemptColumns = QStringLiteral(
    "id, exam_id, student_id, started_at, submitted_at, score, max_score, answers, result_published");

Json optionalText(const std::optional<QString>& text) {
  return text ? Json(tx::toStd(text->trimmed())) : Json();
}

Json optionalInt(const std::optional<int>& value) { return value ? Json(*value) : Json(); }

// Rows by their id in text form; rows without a non-empty id are left out.
QHash<QString, Json> indexById(const JsonList& rows) {
  QHash<QString, Json> out;
  for (const Json& row : rows) {
    const QString id = tx::textOf(row, "id");
    if (!id.isEmpty()) out.insert(id, row);
  }
  return out;
}

QString shownText(const Json& row, std::string_view key) {
  const QString text = tx::textOf(row, key).trimmed();
  return text.isEmpty() ? ExamRepository::missingValueText : text;
}

}  // namespace

QCoro::Task<JsonList> ExamRepository::getExams(QString courseId) {
  co_return co_await client.from(kExams)
      .select(QStringLiteral("*"))
      .eq(QStringLiteral("course_id"), courseId)
      .order(QStringLiteral("created_at"), Order::Descending)
      .list();
}

QCoro::Task<Json> ExamRepository::createExam(QString courseId, QString title, std::optional<QString> instructions,
                                             std::optional<int> durationMinutes, int maxAttempts) {
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["module_id"] = nullptr;
  row["title"] = tx::toStd(title.trimmed());
  row["instructions"] = optionalText(instructions);
  row["duration_minutes"] = optionalInt(durationMinutes);
  row["starts_at"] = nullptr;
  row["ends_at"] = nullptr;
  row["max_attempts"] = maxAttempts;
  row["is_published"] = false;
  co_return co_await client.from(kExams).insert(row).select(QStringLiteral("*")).single();
}

QCoro::Task<Json> ExamRepository::updateExam(QString examId, QString title, std::optional<QString> instructions,
                                             std::optional<int> durationMinutes, int maxAttempts,
                                             std::optional<QString> moduleId, bool isPublished) {
  Json changes = Json::object();
  changes["module_id"] = moduleId ? Json(tx::toStd(*moduleId)) : Json();
  changes["title"] = tx::toStd(title.trimmed());
  changes["instructions"] = optionalText(instructions);
  changes["duration_minutes"] = optionalInt(durationMinutes);
  changes["starts_at"] = nullptr;
  changes["ends_at"] = nullptr;
  changes["max_attempts"] = maxAttempts;
  changes["is_published"] = isPublished;
  co_return co_await client.from(kExams)
      .update(changes)
      .eq(QStringLiteral("id"), examId)
      .select(QStringLiteral("*"))
      .single();
}

QCoro::Task<> ExamRepository::setExamPublished(QString examId, bool isPublished) {
  Json changes = Json::object();
  changes["is_published"] = isPublished;
  co_await client.from(kExams).update(changes).eq(QStringLiteral("id"), examId).execute();
}

QCoro::Task<> ExamRepository::deleteExam(QString examId) {
  co_await client.from(kExams).remove().eq(QStringLiteral("id"), examId).execute();
}

QCoro::Task<bool> ExamRepository::setExamPublishedChecked(QString examId, bool isPublished) {
  Json changes = Json::object();
  changes["is_published"] = isPublished;
  const JsonList changed =
      co_await client.from(kExams).update(changes).eq(QStringLiteral("id"), examId).select(QStringLiteral("id")).list();
  co_return !changed.isEmpty();
}

QCoro::Task<bool> ExamRepository::deleteExamChecked(QString examId) {
  const JsonList removed =
      co_await client.from(kExams).remove().eq(QStringLiteral("id"), examId).select(QStringLiteral("id")).list();
  co_return !removed.isEmpty();
}

QCoro::Task<JsonList> ExamRepository::getExamAttempts(QString examId) {
  const JsonList attempts = co_await client.from(QStringLiteral("exam_attempts"))
                                .select(kAttemptColumns)
                                .eq(QStringLiteral("exam_id"), examId)
                                .order(QStringLiteral("started_at"), Order::Descending)
                                .list();
  if (attempts.isEmpty()) co_return JsonList();

  QStringList studentIds;
  for (const Json& attempt : attempts) {
    const QString id = tx::textOf(attempt, "student_id");
    if (!id.isEmpty() && !studentIds.contains(id)) studentIds << id;
  }

  QHash<QString, Json> students;
  QHash<QString, Json> profiles;
  if (!studentIds.isEmpty()) {
    students = indexById(co_await client.from(QStringLiteral("students"))
                             .select(QStringLiteral("id, student_number, grade, school_name"))
                             .in(QStringLiteral("id"), studentIds)
                             .list());
    profiles = indexById(co_await client.from(QStringLiteral("profiles"))
                             .select(QStringLiteral("id, full_name"))
                             .in(QStringLiteral("id"), studentIds)
                             .list());
  }

  JsonList out;
  out.reserve(attempts.size());
  for (const Json& attempt : attempts) {
    const QString studentId = tx::textOf(attempt, "student_id");
    const Json student = students.value(studentId, Json::object());
    const Json profile = profiles.value(studentId, Json::object());
    Json row = attempt;
    row["student_name"] = tx::toStd(shownText(profile, "full_name"));
    row["student_number"] = tx::toStd(shownText(student, "student_number"));
    row["student_grade"] = tx::toStd(shownText(student, "grade"));
    row["school_name"] = tx::toStd(shownText(student, "school_name"));
    out << std::move(row);
  }
  co_return out;
}

QCoro::Task<Json> ExamRepository::publishExamResult(QString attemptId) {
  Json params = Json::object();
  params["p_attempt_id"] = tx::toStd(attemptId);
  const Json reply = co_await client.rpc(QStringLiteral("publish_exam_result"), params);
  co_return BackendAccess::objectResult(reply, unexpectedPublishReplyText);
}
