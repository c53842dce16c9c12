#pragma once

#include "app/features/assessments/data/assessment_rows.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// The answer key of one question as it is stored, in whatever form: read only through the scoring
// rules.
class AnswerKey {
 public:
  AnswerKey() = default;
  // Data layers only: the key as read.
  explicit AnswerKey(tx::Json stored) : stored_(std::move(stored)) {}
  const tx::Json& stored() const { return stored_; }

 private:
  tx::Json stored_;
};

// The student's answers of one attempt, by question id, in the forms the backend stores: the
// position of a chosen option, a bool, a text, or an ordering's items in the student's order.
// Answers read back from an attempt may come in any form; the scoring rules read them as they are.
class AnswerSheet {
 public:
  AnswerSheet() = default;
  // The attempt's stored answers; a value that is no map reads as no answers.
  static AnswerSheet of(const AttemptRow& attempt);

  // A missing answer, a blank text or an empty list is no answer.
  bool isAnswered(const QString& questionId) const;
  // The chosen option's position, the chosen truth value, as the scoring rules read them.
  std::optional<qint64> choice(const QString& questionId) const;
  std::optional<bool> truth(const QString& questionId) const;
  // The answer's text form; none when there is none.
  std::optional<QString> text(const QString& questionId) const;
  // The items' texts when the answer is a list; none otherwise.
  std::optional<QStringList> order(const QString& questionId) const;

  void setChoice(const QString& questionId, int position);
  void setTruth(const QString& questionId, bool value);
  void setText(const QString& questionId, const QString& text);
  void setOrder(const QString& questionId, const QStringList& items);

  bool isCorrect(const QString& questionId, const QString& questionType, const AnswerKey& key) const;
  // The review's text of the student's answer, and of the key.
  QString shownAnswer(const QString& questionId, const QuestionRow& question, const QString& questionType) const;
  static QString shownKey(const AnswerKey& key, const QuestionRow& question, const QString& questionType);

  // Data layers only: the answers as the backend stores them.
  const tx::Json& stored() const { return answers_; }

 private:
  const tx::Json& answerOf(const QString& questionId) const;

  tx::Json answers_ = tx::Json::object();
};
