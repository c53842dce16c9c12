/*
 * Reads and writes assignments and their submissions through the backend client. Changes to an
 * assignment follow one path: input, where there is any, is checked without a request, the
 * ownership of the lesson is verified, and only then is the row written. Update and delete share
 * assignmentToChange for this and also require the course id it read to still match. The grading
 * methods write by submission id alone and differ in whether they ask the changed row back.
 */
#include "grading_repository.h"

#include "app/core/format/value_text.h"
#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "teacher_data_helpers.h"

#include <cmath>

using tx::Json;
using tx::JsonList;
using namespace teacherdata;

namespace {

const QString kTeacherAssignmentColumns =
    QStringLiteral("id, lesson_id, course_id, title, instructions, due_at, max_score, created_at");
// It copies the column list above while being constructed, and objects like these are constructed
// in order of appearance, so it has to stay below that list.
const TableRows::Children kTeacherLessonAssignments{QStringLiteral("assignments"), kTeacherAssignmentColumns,
                                                    QStringLiteral("lesson_id"),
                                                    TableRows::descending(QStringLiteral("created_at"))};
const QString kTeacherSubmissionColumns = QStringLiteral(
    "id, assignment_id, student_id, storage_path, text_answer, score, teacher_feedback, submitted_at, graded_at");

void checkTitleAndScore(const QString& title, double maxScore) {
  if (title.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال عنوان الواجب."));
  // NaN needs the finiteness test because NaN <= 0 is false. A maximum of 0 or infinity is
  // refused, 0.5 passes. The title must arrive trimmed, or one made of blanks would count as
  // given.
  if (!std::isfinite(maxScore) || maxScore <= 0)
    throw tx::OperationFailure(QStringLiteral("يجب أن تكون الدرجة القصوى أكبر من صفر."));
}

// No due time becomes JSON null, which on an update clears the stored one.
Json dueJson(const std::optional<QDateTime>& dueAt) { return dueAt ? textJson(utcIso(*dueAt)) : Json(); }

}  // namespace

QCoro::Task<HeldRows<TeacherAssignmentRow>> GradingRepository::getAssignmentsForLesson(QString lessonId) {
  co_return HeldRows<TeacherAssignmentRow>(co_await kTeacherLessonAssignments.of(client, std::move(lessonId)));
}

QCoro::Task<HeldRows<TeacherAssignmentRow>> GradingRepository::getAssignmentsForLessons(QStringList lessonIds) {
  co_return HeldRows<TeacherAssignmentRow>(co_await kTeacherLessonAssignments.ofAny(client, std::move(lessonIds)));
}

QCoro::Task<HeldRows<TeacherSubmissionRow>> GradingRepository::getAssignmentSubmissions(QString assignmentId) {
  co_return HeldRows<TeacherSubmissionRow>(co_await TableRows::where(client, QStringLiteral("assignment_submissions"), kTeacherSubmissionColumns,
                                      QStringLiteral("assignment_id"), std::move(assignmentId),
                                      TableRows::descending(QStringLiteral("submitted_at"))));
}

QCoro::Task<Held<TeacherAssignmentRow>> GradingRepository::createAssignment(QString lessonId,
                                                                         AssignmentFields assignment) {
  // These refer into the by-value parameter, which lives in the coroutine's frame and so outlasts
  // the awaits below.
  const QString& instructions = assignment.instructions;
  const std::optional<QDateTime>& dueAt = assignment.dueAt;
  const double maxScore = assignment.maxScore;
  requireTeacher(client);
  const QString cleanTitle = assignment.title.trimmed();
  checkTitleAndScore(cleanTitle, maxScore);
  co_await verifyLessonOwnership(client, lessonId);
  // The lesson and its module are read again: the course id is taken from what is there now.
  const Json module = co_await moduleOfLesson(client, lessonId);
  // An empty course id stops the creation here; otherwise the assignment would be written without
  // the course that update and delete match on.
  const QString courseId = tx::textOf(module, "course_id");
  if (courseId.isEmpty()) throw tx::OperationFailure(QStringLiteral("تعذر تحديد المقرر المرتبط بالدرس."));

  Json row = Json::object();
  row["lesson_id"] = textJson(lessonId);
  row["course_id"] = textJson(courseId);
  row["title"] = textJson(cleanTitle);
  row["instructions"] = textOrNull(instructions.trimmed());
  row["due_at"] = dueJson(dueAt);
  row["max_score"] = ValueText::storedNumber(maxScore);
  // The stored row is asked back, so the result carries what the backend holds, including the new
  // assignment's id.
  co_return Held<TeacherAssignmentRow>(
      co_await client.from(QStringLiteral("assignments")).insert(row).select(kTeacherAssignmentColumns).single());
}

// The fields are replaced as a whole, not merged: calling this with no due time or with blank
// instructions clears what was stored. Bad input throws before the first request.
QCoro::Task<Held<TeacherAssignmentRow>> GradingRepository::updateAssignment(QString assignmentId,
                                                                         AssignmentFields assignment) {
  const QString& instructions = assignment.instructions;
  const std::optional<QDateTime>& dueAt = assignment.dueAt;
  const double maxScore = assignment.maxScore;
  const QString cleanTitle = assignment.title.trimmed();
  checkTitleAndScore(cleanTitle, maxScore);
  const Json existing = co_await assignmentToChange(assignmentId, QStringLiteral("الواجب غير موجود."));

  Json changes = Json::object();
  changes["title"] = textJson(cleanTitle);
  changes["instructions"] = textOrNull(instructions.trimmed());
  changes["due_at"] = dueJson(dueAt);
  changes["max_score"] = ValueText::storedNumber(maxScore);
  // The course id read above guards the write: an assignment moved meanwhile is not changed.
  const std::optional<Json> changed = co_await client.from(QStringLiteral("assignments"))
                                          .update(changes)
                                          .eq(QStringLiteral("id"), assignmentId)
                                          .eq(QStringLiteral("course_id"), tx::textOf(existing, "course_id"))
                                          .select(kTeacherAssignmentColumns)
                                          .maybeSingle();
  // Nothing back can mean the assignment was deleted or moved since the read, or that the
  // backend's rules hid it.
  if (!changed) throw tx::OperationFailure(QStringLiteral("لم يتم تعديل الواجب. تحقق من الصلاحيات."));
  co_return Held<TeacherAssignmentRow>(*changed);
}

// Callers pass the words for a missing assignment, as deletion also mentions that it may already
// be gone. An assignment without a lesson is refused too: ownership is traced through the lesson,
// so there would be nothing to check.
QCoro::Task<Json> GradingRepository::assignmentToChange(QString assignmentId, QString missingText) {
  const std::optional<Json> existing = co_await TableRows::byId(
      client, QStringLiteral("assignments"), QStringLiteral("id, lesson_id, course_id"), assignmentId);
  if (!existing) throw tx::OperationFailure(missingText);
  const QString lessonId = tx::textOf(*existing, "lesson_id");
  if (lessonId.isEmpty()) throw tx::OperationFailure(QStringLiteral("تعذر تحديد الدرس المرتبط بالواجب."));
  co_await verifyLessonOwnership(client, lessonId);
  co_return Json(*existing);
}

QCoro::Task<> GradingRepository::deleteAssignment(QString assignmentId) {
  // The row read here supplies the course id for the delete's second condition, so an assignment
  // moved to another course meanwhile stays.
  const Json existing = co_await assignmentToChange(assignmentId, QStringLiteral("الواجب غير موجود أو تم حذفه مسبقًا."));
  // The assignment was found just above; the delete itself is not read back.
  co_await client.from(QStringLiteral("assignments"))
      .remove()
      .eq(QStringLiteral("id"), assignmentId)
      .eq(QStringLiteral("course_id"), tx::textOf(existing, "course_id"))
      .execute();
}

// Blank feedback is stored as null, so grading again without any erases the earlier text, and
// graded_at is replaced by the time of this call.
QCoro::Task<> GradingRepository::gradeSubmission(QString submissionId, double score, QString feedback) {
  Json changes = Json::object();
  changes["score"] = ValueText::storedNumber(score);
  changes["teacher_feedback"] = textOrNull(feedback.trimmed());
  changes["graded_at"] = textJson(nowUtcIso());
  // Whether a row changed is not asked here: the grading page uses gradeSubmissionChecked.
  co_await client.from(QStringLiteral("assignment_submissions"))
      .update(changes)
      .eq(QStringLiteral("id"), submissionId)
      .execute();
}

QCoro::Task<Held<TeacherSubmissionRow>> GradingRepository::gradeSubmissionChecked(QString submissionId, double score, QString feedback) {
  Json changes = Json::object();
  changes["score"] = ValueText::storedNumber(score);
  changes["teacher_feedback"] = textOrNull(feedback.trimmed());
  changes["graded_at"] = textJson(nowUtcIso());
  // Only these four columns come back: the returned row carries no assignment, student or storage
  // path, so a caller that needs them must keep the row it already holds.
  const std::optional<Json> changed = co_await client.from(QStringLiteral("assignment_submissions"))
                                          .update(changes)
                                          .eq(QStringLiteral("id"), submissionId)
                                          .select(QStringLiteral("id, score, teacher_feedback, graded_at"))
                                          .maybeSingle();
  if (!changed) throw tx::OperationFailure(QStringLiteral("لم يتم حفظ التصحيح. تحقق من الصلاحيات."));
  co_return Held<TeacherSubmissionRow>(*changed);
}

QCoro::Task<QHash<QString, QString>> GradingRepository::getStudentNames(QStringList studentIds) {
  const JsonList students = co_await TableRows::among(client, QStringLiteral("students"),
                                                      QStringLiteral("id,profile:profiles(id,full_name)"),
                                                      QStringLiteral("id"), std::move(studentIds));
  // Students without an id or a profile object are left out, so callers must expect a submission's
  // student to be missing from the map.
  QHash<QString, QString> names;
  for (const Json& row : students) {
    const StudentRow student(row);
    const QString id = student.id();
    // A student without a profile has no name to give.
    if (!id.isEmpty() && tx::field(row, "profile").is_object()) names.insert(id, student.profile().fullName());
  }
  co_return names;
}
