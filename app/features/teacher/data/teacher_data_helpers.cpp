#include "teacher_data_helpers.h"

Q_LOGGING_CATEGORY(lcTeacherData, "talvorix.teacher.data")

using tx::Json;
using tx::JsonList;
using tx::Order;

namespace teacherdata {

QString requireTeacher(tx::BackendClient& client) {
  return BackendAccess::requireUserId(client, BackendAccess::SignedOut::teacher);
}

QCoro::Task<std::optional<Json>> readCourseOwner(tx::BackendClient& client, QString courseId) {
  co_return co_await client.from(QStringLiteral("courses"))
      .select(QStringLiteral("id, teacher_id"))
      .eq(QStringLiteral("id"), courseId)
      .maybeSingle();
}

QCoro::Task<Json> moduleOfLesson(tx::BackendClient& client, QString lessonId) {
  const std::optional<Json> lesson = co_await client.from(QStringLiteral("lessons"))
                                         .select(QStringLiteral("id, module_id"))
                                         .eq(QStringLiteral("id"), lessonId)
                                         .maybeSingle();
  if (!lesson) throw tx::OperationFailure(QStringLiteral("الدرس غير موجود."));
  const std::optional<Json> module = co_await client.from(QStringLiteral("modules"))
                                         .select(QStringLiteral("id, course_id"))
                                         .eq(QStringLiteral("id"), tx::textOf(*lesson, "module_id"))
                                         .maybeSingle();
  if (!module) throw tx::OperationFailure(QStringLiteral("الوحدة المرتبطة بالدرس غير موجودة."));
  co_return Json(*module);
}

QCoro::Task<> verifyLessonOwnership(tx::BackendClient& client, QString lessonId) {
  const QString me = requireTeacher(client);
  const Json module = co_await moduleOfLesson(client, lessonId);
  const std::optional<Json> course = co_await readCourseOwner(client, tx::textOf(module, "course_id"));
  if (!course || teacherIdOf(*course) != me) throw tx::OperationFailure(QStringLiteral("لا تملك صلاحية إدارة هذا الدرس."));
}

QCoro::Task<JsonList> readWhereEq(tx::BackendClient& client, QString table, QString columns, QString column, QString id,
                                  QString orderColumn) {
  co_return co_await client.from(table).select(columns).eq(column, id).order(orderColumn, Order::Descending).list();
}

QCoro::Task<JsonList> readWhereIn(tx::BackendClient& client, QString table, QString columns, QString column,
                                  QStringList ids, QString orderColumn) {
  const QStringList cleaned = cleanIds(ids);
  if (cleaned.isEmpty()) co_return JsonList{};
  co_return co_await client.from(table).select(columns).in(column, cleaned).order(orderColumn, Order::Descending).list();
}

}  // namespace teacherdata
