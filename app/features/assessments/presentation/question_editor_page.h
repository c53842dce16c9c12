#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/question_record.h"
#include "platform/async/async.h"
#include "platform/ui/navigator.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class NetworkImage;
class QBoxLayout;
class QRadioButton;
class QuestionRepository;

// Adds a question to a course's bank, or edits one; closes with true after a successful save.
// Object names a test may look for: "questionTypeBox", "typeLabel", "pointsField", "pointsError",
// "difficultyBox", "activeSwitch", "questionImageButton", "removeQuestionImageButton",
// "questionImage", "questionTextField", "questionTextError", "questionTextMathButton",
// "questionTextPreview", the answer sections "optionsSection", "trueFalseSection",
// "shortAnswerSection", "essaySection", "unknownTypeText", the option rows "optionRow" (with
// "correctMark", "positionBadge", "optionLabel", "optionField", "optionMathButton",
// "optionPreview", "optionImageButton", "removeOptionImageButton", "optionImage",
// "deleteOptionButton"), "addOptionButton", "trueChoice", "falseChoice", "shortAnswerField",
// "essayField", "explanationField" and "saveButton".
// Leaving it (back button, Esc) with input that differs from what it opened with asks first.
class QuestionEditorPage : public QWidget, public tx::PopGuard {
  Q_OBJECT
 public:
  QuestionEditorPage(AppServices& services, QString courseId, QString courseTitle,
                     std::optional<Held<QuestionRow>> question = std::nullopt, QWidget* parent = nullptr);
  ~QuestionEditorPage() override;

  // True when what the form holds differs from what it opened with.
  bool hasUnsavedInput() const;
  QCoro::Task<bool> mayPop() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One option of a multiple-choice question or one item of an ordering question, with its row.
  struct OptionEditor {
    QWidget* row = nullptr;
    QRadioButton* mark = nullptr;
    QLabel* badge = nullptr;
    QLabel* label = nullptr;
    QPlainTextEdit* text = nullptr;
    QToolButton* mathButton = nullptr;
    IconButton* pictureButton = nullptr;
    QPushButton* removePictureButton = nullptr;
    NetworkImage* picture = nullptr;
    QToolButton* deleteButton = nullptr;
    bool isCorrect = false;
    std::optional<QString> imageUrl;
  };

  bool isEditing() const { return question.has_value(); }
  void loadQuestion();
  void loadOptions(const QList<QuestionRecord::Option>& stored);
  void addDefaultOptions();
  void changeQuestionType(const QString& type);
  void addOption(bool isCorrect = false, const QString& text = {}, std::optional<QString> imageUrl = std::nullopt);
  void removeOption(int index);
  void setCorrectOption(int index);
  int indexOf(const OptionEditor* option) const;

  QCoro::Task<std::optional<QString>> selectAndUploadImage();
  QCoro::Task<> pickQuestionImage();
  QCoro::Task<> pickOptionImage(int index);
  QCoro::Task<> showMathEditor(QPointer<QPlainTextEdit> field);
  QCoro::Task<> save();

  // Validation that the form shows under its fields: the texts, or empty when the value is fine.
  QString questionTextError() const;
  QString pointsError() const;
  // The first failure of the type's own rules, or empty.
  QString validateQuestionSpecificFields() const;
  QList<QuestionRecord::Option> optionValues() const;
  void showMessage(const QString& text, bool isError = true);

  void build();
  QWidget* buildOptionRow(OptionEditor& option);
  void render();
  void renderOptions();
  void renderPictures();

  AppServices& services_;
  const QString courseId;
  const QString courseTitle;
  const std::optional<Held<QuestionRow>> question;
  std::shared_ptr<QuestionRepository> repository;
  tx::AliveToken alive;

  QString selectedType;
  QString selectedDifficulty;
  bool isActive = true;
  bool trueFalseAnswer = true;
  std::optional<QString> questionImageUrl;
  // The option positions whose picture is being uploaded.
  BusyKeys* optionUploads = nullptr;
  QList<std::shared_ptr<OptionEditor>> options;

  QPlainTextEdit* questionTextField = nullptr;
  QLineEdit* pointsField = nullptr;
  QPlainTextEdit* explanationField = nullptr;
  QPlainTextEdit* shortAnswerField = nullptr;
  QPlainTextEdit* essayField = nullptr;

  QBoxLayout* cardsRow = nullptr;
  QComboBox* typeBox = nullptr;
  QLabel* typeLabel = nullptr;
  QComboBox* difficultyBox = nullptr;
  QCheckBox* activeSwitch = nullptr;
  QLabel* questionTextErrorLabel = nullptr;
  QLabel* pointsErrorLabel = nullptr;
  IconButton* questionImageButton = nullptr;
  QPushButton* removeQuestionImageButton = nullptr;
  NetworkImage* questionImage = nullptr;
  QWidget* optionsSection = nullptr;
  QLabel* optionsIntro = nullptr;
  QVBoxLayout* optionRows = nullptr;
  IconButton* addOptionButton = nullptr;
  QWidget* trueFalseSection = nullptr;
  QRadioButton* trueChoice = nullptr;
  QRadioButton* falseChoice = nullptr;
  QWidget* shortAnswerSection = nullptr;
  QWidget* essaySection = nullptr;
  QLabel* unknownTypeText = nullptr;
  IconButton* saveButton = nullptr;
  bool showValidation = false;
  // The form as it opened, to tell typed input from none.
  QString openedState;
  QString formState() const;
};
