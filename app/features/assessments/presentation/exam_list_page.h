#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ExamRepository;

// What the exam editor saves.
struct ExamEditorResult {
  QString title;                        // trimmed
  std::optional<QString> instructions;  // trimmed; none when empty
  std::optional<int> durationMinutes;   // none when the field is empty
  int maxAttempts = 1;
};

// Creates an exam (no row) or edits one. Checks run only when saving: a form that passes them is
// announced by saveRequested (through FormDialog), one that fails shows the messages under the
// failing fields.
class ExamEditorDialog : public FormDialog {
  Q_OBJECT
 public:
  ExamEditorDialog(QWidget* parent, const std::optional<Held<ExamRow>>& exam);
  // The checked form, or none with the messages shown.
  std::optional<ExamEditorResult> check();
  // A field's trimmed text as a whole number of at least 1 ("30.0", "0", "-2", "1e3" give none).
  static std::optional<int> wholeAtLeastOne(const QString& text);

 private:
  QLineEdit* title_;
  QPlainTextEdit* instructions_;
  QLineEdit* duration_;
  QLineEdit* attempts_;
  QLabel* titleError_;
  QLabel* durationError_;
  QLabel* attemptsError_;
};

// The teacher's exams of one course: create, edit, publish, delete, and the openers of an exam's
// questions and its students' results.
class ExamListPage : public QWidget {
  Q_OBJECT
 public:
  ExamListPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);

  bool isLoading() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadExams();
  void render();
  QCoro::Task<> openEditor(std::optional<Held<ExamRow>> exam);
  QCoro::Task<> saveExam(QPointer<ExamEditorDialog> editor, std::optional<Held<ExamRow>> exam, ExamEditorResult result);
  QCoro::Task<> togglePublished(QString id);
  QCoro::Task<> deleteExam(QString id);
  std::optional<Held<ExamRow>> examOf(const QString& id) const;
  void openExamResults(const QString& id);
  void openExamQuestions(const QString& id);
  void showMessage(const QString& text, bool isError = false);
  QWidget* makeExamCard();
  void fillExamCard(QWidget* card, const ExamRow& exam);

  AppServices& services;
  std::shared_ptr<ExamRepository> repository;
  const QString courseId;
  const QString courseTitle;
  HeldRowsLoad<ExamRow>* exams = new HeldRowsLoad<ExamRow>(this, [this] { render(); });

  PageBody* body = nullptr;
  KeyedColumn* cards = nullptr;
  QPushButton* createButton = nullptr;
};
