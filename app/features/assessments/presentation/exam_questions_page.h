#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class ExamQuestionRepository;
class PageBody;
class QLabel;
class QLineEdit;
class QPushButton;
class QuestionRepository;
class QVBoxLayout;

// Builds one exam's question list from copies of the course's bank questions: add one or all
// shown, remove (the rest renumbered), and move with the arrows (the whole order saved).
class ExamQuestionsPage : public QWidget {
  Q_OBJECT
 public:
  ExamQuestionsPage(AppServices& services, QString examId, QString examTitle, QString courseId, QString courseTitle,
                    QWidget* parent = nullptr);

  // 3 gives "3", 2.5 "2.5", 1.333 "1.33", 1.999 "2"; a non-finite value gives "0".
  static QString formatNumber(double value);
  // A finite real number read from a row value; 0 for none, text that does not parse, NaN or infinity.
  static double safeDouble(const tx::Json& value);
  // A whole number: whole numbers as they are, other finite numbers cut to their whole part,
  // text parsed as a whole number; 0 otherwise.
  static qint64 safeInt(const tx::Json& value);
  static QString questionTypeLabel(const tx::Json& type);
  static QString difficultyLabel(const tx::Json& difficulty);
  // Whether the stored text, type or difficulty contains the (trimmed, lower-case) search text.
  static bool matches(const tx::Json& question, const QString& search);

  bool isLoading() const { return loading; }
  bool isSaving() const { return saving; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadData();
  QCoro::Task<> runLoad();
  QCoro::Task<> addQuestion(tx::Json bankQuestion);
  QCoro::Task<> addAllVisibleQuestions();
  QCoro::Task<> removeQuestion(tx::Json examQuestion);
  QCoro::Task<> normalizeSortOrder();
  QCoro::Task<> moveQuestion(int from, int to);
  QCoro::Task<> saveCurrentOrder();

  tx::JsonList filteredExamQuestions() const;
  tx::JsonList filteredAvailableQuestions() const;
  double totalPoints() const;
  bool isUsed(const QString& bankId) const;

  void showSnack(const QString& text, const QColor& background);
  void setSaving(bool on);
  void render();
  void renderExamList();
  void renderBankList();
  QWidget* buildChips(QWidget* parent, const tx::Json& question);
  QWidget* buildExamCard(const tx::Json& question, int position);
  QWidget* buildBankCard(const tx::Json& question);

  std::shared_ptr<ExamQuestionRepository> examRepository;
  std::shared_ptr<QuestionRepository> bankRepository;
  const QString examId;
  const QString examTitle;
  const QString courseId;
  const QString courseTitle;
  bool loading = true;
  bool saving = false;
  std::optional<QString> errorText;
  tx::JsonList examQuestions;
  tx::JsonList bankQuestions;
  QString examSearch;
  QString bankSearch;
  tx::Generation loadGeneration;

  PageBody* body = nullptr;
  QWidget* refresh = nullptr;
  QLabel* countFigure = nullptr;
  QLabel* pointsFigure = nullptr;
  QLabel* bankFigure = nullptr;
  QLabel* examChip = nullptr;
  QLabel* bankChip = nullptr;
  QLineEdit* examSearchField = nullptr;
  QLineEdit* bankSearchField = nullptr;
  QPushButton* addAllButton = nullptr;
  QVBoxLayout* examColumn = nullptr;
  QVBoxLayout* bankColumn = nullptr;
  QWidget* savingLayer = nullptr;
  tx::AliveToken alive;
};
