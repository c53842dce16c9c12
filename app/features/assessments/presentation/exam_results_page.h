#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class ExamRepository;
class PageBody;
class QToolButton;
class QVBoxLayout;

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

  bool isLoading() const { return loading; }

 private:
  void loadResults();
  QCoro::Task<> runLoad();
  QCoro::Task<> publishResult(tx::Json attempt);
  QCoro::Task<> showAttemptDetails(tx::Json attempt);
  void showMessage(const QString& text, bool isError = false);
  void render();
  QWidget* buildSummaryCard();
  QWidget* buildAttemptCard(const tx::Json& attempt);

  std::shared_ptr<ExamRepository> repository;
  const QString examId;
  const QString examTitle;
  bool loading = true;
  std::optional<QString> errorText;
  std::optional<QString> publishingAttemptId;
  tx::JsonList attempts;
  tx::Generation loadGeneration;

  PageBody* body = nullptr;
  QVBoxLayout* column = nullptr;
  QToolButton* refresh = nullptr;
  tx::AliveToken alive;
};
