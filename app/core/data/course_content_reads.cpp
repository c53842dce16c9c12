/*
 * Each read passes the parent id or ids to one of the three configured child tables, waits for the
 * rows and wraps them in a typed view, so a repository changes what is read through its Tables,
 * not here.
 */
#include "app/core/data/course_content_reads.h"

QCoro::Task<HeldRows<ModuleRow>> CourseContentReads::getModules(QString courseId) {
  co_return HeldRows<ModuleRow>(co_await tables_.modules.of(client, std::move(courseId)));
}

QCoro::Task<HeldRows<LessonRow>> CourseContentReads::getLessons(QString moduleId) {
  co_return HeldRows<LessonRow>(co_await tables_.lessons.of(client, std::move(moduleId)));
}

QCoro::Task<HeldRows<MaterialRow>> CourseContentReads::getMaterials(QString lessonId) {
  co_return HeldRows<MaterialRow>(co_await tables_.materials.of(client, std::move(lessonId)));
}

QCoro::Task<HeldRows<ModuleRow>> CourseContentReads::getModulesForCourses(QStringList courseIds) {
  co_return HeldRows<ModuleRow>(co_await tables_.modules.ofAny(client, std::move(courseIds)));
}

// Lessons of several modules come back in one flat list, so a caller groups them by each row's
// moduleId().
QCoro::Task<HeldRows<LessonRow>> CourseContentReads::getLessonsForModules(QStringList moduleIds) {
  co_return HeldRows<LessonRow>(co_await tables_.lessons.ofAny(client, std::move(moduleIds)));
}
