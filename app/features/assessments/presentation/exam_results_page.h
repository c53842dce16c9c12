#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include "app/core/widgets/rows_load.h"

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

  static bool isSubmitted(const tx::Json& attempt);
  static bool isPublished(const tx::Json& attempt);
  // "7.50 / 10"; "لم يتم التسليم" when not handed in; "غير متوفرة" without score or maximum.
  static QString scoreText(const tx::Json& attempt);
  // "75.0%"; "—" when not handed in, without score or maximum, or with a maximum of 0 or less.
  static QString percentage(const tx::Json& attempt);
  // "2026/03/05 09:07" in local time; "لم يتم التسليم" when missing; "تاريخ غير متوفر" when unreadable.
  static QString formatDate(const tx::Json& value);

  bool isLoading() const;

 private:
  void loadResults();
  void render();
  QCoro::Task<> publishResult(QString attemptId);
  QCoro::Task<> showAttemptDetails(QString attemptId);
  std::optional<tx::Json> attemptOf(const QString& id) const;
  void showMessage(const QString& text, bool isError = false);
  QWidget* buildSummaryCard(QWidget* parent);
  void updateSummary();
  static InfoCardLook attemptLook(const tx::Json& attempt);

  std::shared_ptr<ExamRepository> repository;
  const QString examId;
  const QString examTitle;
  RowsLoad* attempts = new RowsLoad(this, [this] { render(); });

  PageBody* body = nullptr;
  PageBody* list = nullptr;
  InfoCardList* cards = nullptr;
  QLabel* attemptsChip = nullptr;
  QLabel* submittedChip = nullptr;
  QLabel* pendingChip = nullptr;
  QLabel* publishedChip = nullptr;
  QToolButton* refresh = nullptr;
};
