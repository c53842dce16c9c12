#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ExamRepository;

// Every attempt at one exam with its student, score and state; a handed-in attempt's result is
// approved and published to the student through the backend's procedure.
class ExamResultsPage : public QWidget {
  Q_OBJECT
 public:
  ExamResultsPage(AppServices& services, QString examId, QString examTitle, QWidget* parent = nullptr);

  // "7.50 / 10"; "لم يتم التسليم" when not handed in; "غير متوفرة" without score or maximum.
  static QString scoreText(const AttemptRow& attempt);
  // "75.0%"; "—" when not handed in, without score or maximum, or with a maximum of 0 or less.
  static QString percentage(const AttemptRow& attempt);
  // "2026/03/05 09:07" in local time; "لم يتم التسليم" when missing; "تاريخ غير متوفر" when unreadable.
  static QString formatDate(const std::optional<QDateTime>& moment);

  bool isLoading() const;

 private:
  void loadResults();
  void render();
  QCoro::Task<> publishResult(QString attemptId);
  QCoro::Task<> showAttemptDetails(QString attemptId);
  Held<AttemptRow> attemptOf(const QString& id) const;
  void showMessage(const QString& text, bool isError = false);
  QWidget* buildSummaryCard(QWidget* parent);
  void updateSummary();
  static InfoCardLook attemptLook(const AttemptRow& attempt);

  std::shared_ptr<ExamRepository> repository;
  const QString examId;
  const QString examTitle;
  HeldRowsLoad<AttemptRow>* attempts = new HeldRowsLoad<AttemptRow>(this, [this] { render(); });

  PageBody* body = nullptr;
  PageBody* list = nullptr;
  InfoCardList* cards = nullptr;
  QLabel* attemptsChip = nullptr;
  QLabel* submittedChip = nullptr;
  QLabel* pendingChip = nullptr;
  QLabel* publishedChip = nullptr;
  QToolButton* refresh = nullptr;
};
