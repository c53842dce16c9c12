#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/answer_sheet.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "platform/async/async.h"
#include "platform/ui/navigator.h"

#include <QWidget>
#include <memory>
#include <optional>

class AppBar;
struct ConfirmSpec;
class StudentExamRepository;

// One attempt of an exam: a question at a time with an answer control by its type, a countdown
// that runs from the attempt's start (so leaving and coming back does not stop it), a silent save
// after each change, a guard against leaving by accident, and the submission, scored here, that
// ends in a result dialog reviewing every question.
class StudentExamPage : public QWidget, public tx::PopGuard {
  Q_OBJECT
 public:
  StudentExamPage(AppServices& services, Held<ExamRow> exam, HeldRows<QuestionRow> questions, Held<AttemptRow> attempt,
                  QWidget* parent = nullptr);
  ~StudentExamPage() override;

  QCoro::Task<bool> mayPop() override;

  // "HH:MM:SS" with hours, else "MM:SS".
  static QString formatTime(qint64 seconds);

  // What tests look at.
  qint64 remainingSeconds() const { return remainingSeconds_; }
  bool isTimerRunning() const;
  const AnswerSheet& answers() const { return answers_; }
  int currentIndex() const { return currentIndex_; }
  bool isSubmitted() const { return isSubmitted_; }
  bool isSubmitting() const;
  bool isSaving() const { return isSaving_; }

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  // Each silent save that reached its end, written or not.
  void saveFinished();
  void submissionFinished(bool succeeded);

 private:
  struct Result {
    double score = 0;
    double maxScore = 0;
  };
  // One question of the submitted attempt as the result's review shows it.
  struct ReviewItem {
    Held<QuestionRow> question;
    QString shownAnswer;
    QString shownKey;
    bool isCorrect = false;
    double points = 0;
    bool hasAnswer = false;
  };

  void initializeTimer();
  void startTimer();
  void tick();
  void submitAutomatically();
  QCoro::Task<> submitExam(bool automatic);
  QCoro::Task<> submitAndKeep(std::shared_ptr<Result> result);
  QCoro::Task<Result> calculateAndSubmit();
  QCoro::Task<> showResultDialog(bool automatic, double maxScore, double score);
  ConfirmSpec submitQuestion() const;
  QCoro::Task<> showQuestionNavigator();
  QCoro::Task<> goToQuestion(int position);
  void nextQuestion();
  void previousQuestion();
  QCoro::Task<> saveAnswersSilently();
  // Lets a save in flight reach its end (the exit and the submission send the whole map after it).
  QCoro::Task<> waitForSave();
  // Stores the current question's answer as `write` sets it, then shows and saves it.
  void selectAnswer(const std::function<void(AnswerSheet& answers, const QString& questionId)>& write);

  void render();
  void renderHeader();
  void renderQuestion();
  QWidget* buildAnswerWidget(const QuestionRow& question);
  QWidget* buildChoiceOptions(const QuestionRow& question);
  QWidget* buildTrueFalseOptions();
  QWidget* buildTextAnswer();
  QWidget* buildOrdering(const QuestionRow& question);
  QWidget* buildReviewCard(QWidget* parent, const ReviewItem& item, int index);
  // The question's own controls stand between the app bar and the navigation bar in Tab order;
  // the keyboard lands on `wanted` (by name) when it was in the question, or on the answer.
  void placeKeyboard(const QString& wanted, bool takeFocus);
  QWidget* answerFocusTarget() const;

  int answeredCount() const;
  int questionCount() const { return int(questions_.size()); }
  QString currentQuestionId() const;
  QString examTitle() const;

  std::shared_ptr<StudentExamRepository> repository;
  const tx::Clock& clock;
  Held<ExamRow> exam_;
  HeldRows<QuestionRow> questions_;
  Held<AttemptRow> attempt_;

  int currentIndex_ = 0;
  qint64 remainingSeconds_ = 0;
  QTimer* timer_ = nullptr;
  bool isSaving_ = false;
  // Holds the one key while a submission runs, and for good once one went through.
  BusyKeys* submission_ = nullptr;
  bool isSubmitted_ = false;
  AnswerSheet answers_;
  QList<ReviewItem> reviewItems_;
  std::optional<tx::Completer<void>> saveDone_;
  // Where an ordering question's items stand now, by question id.
  QHash<QString, QStringList> orderShown_;

  AppBar* appBar_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QFrame* timeChip_ = nullptr;
  QLabel* timeIcon_ = nullptr;
  QLabel* timeText_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* answeredLabel_ = nullptr;
  QLabel* savingLabel_ = nullptr;
  QScrollArea* questionScroll_ = nullptr;
  QWidget* questionBox_ = nullptr;
  QPushButton* previousButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QPushButton* finishButton_ = nullptr;
  int shownQuestion_ = -1;
  // The control the keyboard goes on to once an ordering question has been laid out again: the
  // arrow of the item it just moved, where the item now stands.
  QString focusAfterRender_;
  bool keyboardPlaced_ = false;
  tx::AliveToken alive;
};
