#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class ExamRepository;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// What the exam editor closes with.
struct ExamEditorResult {
  QString title;                        // trimmed
  std::optional<QString> instructions;  // trimmed; none when empty
  std::optional<int> durationMinutes;   // none when the field is empty
  int maxAttempts = 1;
};

// Creates an exam (no row) or edits one. Checks run only when saving; the dialog then closes
// with the result, or stays open with the messages under the failing fields.
class ExamEditorDialog : public QDialog {
  Q_OBJECT
 public:
  ExamEditorDialog(QWidget* parent, const std::optional<tx::Json>& exam);
  const std::optional<ExamEditorResult>& result() const { return result_; }
  // A field's trimmed text as a whole number of at least 1 ("30.0", "0", "-2", "1e3" give none).
  static std::optional<int> wholeAtLeastOne(const QString& text);

 private:
  void save();
  QLineEdit* title_;
  QPlainTextEdit* instructions_;
  QLineEdit* duration_;
  QLineEdit* attempts_;
  QLabel* titleError_;
  QLabel* durationError_;
  QLabel* attemptsError_;
  std::optional<ExamEditorResult> result_;
};

// The teacher's exams of one course: create, edit, publish, delete, and the openers of an exam's
// questions and its students' results.
class ExamListPage : public QWidget {
  Q_OBJECT
 public:
  ExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);

  // A row value as a whole number: a whole number as it is, text of digits parsed; a decimal
  // (30.0 included), not-a-number or infinity gives none.
  static std::optional<qint64> toInt(const tx::Json& value);
  bool isLoading() const { return loading; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadExams();
  QCoro::Task<> runLoad();
  QCoro::Task<> openCreateExam();
  QCoro::Task<> openEditExam(tx::Json exam);
  QCoro::Task<> togglePublished(tx::Json exam);
  QCoro::Task<> deleteExam(tx::Json exam);
  void openExamResults(const tx::Json& exam);
  void openExamQuestions(const tx::Json& exam);
  void showMessage(const QString& text, bool isError = false);
  void render();
  QWidget* buildExamCard(const tx::Json& exam);
  void placeCreateButton();

  AppServices& services;
  std::shared_ptr<ExamRepository> repository;
  const QString courseId;
  const QString courseTitle;
  bool loading = true;
  std::optional<QString> errorText;
  tx::JsonList exams;
  tx::Generation loadGeneration;

  QVBoxLayout* column = nullptr;
  QPushButton* createButton = nullptr;
  tx::AliveToken alive;
};
