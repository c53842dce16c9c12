#pragma once

#include "platform/backend/backend_client.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// The teacher's access to course content, enrollments (with the first monthly fee an accepted
// enrollment starts), and homework. Most writes first check in the client that the row belongs to a course of the
// signed-in teacher; the backend's row rules stay the final judge. Backend failures pass through
// unchanged; the repository's own refusals are operation failures with finished texts.
class TeacherRepository {
 public:
  explicit TeacherRepository(tx::BackendClient& client) : client(client) {}

  // ---- Courses, modules, lessons and materials ----

  // The signed-in teacher's courses, newest first; signed out: the empty list without a request.
  QCoro::Task<tx::JsonList> getMyCourses();
  // Teacher lists run highest sort_order first, so the newest item leads.
  QCoro::Task<tx::JsonList> getModules(QString courseId);
  QCoro::Task<tx::JsonList> getLessons(QString moduleId);
  QCoro::Task<tx::JsonList> getMaterials(QString lessonId);
  // Empty and repeated ids are dropped; none left gives the empty list without a request.
  QCoro::Task<tx::JsonList> getModulesForCourses(QStringList courseIds);
  QCoro::Task<tx::JsonList> getLessonsForModules(QStringList moduleIds);

  QCoro::Task<tx::Json> createModule(QString courseId, QString title, QString description);
  QCoro::Task<tx::Json> createLesson(QString moduleId, QString title, QString description,
                                     std::optional<int> durationMinutes, bool isPreview, bool isPublished);
  QCoro::Task<> updateLesson(QString lessonId, QString title, QString description, std::optional<int> durationMinutes,
                             bool isPreview, bool isPublished);
  QCoro::Task<> setLessonPublished(QString lessonId, bool isPublished);
  // Refused while the lesson still has materials or assignments.
  QCoro::Task<> deleteLesson(QString lessonId);

  // kind: pdf, video, image, document, text or link. A link stores the normalised address and
  // uploads nothing; any other kind uploads the bytes to course-materials first and removes the
  // object again when the row cannot be written.
  QCoro::Task<tx::Json> uploadMaterial(QString lessonId, QString title, QString kind, QString description,
                                       QByteArray fileBytes, QString fileName,
                                       std::optional<QString> externalUrl = std::nullopt);
  // Deletes the row, then its stored object; a failed removal is only logged, so a refused delete
  // never leaves a listed material without its file.
  QCoro::Task<> deleteMaterial(tx::Json material);

  // ---- Enrollments and students ----

  // Non-cancelled enrollments of the teacher's courses, newest first. A blank courseId, and a blank
  // status or "all", apply no filter.
  QCoro::Task<tx::JsonList> getMyStudents(std::optional<QString> courseId = std::nullopt,
                                          std::optional<QString> status = std::nullopt);
  // The same rows of one course kept as their text (a course may hold a hundred thousand), each
  // kept row read once by `reading` as it is decoded; rows of other teachers' courses are left
  // out unread.
  QCoro::Task<tx::ReadRowTexts> getMyStudentTexts(QString courseId, tx::RowReading reading);
  QCoro::Task<tx::JsonList> getPendingEnrollmentRequests();
  // None when the enrollment is missing or belongs to another teacher's course.
  QCoro::Task<std::optional<tx::Json>> getEnrollmentById(QString enrollmentId);
  // Rows of the teacher_search_students procedure as they come; a reply that is not a list of
  // objects is a failure.
  QCoro::Task<tx::JsonList> searchStudentsForCourse(QString courseId, QString search);
  QCoro::Task<> addStudentToCourse(QString courseId, QString studentId, double fee, QString notes);

  QCoro::Task<> approveEnrollment(QString enrollmentId);
  QCoro::Task<> rejectEnrollment(QString enrollmentId);
  // Decides a pending request ("active" or "cancelled") only while it is still pending; activation
  // then creates the enrollment's first monthly fee.
  QCoro::Task<> updateEnrollmentStatus(QString enrollmentId, QString status);
  // Edits from the students pages; no ownership check in the client (the backend's rules decide).
  QCoro::Task<> updateStudentEnrollment(QString enrollmentId, QString status, std::optional<double> fee = std::nullopt,
                                        std::optional<QString> notes = std::nullopt);
  QCoro::Task<> removeStudentFromCourse(QString enrollmentId);
  // Sets a student's password through the server function admin-change-teacher-password with
  // {userId, password}; the function decides whether the teacher may. A reply outside 2xx is the
  // function's failure; a 2xx reply whose body says `success` is anything but true is refused too,
  // as an operation failure carrying the reply's message, error or details.
  QCoro::Task<> changeStudentPassword(QString userId, QString password);

