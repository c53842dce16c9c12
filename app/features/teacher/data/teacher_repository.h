#pragma once

#include "app/core/data/course_content_reads.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// A lesson as it is written, new or changed: the title (trimmed, required), the description
// (trimmed, null when blank), whole minutes (none for no duration, else at least 1) and its flags.
struct LessonFields {
  QString title;
  QString description;
  std::optional<int> durationMinutes;
  bool isPreview = false;
  bool isPublished = false;
};

// A material to add to a lesson: its title and description (trimmed), its kind, and what it holds
// (the file's bytes and name, or for a link its address).
struct MaterialUpload {
  QString title;
  QString kind;
  QString description;
  QByteArray fileBytes;
  QString fileName;
  std::optional<QString> externalUrl;
};

// The teacher's course content: courses, modules, lessons and their materials. Every write first
// checks in the client that the row belongs to a course of the signed-in teacher; the backend's
// row rules stay the final judge. Backend failures pass through unchanged; the repository's own
// refusals are operation failures with finished texts. The reads serve the students' pages too.
class TeacherRepository : private CourseContentReads {
 public:
  explicit TeacherRepository(tx::BackendClient& client);

  // The teacher's own courses are TeacherCoursesRepository's (app/core/data), which other features
  // list too. Their modules, lessons and materials run highest sort_order first, so the newest item leads.
  using CourseContentReads::getLessons;
  using CourseContentReads::getLessonsForModules;
  using CourseContentReads::getMaterials;
  using CourseContentReads::getModules;
  using CourseContentReads::getModulesForCourses;

  QCoro::Task<Held<ModuleRow>> createModule(QString courseId, QString title, QString description);
  QCoro::Task<Held<LessonRow>> createLesson(QString moduleId, LessonFields lesson);
  QCoro::Task<> updateLesson(QString lessonId, LessonFields lesson);
  QCoro::Task<> setLessonPublished(QString lessonId, bool isPublished);
  // Refused while the lesson still has materials or assignments.
  QCoro::Task<> deleteLesson(QString lessonId);

  // kind: pdf, video, image, document, text or link. A link stores the normalised address and
  // uploads nothing; any other kind uploads the bytes to course-materials first and removes the
  // object again when the row cannot be written.
  QCoro::Task<Held<MaterialRow>> uploadMaterial(QString lessonId, MaterialUpload material);
  // Deletes the row, then its stored object; a failed removal is only logged, so a refused delete
  // never leaves a listed material without its file.
  QCoro::Task<> deleteMaterial(Held<MaterialRow> material);
  // Deletes as deleteMaterial does, but a row the backend's rules keep (nothing deleted) is a
  // failure instead of a silent success; its file then stays too.
  QCoro::Task<> deleteMaterialChecked(Held<MaterialRow> material);

 private:
  // The type a material of that kind is uploaded with, by its file's ending.
  static QString contentType(const QString& kind, const QString& extension);

  // Highest sort_order among the rows of table whose column equals id, plus one (1 when none).
  QCoro::Task<qint64> nextSortOrder(QString table, QString column, QString id);
  // Removes one object of the materials bucket. A failure is only logged, after `context`: the
  // file left behind costs space and nothing else.
  QCoro::Task<> removeMaterialObject(QString path, QString context);
  // Deletes the row and then its file; a row the rules keep is a failure when keptIsFailure, else
  // only logged.
  QCoro::Task<> deleteMaterialRow(Held<MaterialRow> material, bool keptIsFailure);
};
