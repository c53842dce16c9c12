#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/assessments/data/answer_sheet.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The student's access to exams: published exams, one exam, its active questions without their
// correct answers, the student's attempts, and starting, saving and submitting an attempt. The
// exam page does the scoring and reads each correct answer on its own when it submits.
class StudentExamRepository {
 public:
  explicit StudentExamRepository(tx::BackendClient& client) : client(client) {}

  // created_at descending.
  QCoro::Task<HeldRows<ExamRow>> getPublishedExams(QString courseId);
  // Published or not.
  QCoro::Task<std::optional<Held<ExamRow>>> getExam(QString examId);
  // Active questions by sort_order ascending, without correct_answer and explanation.
  QCoro::Task<HeldRows<QuestionRow>> getExamQuestions(QString examId);
  // The signed-in student's attempts, newest first. Signed out: StateError.
  QCoro::Task<HeldRows<AttemptRow>> getStudentAttempts(QString examId);
  // Sends only the exam and the student; the row read back carries the backend's started_at.
  // Signed out: StateError.
  QCoro::Task<Held<AttemptRow>> createAttempt(QString examId);
  QCoro::Task<tx::Json> saveAnswers(tx::Json answers, QString attemptId);
  // Writes the answers, both scores as real numbers and the submission time (UTC, ending in "Z").
  QCoro::Task<tx::Json> submitAttempt(tx::Json answers, QString attemptId, double maxScore, double score);
  // The stored value of whatever JSON type; null when the column is empty.
  QCoro::Task<tx::Json> getCorrectAnswer(QString questionId);
  // The answers of an attempt only while it is still open: once submitted no row matches, so a
  // save that arrives late can never put an older answers map over the submitted one.
  QCoro::Task<> saveOpenAttemptAnswers(tx::Json answers, QString attemptId);

  // The same reads and writes for the exam page, in its own terms.
  QCoro::Task<AnswerKey> answerKey(QString questionId);
  QCoro::Task<> saveOpenAttemptAnswers(AnswerSheet answers, QString attemptId);
  QCoro::Task<> submitAttempt(AnswerSheet answers, QString attemptId, double maxScore, double score);

 private:
  tx::BackendClient& client;
};