  // ---- Assignments and submissions ----

  QCoro::Task<tx::JsonList> getAssignmentsForLesson(QString lessonId);
  QCoro::Task<tx::JsonList> getAssignmentsForLessons(QStringList lessonIds);
  QCoro::Task<tx::JsonList> getAssignmentSubmissions(QString assignmentId);
  // dueAt is stored as the same moment in UTC.
  QCoro::Task<tx::Json> createAssignment(QString lessonId, QString title, QString instructions,
                                         std::optional<QDateTime> dueAt, double maxScore);
  QCoro::Task<tx::Json> updateAssignment(QString assignmentId, QString title, QString instructions,
                                         std::optional<QDateTime> dueAt, double maxScore);
  QCoro::Task<> deleteAssignment(QString assignmentId);
  // No check in the client: the grading page keeps the score within the assignment's maximum.
  QCoro::Task<> gradeSubmission(QString submissionId, double score, QString feedback);

 private:
  // null -> 0, numbers as they are, anything else through its text as a decimal (0 when it does not parse).
  static double toDouble(const tx::Json& value);
  static QString getExtension(const QString& name);
  static QString sanitizeFileName(const QString& name);
  static QString contentType(const QString& kind, const QString& extension);

  QString requireTeacher();
  // The course's "id, teacher_id" row, or none.
  QCoro::Task<std::optional<tx::Json>> readCourseOwner(QString courseId);
  QCoro::Task<> verifyLessonOwnership(QString lessonId);
  // The lesson's module row ("id, course_id"); fails when the lesson or its module is missing.
  QCoro::Task<tx::Json> moduleOfLesson(QString lessonId);
  // The assignment's "id, lesson_id, course_id" row once the teacher's ownership of its lesson is
  // checked; missingText when there is no such assignment.
  QCoro::Task<tx::Json> assignmentToChange(QString assignmentId, QString missingText);
  // Highest sort_order among the rows of table whose column equals id, plus one (1 when none).
  QCoro::Task<qint64> nextSortOrder(QString table, QString column, QString id);
  // Rows of table whose column equals id, by orderColumn descending.
  QCoro::Task<tx::JsonList> readWhereEq(QString table, QString columns, QString column, QString id,
                                        QString orderColumn);
  QCoro::Task<tx::JsonList> readWhereIn(QString table, QString columns, QString column, QStringList ids,
                                        QString orderColumn);

  // Removes one object of the materials bucket. A failure is only logged, after `context`: the
  // file left behind costs space and nothing else.
  QCoro::Task<> removeMaterialObject(QString path, QString context);

  QCoro::Task<> createInitialMonthlyFee(QString enrollmentId);

  tx::BackendClient& client;

 public:
  // The signed-in teacher's protected videos (materials of type video in the lessons of their
  // courses), newest first, each with lesson_title, module_title and course_title added ("درس",
  // "وحدة", "مقرر" where the row has no title). Stops with the empty list at the first level that
  // has no rows. Signed out: the teacher's signed-out failure, before any request.
  QCoro::Task<tx::JsonList> getVideoLibrary();

  // Accepting a join request is two writes: the decision, then the enrollment's first monthly
  // fee. This accepts as approveEnrollment does, but once the decision is stored a failure of the
  // fee no longer throws: it is given back (null when the fee step went through), because the
  // request is accepted by then and must not be reported as refused.
  struct Acceptance {
    std::exception_ptr feeFailure;  // null when the fee step went through
  };
  QCoro::Task<Acceptance> approveEnrollmentReportingFee(QString enrollmentId);
  // Creates the first monthly fee of an active enrollment whose fee is above zero when its month
  // has none yet; repeating it creates nothing more.
  QCoro::Task<> ensureInitialMonthlyFee(QString enrollmentId);

  // ---- Checked writes and reads of the course content pages ----

  // Grades as gradeSubmission does and asks the changed row back; a submission the backend's rules
  // hide (nothing changed) is a failure, so a grade never reads as saved when it was not.
  QCoro::Task<tx::Json> gradeSubmissionChecked(QString submissionId, double score, QString feedback);
  // Deletes as deleteMaterial does, but a row the backend's rules keep (nothing deleted) is a
  // failure instead of a silent success; its file then stays too.
  QCoro::Task<> deleteMaterialChecked(tx::Json material);
  // "students" rows (id) with their profile (id, full_name) nested under "profile", for the given
  // ids; empty and repeated ids are dropped, none left gives the empty list without a request.
  QCoro::Task<tx::JsonList> getStudentNames(QStringList studentIds);

 private:
  // The decision on a request that is still pending, without the fee step.
  QCoro::Task<> decidePendingEnrollment(QString enrollmentId, QString status);
};
