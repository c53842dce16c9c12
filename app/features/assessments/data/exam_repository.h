#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The teacher's access to the exams of a course: listing, creating, editing, publishing and
// deleting them, the attempts of one exam with the students' names and school data, and the
// approval of one attempt's result. Nothing here checks the signed-in user: the backend's access
// rules decide which exams and attempts a teacher may read or change.
class ExamRepository {
 public:
  explicit ExamRepository(tx::BackendClient& client) : client(client) {}

  // Every column, newest created_at first.
  QCoro::Task<HeldRows<ExamRow>> getExams(QString courseId);
  // An unpublished exam without module and without a time window; title and instructions trimmed.
  QCoro::Task<tx::Json> createExam(QString courseId, QString title, std::optional<QString> instructions,
                                   std::optional<int> durationMinutes, int maxAttempts);
  // Rewrites the editable columns and always clears the time window. A missing row is a
  // PostgrestException (the row is read back as exactly one).
  QCoro::Task<tx::Json> updateExam(QString examId, QString title, std::optional<QString> instructions,
                                   std::optional<int> durationMinutes, int maxAttempts, std::optional<QString> moduleId,
                                   bool isPublished);
  QCoro::Task<> setExamPublished(QString examId, bool isPublished);
  QCoro::Task<> deleteExam(QString examId);
  // Newest start first, each attempt with student_name, student_number, student_grade and
  // school_name ("غير متوفر" when the backend has no non-blank value).
  QCoro::Task<HeldRows<AttemptRow>> getExamAttempts(QString examId);
  // What the procedure answered.
  struct PublishOutcome {
    // The result had been approved before this request.
    bool alreadyPublished = false;
  };
  QCoro::Task<PublishOutcome> publishExamResult(QString attemptId);

  // The same writes asking for the changed rows back: false when no row changed (the exam is
  // gone or the backend's access rules hid it), so a refused change is not taken for success.
  QCoro::Task<bool> setExamPublishedChecked(QString examId, bool isPublished);
  QCoro::Task<bool> deleteExamChecked(QString examId);

  static const QString unexpectedPublishReplyText;
  static const QString missingValueText;

 private:
  tx::BackendClient& client;
};
