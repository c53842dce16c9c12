#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// An assignment as it is written, new or changed: the title (trimmed, required), the instructions
// (trimmed, null when blank), the due time (stored as the same moment in UTC; none for no due
// time) and the maximum score (finite, above 0).
struct AssignmentFields {
  QString title;
  QString instructions;
  std::optional<QDateTime> dueAt;
  double maxScore = 0;
};

// The teacher's homework: the assignments of her lessons, their submissions and their grading.
// Changes to an assignment first check in the client that its lesson belongs to a course of the
// signed-in teacher; the backend's row rules stay the final judge.
class GradingRepository {
 public:
  explicit GradingRepository(tx::BackendClient& client) : client(client) {}

  QCoro::Task<HeldRows<TeacherAssignmentRow>> getAssignmentsForLesson(QString lessonId);
  QCoro::Task<HeldRows<TeacherAssignmentRow>> getAssignmentsForLessons(QStringList lessonIds);
  QCoro::Task<HeldRows<TeacherSubmissionRow>> getAssignmentSubmissions(QString assignmentId);
  QCoro::Task<Held<TeacherAssignmentRow>> createAssignment(QString lessonId, AssignmentFields assignment);
  QCoro::Task<Held<TeacherAssignmentRow>> updateAssignment(QString assignmentId, AssignmentFields assignment);
  QCoro::Task<> deleteAssignment(QString assignmentId);
  // No check in the client: the grading page keeps the score within the assignment's maximum.
  QCoro::Task<> gradeSubmission(QString submissionId, double score, QString feedback);
  // Grades as gradeSubmission does and asks the changed row back; a submission the backend's rules
  // hide (nothing changed) is a failure, so a grade never reads as saved when it was not.
  QCoro::Task<Held<TeacherSubmissionRow>> gradeSubmissionChecked(QString submissionId, double score, QString feedback);
  // The full names (as stored) of the students with the given ids who have a profile, by student
  // id, to name who handed a submission in; empty and repeated ids are dropped, none left gives
  // the empty map without a request.
  QCoro::Task<QHash<QString, QString>> getStudentNames(QStringList studentIds);

 private:
  // The assignment's "id, lesson_id, course_id" row once the teacher's ownership of its lesson is
  // checked; missingText when there is no such assignment.
  QCoro::Task<tx::Json> assignmentToChange(QString assignmentId, QString missingText);

  tx::BackendClient& client;
};
