/*
 * Proves that a lesson belongs to the signed-in teacher by walking from the lesson to its module
 * and from there to its course, whose teacher_id is compared with the user's id. Each step is a
 * separate read, and a missing row ends the walk with a failure. verifyLessonOwnership hands
 * nothing back on success, so a caller awaits it before writing and relies on the exception to
 * stop.
 */
#include "teacher_data_helpers.h"

#include "app/core/data/table_rows.h"

Q_LOGGING_CATEGORY(lcTeacherData, "talvorix.teacher.data")

using tx::Json;

namespace teacherdata {

QString requireTeacher(tx::BackendClient& client) {
  return BackendAccess::requireUserId(client, BackendAccess::SignedOut::teacher);
}

QCoro::Task<std::optional<Json>> readCourseOwner(tx::BackendClient& client, QString courseId) {
  co_return co_await TableRows::byId(client, QStringLiteral("courses"), QStringLiteral("id, teacher_id"), courseId);
}

QCoro::Task<Json> moduleOfLesson(tx::BackendClient& client, QString lessonId) {
  const std::optional<Json> lesson =
      co_await TableRows::byId(client, QStringLiteral("lessons"), QStringLiteral("id, module_id"), lessonId);
  if (!lesson) throw tx::OperationFailure(QStringLiteral("الدرس غير موجود."));
  const std::optional<Json> module = co_await TableRows::byId(
      client, QStringLiteral("modules"), QStringLiteral("id, course_id"), tx::textOf(*lesson, "module_id"));
  if (!module) throw tx::OperationFailure(QStringLiteral("الوحدة المرتبطة بالدرس غير موجودة."));
  co_return Json(*module);
}

QCoro::Task<> verifyLessonOwnership(tx::BackendClient& client, QString lessonId) {
  const QString me = requireTeacher(client);
  const Json module = co_await moduleOfLesson(client, lessonId);
  const std::optional<Json> course = co_await readCourseOwner(client, tx::textOf(module, "course_id"));
  // A missing course and another teacher's course give the same failure. The null test comes first
  // because teacherIdOf reads the row.
  if (!course || teacherIdOf(*course) != me)
    throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إدارة هذا الدرس."));
}

}  // namespace teacherdata
