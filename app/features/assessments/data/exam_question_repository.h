#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

// The question list of one exam: its copies of bank questions, read and written on `questions`
// where exam_id names the exam. Every write is limited to that exam's rows, so a row id from
// another exam changes nothing.
class ExamQuestionRepository {
 public:
  explicit ExamQuestionRepository(tx::BackendClient& client) : client(client) {}

  // Copies whether active or not, by sort_order ascending, rows without a number last.
  QCoro::Task<HeldRows<QuestionRow>> getExamQuestions(QString examId);
  // Inserts a snapshot of the bank question at `position`; a bank question without id is refused.
  QCoro::Task<> addCopy(QString examId, Held<QuestionRow> bankQuestion, int position);
  QCoro::Task<> removeQuestion(QString examId, QString questionId);
  QCoro::Task<> setSortOrder(QString examId, QString questionId, int position);

  // The row a copy inserts (without id: the backend gives one).
  static tx::Json copyRow(const QString& examId, const tx::Json& bankQuestion, int position);
  static const QString columns;
  // The list with the row at `from` moved to `to`, as the teacher reorders it before it is stored.
  static HeldRows<QuestionRow> moved(const HeldRows<QuestionRow>& rows, qsizetype from, qsizetype to);

 private:
  tx::BackendClient& client;
};
