/*
 * Reads and changes an exam's questions, which are rows of `questions` carrying its exam_id. A
 * question enters the exam as a copy: copyRow takes the values out of the bank row's JSON, and
 * addCopy inserts them. Reordering has two halves: moved rearranges the held rows in memory, and
 * setSortOrder then stores one row's position per call.
 */
#include "exam_question_repository.h"

#include "app/core/data/table_rows.h"

#include <stdexcept>

using tx::Json;
using tx::JsonList;

const QString ExamQuestionRepository::columns = QStringLiteral(
    "id, exam_id, question_bank_id, source_question_id, question_text, question_type, options, correct_answer, "
    "points, sort_order, is_active, difficulty, explanation");

namespace {
const QString kQuestions = QStringLiteral("questions");
}

QCoro::Task<HeldRows<QuestionRow>> ExamQuestionRepository::getExamQuestions(QString examId) {
  co_return HeldRows<QuestionRow>(co_await TableRows::where(client, kQuestions, columns, QStringLiteral("exam_id"),
                                                            examId, TableRows::ascending(QStringLiteral("sort_order"))));
}

HeldRows<QuestionRow> ExamQuestionRepository::moved(const HeldRows<QuestionRow>& rows, qsizetype from, qsizetype to) {
  // Works on its own list, so `rows` stays as it was. Moving 0 to 2 in A, B, C gives B, C, A; the
  // sort_order inside each row keeps its old value until it is stored.
  JsonList order = rows.replyRows();
  order.move(from, to);
  return HeldRows<QuestionRow>(std::move(order));
}

Json ExamQuestionRepository::copyRow(const QString& examId, const Json& bank, int position) {
  const auto valueOr = [&](std::string_view key, const Json& fallback) {
    return tx::has(bank, key) ? tx::field(bank, key) : fallback;
  };
  Json row = Json::object();
  row["exam_id"] = tx::toStd(examId);
  row["question_bank_id"] = tx::field(bank, "question_bank_id");
  // The link back to the bank question. QuestionRepository counts a question's uses by it and
  // keeps rows that have it out of the bank list.
  row["source_question_id"] = tx::toStd(tx::textOf(bank, "id"));
  row["question_text"] = tx::field(bank, "question_text");
  row["question_type"] = tx::field(bank, "question_type");
  row["options"] = tx::field(bank, "options");
  row["correct_answer"] = tx::field(bank, "correct_answer");
  row["points"] = valueOr("points", Json(1));
  row["sort_order"] = position;
  row["is_active"] = valueOr("is_active", Json(true));
  row["difficulty"] = tx::field(bank, "difficulty");
  row["explanation"] = tx::field(bank, "explanation");
  return row;
}

QCoro::Task<> ExamQuestionRepository::addCopy(QString examId, Held<QuestionRow> bankQuestion, int position) {
  // A copy without a source would be missed by the usage count, which skips blank source ids.
  if (bankQuestion.id().isEmpty()) throw std::invalid_argument("bank question without id");
  co_await client.from(kQuestions).insert(copyRow(examId, bankQuestion.json(), position)).execute();
}

QCoro::Task<> ExamQuestionRepository::removeQuestion(QString examId, QString questionId) {
  co_await TableRows::removeWhere(client, kQuestions, QStringLiteral("id"), questionId,
                                  TableRows::Condition{QStringLiteral("exam_id"), examId});
}

QCoro::Task<> ExamQuestionRepository::setSortOrder(QString examId, QString questionId, int position) {
  Json changes = Json::object();
  // No other row is renumbered, so a new order needs a call for each row whose position changed.
  changes["sort_order"] = position;
  co_await TableRows::updateWhere(client, kQuestions, changes, {QStringLiteral("id"), questionId},
                                  {QStringLiteral("exam_id"), examId});
}
