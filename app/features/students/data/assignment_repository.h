#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The student's access to assignments and to the student's own submissions, with the checks and
// the upload of a handed-in file. Grading is the teacher side's.
class AssignmentRepository {
 public:
  explicit AssignmentRepository(tx::BackendClient& client) : client(client) {}

  QCoro::Task<std::optional<Held<StudentAssignmentRow>>> getAssignmentById(QString assignmentId);
  // Each list: created_at ascending. Lists of ids are cleaned (empty and repeated ids dropped);
  // none left gives the empty list without a request.
  QCoro::Task<HeldRows<StudentAssignmentRow>> getAssignmentsForLesson(QString lessonId);
  QCoro::Task<HeldRows<StudentAssignmentRow>> getAssignmentsForLessons(QStringList lessonIds);
  QCoro::Task<HeldRows<StudentAssignmentRow>> getAssignmentsForCourses(QStringList courseIds);

  // Signed out: none without a request. Two submissions of one assignment fail (backend failure).
  QCoro::Task<std::optional<Held<StudentSubmissionRow>>> getMySubmission(QString assignmentId);
  // A JSON object from assignment id to that assignment's newest submission (by submitted_at).
  // Signed out, or no id left after cleaning: the empty object without a request.
  QCoro::Task<tx::Json> getMySubmissionsForAssignments(QStringList assignmentIds);

  // The refusal message for a file about to be handed in, or none when it may be handed in.
  static std::optional<QString> validateFile(const QByteArray& bytes, const QString& fileName);
  // Stores the file in the assignment-submissions bucket and gives its object name
  // (<user id>/<assignment id>/<microseconds>_<safe file name>).
  QCoro::Task<QString> uploadSubmissionFile(QString assignmentId, QByteArray bytes, QString fileName);
  // A file counts only when both its bytes and its name are given. The text answer is trimmed and
  // stored as null when empty; an empty answer needs a file.
  QCoro::Task<Held<StudentSubmissionRow>> submitAssignment(QString assignmentId, std::optional<QByteArray> fileBytes,
                                         std::optional<QString> fileName, QString textAnswer);
  // An empty answer without a new file is allowed only when the submission already has a file,
  // which then stays. A replaced file stays in storage.
  QCoro::Task<Held<StudentSubmissionRow>> updateAssignmentSubmission(QString assignmentId, std::optional<QByteArray> fileBytes,
                                                   std::optional<QString> fileName, QString submissionId,
                                                   QString textAnswer);

  // A link to the handed-in file under that object name that works for a short time only: the
  // bucket is private, so the file never gets a lasting public address.
  QCoro::Task<QString> createSubmissionFileUrl(QString storagePath);

 private:
  QCoro::Task<tx::JsonList> assignmentsWhereIn(QString column, QStringList ids);

  tx::BackendClient& client;
};
