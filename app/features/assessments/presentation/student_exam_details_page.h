#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <tuple>

struct ConfirmSpec;
class LabelSlot;
class WidgetSlot;
class StudentExamRepository;

// One exam for the student: its information, instructions, questions and total points, the
// student's own attempts, and the one button that starts a new attempt (after a confirmation) or
// continues the open one on the exam page.
class StudentExamDetailsPage : public QWidget {
  Q_OBJECT
 public:
  StudentExamDetailsPage(AppServices& services, QString examId, QString courseTitle, QWidget* parent = nullptr);

  const QString& examId() const { return examId_; }
  const QString& courseTitle() const { return courseTitle_; }

  // Derived from the loaded rows on every use.
  qint64 maxAttempts() const;
  int usedAttempts() const { return int(attempts_.size()); }
  std::optional<Held<AttemptRow>> openAttempt() const;
  bool isExamStarted() const;
  bool isExamEnded() const;
  bool canStartNewAttempt() const;
  double calculateMaxScore() const;
  int loadCount() const;

 private:
  using Loaded = std::tuple<std::optional<Held<ExamRow>>, HeldRows<QuestionRow>, HeldRows<AttemptRow>>;
  void loadExam();
  void render();
  void buildCards();
  void fillContent();
  static QWidget* makeAttemptRow(QWidget* parent);
  void fillAttemptRow(QWidget* row, const AttemptRow& attempt) const;
  QCoro::Task<> startExam();
  ConfirmSpec startQuestion() const;
  QCoro::Task<> openExamPage(Held<AttemptRow> attempt);
  QString examTitle() const;
  void updateStartButton();

  AppServices& services_;
  std::shared_ptr<StudentExamRepository> repository;
  QString examId_;
  QString courseTitle_;
  std::optional<QString> error_;
  std::optional<Held<ExamRow>> exam_;
  HeldRows<QuestionRow> questions_;
  HeldRows<AttemptRow> attempts_;
  // The parts a load fills again, made once.
  struct Shown {
    QLabel* title = nullptr;
    QLabel* course = nullptr;
    QLabel* duration = nullptr;
    QLabel* questionCount = nullptr;
    QLabel* maxScore = nullptr;
    QLabel* maxAttempts = nullptr;
    WidgetSlot* startsAt = nullptr;
    WidgetSlot* endsAt = nullptr;
    WidgetSlot* instructions = nullptr;
    QLabel* questionsCount = nullptr;
    QLabel* questionsTotal = nullptr;
    LabelSlot* noAttempts = nullptr;
    LabelSlot* attemptsHeading = nullptr;
    KeyedColumn* attempts = nullptr;
  } shown_;

  class AppBar* appBar_ = nullptr;
  PageLoad* loads = nullptr;
  PageBody* body = nullptr;
  QWidget* contentHost = nullptr;
  QVBoxLayout* column = nullptr;
  QWidget* missing = nullptr;
  IconButton* startButton = nullptr;
  QVBoxLayout* buttonRow = nullptr;
  tx::AliveToken alive;
};
