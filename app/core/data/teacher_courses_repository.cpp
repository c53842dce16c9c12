/*
 * Lists the signed-in teacher's courses through the shared table read, as raw rows or wrapped for
 * typed access.
 */
#include "app/core/data/teacher_courses_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

QCoro::Task<HeldRows<CourseRow>> TeacherCoursesRepository::getMyCourseRows() {
  co_return HeldRows<CourseRow>(co_await getMyCourses());
}

QCoro::Task<tx::JsonList> TeacherCoursesRepository::getMyCourses() {
  const QString me = BackendAccess::currentUserId(client_);
  if (me.isEmpty()) co_return tx::JsonList{};
  // The teacher_id filter limits the rows to this user, and each row carries its subject nested
  // under "subject".
  co_return co_await TableRows::where(
      client_, QStringLiteral("courses"),
      QStringLiteral("id, title, description, grade, cover_url, duration_days, is_published, created_at, "
                     "subject:subjects(id, name, icon)"),
      QStringLiteral("teacher_id"), me, TableRows::descending(QStringLiteral("created_at")));
}
