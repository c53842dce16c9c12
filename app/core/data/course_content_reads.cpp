#include "app/core/data/course_content_reads.h"

QCoro::Task<tx::JsonList> CourseContentReads::getModules(QString courseId) {
  return tables_.modules.of(client, std::move(courseId));
}

QCoro::Task<tx::JsonList> CourseContentReads::getLessons(QString moduleId) {
  return tables_.lessons.of(client, std::move(moduleId));
}

QCoro::Task<tx::JsonList> CourseContentReads::getMaterials(QString lessonId) {
  return tables_.materials.of(client, std::move(lessonId));
}

QCoro::Task<tx::JsonList> CourseContentReads::getModulesForCourses(QStringList courseIds) {
  return tables_.modules.ofAny(client, std::move(courseIds));
}

QCoro::Task<tx::JsonList> CourseContentReads::getLessonsForModules(QStringList moduleIds) {
  return tables_.lessons.ofAny(client, std::move(moduleIds));
}
