#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/data/table_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The reads of a course's content tree: modules below courses, lessons below modules, materials
// below lessons. Teachers and students read the same tree in different orders and with different
// conditions, so a repository names its three tables and takes the reads from here.
class CourseContentReads {
 public:
  struct Tables {
    TableRows::Children modules{};
    TableRows::Children lessons{};
    TableRows::Children materials{};
  };

  CourseContentReads(tx::BackendClient& client, Tables tables) : client(client), tables_(std::move(tables)) {}

  QCoro::Task<HeldRows<ModuleRow>> getModules(QString courseId);
  QCoro::Task<HeldRows<LessonRow>> getLessons(QString moduleId);
  QCoro::Task<HeldRows<MaterialRow>> getMaterials(QString lessonId);
  // Empty and repeated ids are dropped; none left gives the empty list without a request.
  QCoro::Task<HeldRows<ModuleRow>> getModulesForCourses(QStringList courseIds);
  QCoro::Task<HeldRows<LessonRow>> getLessonsForModules(QStringList moduleIds);

 protected:
  tx::BackendClient& client;

 private:
  Tables tables_;
};
