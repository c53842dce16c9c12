#pragma once

#include <cmath>

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"
#include "app/features/assessments/data/question_record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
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
  // The duration and the allowed attempts read as whole numbers; none when they read otherwise.
  std::optional<qint64> wholeDurationMinutes() const { return ValueText::wholeNumberOf(value("duration_minutes")); }
  std::optional<qint64> wholeMaxAttempts() const { return ValueText::wholeNumberOf(value("max_attempts")); }
  // "45 دقيقة", "1 ساعة و30 دقيقة" and "محاولة واحدة", "3 محاولات"; "غير محددة" when not set.
  QString durationText() const { return ValueText::durationText(value("duration_minutes")); }
  QString attemptsText() const { return ValueText::attemptsText(value("max_attempts")); }
  // The stored values' text forms, as an editor shows them ("" and `whenMissing` when empty).
  QString durationMinutesText() const { return text("duration_minutes"); }
  QString maxAttemptsTextOr(const QString& whenMissing) const { return textOr("max_attempts", whenMissing); }
  // The number of questions where the read counted them; none when it did not.
  std::optional<QString> questionCountText() const {
    return holds("question_count") ? std::optional<QString>(text("question_count")) : std::nullopt;
  }
  // The module the exam hangs below; none when it has none.
  std::optional<QString> moduleId() const {
    return holds("module_id") ? std::optional<QString>(text("module_id")) : std::nullopt;
  }
  // Whether the exam names a start or an end, and each as "2026/03/05 - 09:07" ("غير محدد" when it
  // cannot be read).
  bool hasStart() const { return holds("starts_at"); }
  bool hasEnd() const { return holds("ends_at"); }
  QString startsAtText() const { return ValueText::dateTimeText(value("starts_at")); }
  QString endsAtText() const { return ValueText::dateTimeText(value("ends_at")); }
};

// A question row: a bank question or an exam's copy of one.
class QuestionRow : public ComputedBeside<RowWith<IdColumn>, qint64> {
 public:
  // Beside the row: how many question rows name a bank question as their source (its copies in
  // exams), as the bank listings count them; 0 for a row nobody counted.
  using ComputedBeside::ComputedBeside;
  bool hasId() const { return holds("id"); }
  // The stored text, formula and picture markers included.
  QString questionText() const { return text("question_text"); }
  QString type() const { return text("question_type"); }
  QString typeOr(const QString& whenMissing) const { return textOr("question_type", whenMissing); }
  bool hasDifficulty() const { return holds("difficulty"); }
  QString difficulty() const { return text("difficulty"); }
  QString difficultyOr(const QString& whenMissing) const { return textOr("difficulty", whenMissing); }
  QString pointsText() const { return text("points"); }
  QString pointsOr(const QString& whenMissing) const { return textOr("points", whenMissing); }
  // The mark as a number: its finite decimal reading, 0 when there is none.
  double pointsValue() const { return ValueText::pointsOf(value("points")); }
  qint64 usageCount() const { return computed(); }
  QString explanation() const { return text("explanation"); }
  // The stored key and options as held, for the question sheet and the scoring rules below the pages.
  const tx::Json& correctAnswer() const { return value("correct_answer"); }
  // The stored answer key in its text form (a model answer), and as a true-false key: the boolean
  // as it is, any other value true unless its text reads "false" in any case.
  QString correctAnswerText() const { return text("correct_answer"); }
  bool correctAnswerIsTrue() const {
    const tx::Json& key = value("correct_answer");
    return key.is_boolean() ? key.get<bool>() : text("correct_answer").toLower() != QLatin1String("false");
  }
  // The options as the editor reads them back.
  QList<QuestionRecord::Option> optionList() const { return QuestionRecord::readOptions(value("options")); }
  // Every value except exactly false is active.
  bool isActive() const { return QuestionRecord::isActive(json()); }
  const tx::Json& options() const { return value("options"); }
  // The options' texts as the scoring rules read the list (none when it is no list).
  QStringList optionTexts() const;
  // The place as a whole number: whole numbers as they are, other finite numbers cut to their whole
  // part, text parsed as a whole number; 0 otherwise.
  qint64 sortPosition() const {
    const tx::Json& held = value("sort_order");
    if (held.is_number_integer()) return held.get<qint64>();
    if (held.is_number_float()) {
      const double number = held.get<double>();
      // Beyond what a whole number holds counts as unreadable, like NaN and infinities.
      if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return 0;
      return qint64(std::trunc(number));
    }
    if (held.is_null()) return 0;
    return tx::parseInteger(text("sort_order")).value_or(0);
  }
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
// The student of an attempt as the results read joins it: each text as shown, empty when unread.
struct AttemptStudent {
  QString name{};
  QString number{};
  QString grade{};
  QString school{};
  bool operator==(const AttemptStudent&) const = default;
};

class AttemptRow : public ComputedBeside<RowWith<IdColumn>, AttemptStudent> {
 public:
  using ComputedBeside::ComputedBeside;
  bool isSubmitted() const { return holds("submitted_at"); }
  // The stored answers as held, for the answer sheet below the pages.
  const tx::Json& answers() const { return value("answers"); }
  QString scoreText() const { return text("score"); }
  QString maxScoreText() const { return text("max_score"); }
  // The moments the attempt began and was handed in: none when empty, an invalid moment when the
  // stored value does not read as one.
  std::optional<QDateTime> startedMoment() const { return momentOf("started_at"); }
  std::optional<QDateTime> submittedMoment() const { return momentOf("submitted_at"); }
  // When the attempt began; none when it is missing or does not read as a moment.
  std::optional<QDateTime> startedInstant() const { return ValueText::instantOf(value("started_at")); }
  // When the attempt began as "2026/03/05 - 09:07" ("غير محدد" when it cannot be read).
  QString startedAtText() const { return ValueText::dateTimeText(value("started_at")); }
  // Approved and published: the boolean true, or a text reading "true" in any case.
  bool isResultPublished() const {
    const tx::Json& held = value("result_published");
    return held == tx::Json(true) || text("result_published").toLower() == QStringLiteral("true");
  }
  // The scores as finite real numbers; none when missing or no such number.
  std::optional<double> scoreValue() const { return ValueText::finiteDecimalOf(value("score")); }
  std::optional<double> maxScoreValue() const { return ValueText::finiteDecimalOf(value("max_score")); }
  // The stored answers in their text form; none when there are none.
  std::optional<QString> answersText() const {
    return holds("answers") ? std::optional<QString>(text("answers")) : std::nullopt;
  }
  // The student as the results read joins it.
  QString studentName() const { return computed().name; }
  QString studentNumber() const { return computed().number; }
  QString studentGrade() const { return computed().grade; }
  QString schoolName() const { return computed().school; }

 private:
  std::optional<QDateTime> momentOf(std::string_view key) const {
    if (!holds(key)) return std::nullopt;
    return ValueText::instantOf(value(key)).value_or(QDateTime());
  }
};

// The reply of publishing an attempt's result.
class ResultPublishReply : public RowView {
 public:
  using RowView::RowView;
  // The result had been approved before this request.
  bool alreadyPublished() const { return flag("already_published"); }
};
