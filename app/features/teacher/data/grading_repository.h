#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The teacher's homework: the assignments of her lessons, their submissions and their grading.
// Changes to an assignment first check in the client that its lesson belongs to a course of the
// signed-in teacher; the backend's row rules stay the final judge.
class GradingRepository {
 public:
  explicit GradingRepository(tx::BackendClient& client) : client(client) {}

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
  // Grades as gradeSubmission does and asks the changed row back; a submission the backend's rules
  // hide (nothing changed) is a failure, so a grade never reads as saved when it was not.
  QCoro::Task<tx::Json> gradeSubmissionChecked(QString submissionId, double score, QString feedback);
  // "students" rows (id) with their profile (id, full_name) nested under "profile", for the given
  // ids, to name who handed a submission in; empty and repeated ids are dropped, none left gives
  // the empty list without a request.
  QCoro::Task<tx::JsonList> getStudentNames(QStringList studentIds);

 private:
  // The assignment's "id, lesson_id, course_id" row once the teacher's ownership of its lesson is
  // checked; missingText when there is no such assignment.
  QCoro::Task<tx::Json> assignmentToChange(QString assignmentId, QString missingText);

  tx::BackendClient& client;
};
