#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// One definition of a question row, shared by the question editor, the bank, the exam copies,
// the question sheet and the student's exam: the type values and their labels, the difficulty
// values, how an options list is read and written, the form of the correct answer per type, and
// the two markers that carry formulas and the picture inside plain text columns.
namespace QuestionRecord {

// Type values, in the order the editor lists them.
inline const QString multipleChoice = QStringLiteral("multiple_choice");
inline const QString trueFalse = QStringLiteral("true_false");
inline const QString ordering = QStringLiteral("ordering");
inline const QString shortAnswer = QStringLiteral("short_answer");
inline const QString essay = QStringLiteral("essay");

struct Choice {
  QString value{};
  QString label{};
};

const QList<Choice>& questionTypes();
// Arabic label of a type; any other value comes back unchanged.
QString typeLabel(const QString& questionType);
// Whether the type keeps an options list (multiple choice and ordering).
bool hasOptions(const QString& questionType);

inline const QString easy = QStringLiteral("easy");
inline const QString medium = QStringLiteral("medium");
inline const QString hard = QStringLiteral("hard");
inline const QString defaultDifficulty = medium;

const QList<Choice>& difficulties();
// A missing or unknown value reads as medium.
QString difficultyOf(const tx::Json& row);
QString difficultyLabel(const QString& difficulty);

// Every value except exactly false is active.
bool isActive(const tx::Json& row);

struct Option {
  QString text{};
  bool isCorrect = false;
  QString imageUrl{};  // empty: no picture
  bool operator==(const Option&) const = default;
};

// A value that is no list gives no options; an object element gives its text form, a mark only
// when stored exactly true and its picture link; any other element becomes the text of an
// unmarked option.
QList<Option> readOptions(const tx::Json& options);
// The stored option object: text trimmed, the mark, imageUrl only when a trimmed link is left.
tx::Json optionObject(const Option& option);
// The options column: the objects for multiple choice and ordering, null for every other type.
tx::Json optionsPayload(const QString& questionType, const QList<Option>& options);

// The answer key of a type: the position of the first marked option (null when none is marked),
// the chosen bool, the trimmed item texts in order, or the trimmed model answer; null for any
// other type.
tx::Json correctAnswer(const QString& questionType, const QList<Option>& options, bool trueFalseAnswer,
                       const QString& modelAnswer);

// The marker patterns, built once; "." also matches line breaks.
const QRegularExpression& mathMarker();   // captures the LaTeX
const QRegularExpression& imageMarker();  // captures the link

QString mathMarkerFor(const QString& latex);
QString imageMarkerFor(const QString& link);

// The trimmed link of the first image marker; empty when there is none (an empty link counts as
// no picture).
QString imageLinkOf(const QString& questionText);
// Every image marker removed, then trimmed.
QString textWithoutImage(const QString& questionText);
// The LaTeX of every math marker, in order of appearance.
QStringList formulasOf(const QString& text);

// The stored question_text: the trimmed words, and the picture's marker after one line feed
// (or alone when there are no words).
QString composeQuestionText(const QString& text, const QString& imageLink);

struct SplitText {
  QString text{};       // with its math markers
  QString imageLink{};  // empty: no picture
  QStringList formulas{};
};
SplitText splitQuestionText(const QString& questionText);

// A field's text after a formula from the math editor: blank LaTeX changes nothing; otherwise the
// marker goes at the end, after one line feed when the field is not blank.
QString appendFormula(const QString& fieldText, const QString& latex);

}  // namespace QuestionRecord
