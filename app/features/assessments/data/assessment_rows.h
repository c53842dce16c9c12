#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <optional>

// How pages, dialogs and the sheet read the rows of exams, questions and attempts: one named
// accessor per column, over the row as it is held. Raw values come back as they are where the
// page formats them itself (durations, dates, scores); texts keep the backend's text form.

// An exam row (exams, and the student's reads of it).
class ExamRow : public RowWith<IdColumn, TitleColumn, PublishedColumn> {
 public:
  using RowWith::RowWith;
  // The title's text; whenMissing when the exam has none (an empty title stays empty).
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
  QString instructions() const { return text("instructions"); }
  const tx::Json& durationMinutes() const { return value("duration_minutes"); }
  const tx::Json& maxAttempts() const { return value("max_attempts"); }
  const tx::Json& questionCount() const { return value("question_count"); }
  // The module the exam hangs below; none when it has none.
  std::optional<QString> moduleId() const {
    return holds("module_id") ? std::optional<QString>(text("module_id")) : std::nullopt;
  }
  const tx::Json& startsAt() const { return value("starts_at"); }
  const tx::Json& endsAt() const { return value("ends_at"); }
};

// A question row: a bank question or an exam's copy of one.
class QuestionRow : public RowWith<IdColumn> {
 public:
  using RowWith::RowWith;
  bool hasId() const { return holds("id"); }
  // The stored text, formula and picture markers included.
  QString questionText() const { return text("question_text"); }
  const tx::Json& typeValue() const { return value("question_type"); }
  QString type() const { return text("question_type"); }
  QString typeOr(const QString& whenMissing) const { return textOr("question_type", whenMissing); }
  const tx::Json& difficultyValue() const { return value("difficulty"); }
  bool hasDifficulty() const { return holds("difficulty"); }
  QString difficulty() const { return text("difficulty"); }
  QString difficultyOr(const QString& whenMissing) const { return textOr("difficulty", whenMissing); }
  const tx::Json& points() const { return value("points"); }
  QString pointsText() const { return text("points"); }
  QString pointsOr(const QString& whenMissing) const { return textOr("points", whenMissing); }
  QString usageCountOr(const QString& whenMissing) const { return textOr("usage_count", whenMissing); }
  QString explanation() const { return text("explanation"); }
  const tx::Json& correctAnswer() const { return value("correct_answer"); }
  const tx::Json& options() const { return value("options"); }
  const tx::Json& sortOrder() const { return value("sort_order"); }
  // The bank question an exam's copy was made from; "" for a bank question.
  QString sourceQuestionId() const { return text("source_question_id"); }
};

// One element of a question's options list as the scoring rules normalise it.
class QuestionOptionRow : public RowView {
 public:
  using RowView::RowView;
  QString text() const { return RowView::text("text"); }
};

// An exam attempt.
class AttemptRow : public RowWith<IdColumn, StudentNumberColumn, SchoolNameColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& startedAt() const { return value("started_at"); }
  const tx::Json& submittedAt() const { return value("submitted_at"); }
  bool isSubmitted() const { return holds("submitted_at"); }
  const tx::Json& answers() const { return value("answers"); }
  const tx::Json& resultPublished() const { return value("result_published"); }
  const tx::Json& score() const { return value("score"); }
  QString scoreText() const { return text("score"); }
  const tx::Json& maxScore() const { return value("max_score"); }
  QString maxScoreText() const { return text("max_score"); }
  // The student's name as the results read joins it.
  QString studentName() const { return text("student_name"); }
  QString studentGrade() const { return text("student_grade"); }
  // The attempt's number as the details page counts its attempts (not a backend column).
  QString number() const { return text("_number"); }
  static void setNumber(tx::Json& attempt, int number) { attempt["_number"] = number; }
};

// The reply of publishing an attempt's result.
class ResultPublishReply : public RowView {
 public:
  using RowView::RowView;
  // The result had been approved before this request.
  bool alreadyPublished() const { return flag("already_published"); }
};
