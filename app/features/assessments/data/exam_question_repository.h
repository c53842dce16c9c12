#pragma once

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
  QCoro::Task<tx::JsonList> getExamQuestions(QString examId);
  // Inserts a snapshot of the bank question at `position`; a bank question without id is refused.
  QCoro::Task<> addCopy(QString examId, tx::Json bankQuestion, int position);
  QCoro::Task<> removeQuestion(QString examId, QString questionId);
  QCoro::Task<> setSortOrder(QString examId, QString questionId, int position);

  // The row a copy inserts (without id: the backend gives one).
  static tx::Json copyRow(const QString& examId, const tx::Json& bankQuestion, int position);
  static const QString columns;

 private:
  tx::BackendClient& client;
};
