#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ExamQuestionRepository;
class QuestionRepository;

// Builds one exam's question list from copies of the course's bank questions: add one or all
// shown, remove (the rest renumbered), and move with the arrows (the whole order saved).
class ExamQuestionsPage : public QWidget {
  Q_OBJECT
 public:
  ExamQuestionsPage(AppServices& services, QString examId, QString examTitle, QString courseId, QString courseTitle,
                    QWidget* parent = nullptr);

  // 3 gives "3", 2.5 "2.5", 1.333 "1.33", 1.999 "2"; a non-finite value gives "0".
  static QString formatNumber(double value);
  // This page's short label of a stored type ("غير محدد" when empty) and of a difficulty ("" when
  // empty); an unknown value as it is.
  static QString questionTypeLabel(const QString& type);
  static QString difficultyLabel(const QString& difficulty);
  // Whether the stored text, type or difficulty contains the (trimmed, lower-case) search text.
  static bool matches(const QuestionRow& question, const QString& search);

  bool isLoading() const;
  bool isSaving() const { return saving; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadData();
  // Runs a change with the saving layer over the lists; true when it went through.
  QCoro::Task<bool> save(QCoro::Task<> change, QString successText, QString failureLead, bool reload);
  QCoro::Task<> addQuestion(QString bankId);
  QCoro::Task<> addAllVisibleQuestions();
  QCoro::Task<> removeQuestion(QString examQuestionId);
  QCoro::Task<> moveQuestion(int from, int to);

  HeldRows<QuestionRow> filteredExamQuestions() const;
  HeldRows<QuestionRow> filteredAvailableQuestions() const;
  double totalPoints() const;
  bool isUsed(const QString& bankId) const;
  int positionOf(const QString& examQuestionId) const;
  std::optional<Held<QuestionRow>> bankQuestionOf(const QString& id) const;

  void showSnack(const QString& text, const QColor& background);
  void setSaving(bool on);
  void render();
  void renderExamList();
  void renderBankList();
  void placeSavingLayer();
  // Where each copy stands and which bank questions the exam already uses, read once per change
  // of the exam's list rather than once per card.
  void indexExam();
  InfoCardLook examLook(const QuestionRow& question) const;
  InfoCardLook bankLook(const QuestionRow& question) const;

  std::shared_ptr<ExamQuestionRepository> examRepository;
  std::shared_ptr<QuestionRepository> bankRepository;
  const QString examId;
  const QString examTitle;
  const QString courseId;
  const QString courseTitle;
  bool saving = false;
  std::optional<QString> errorText;
  HeldRows<QuestionRow> examQuestions;
  HeldRows<QuestionRow> bankQuestions;
  QString examSearch;
  QString bankSearch;
  QHash<QString, int> examPositions;
  QSet<QString> usedBankIds;

  PageLoad* load = nullptr;
  PageBody* body = nullptr;
  QWidget* refresh = nullptr;
  SummaryTiles* figures = nullptr;
  QLabel* examChip = nullptr;
  QLabel* bankChip = nullptr;
  SearchField* examSearchField = nullptr;
  SearchField* bankSearchField = nullptr;
  QPushButton* addAllButton = nullptr;
  QWidget* reorderHint = nullptr;
  QWidget* examEmptyBox = nullptr;
  QWidget* bankEmptyBox = nullptr;
  InfoCardList* examCards = nullptr;
  InfoCardList* bankCards = nullptr;
  QWidget* savingLayer = nullptr;
};
