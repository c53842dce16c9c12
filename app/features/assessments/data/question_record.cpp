/*
 * Converts question rows between their stored JSON form and the values an editor works with,
 * without any backend access. Reading is lenient: odd values fall back to a default or are taken
 * as plain text. Writing trims texts, and optionsPayload and correctAnswer must be given the same
 * option list, because a multiple choice key is a position in it. Pictures and formulas travel
 * inside the question text as markers, which composeQuestionText and splitQuestionText add and
 * take apart.
 */
#include "question_record.h"

#include "app/features/assessments/data/answer_scoring.h"

#include <cmath>

using tx::Json;

namespace QuestionRecord {

const QList<Choice>& questionTypes() {
  static const QList<Choice> types = {
      {multipleChoice, QStringLiteral("اختيار من متعدد")},
      {trueFalse, QStringLiteral("صح أو خطأ")},
      {ordering, QStringLiteral("ترتيب")},
      {shortAnswer, QStringLiteral("إجابة قصيرة")},
      {essay, QStringLiteral("سؤال مقالي")},
  };
  return types;
}

QString typeLabel(const QString& questionType) {
  for (const auto& t : questionTypes())
    if (t.value == questionType) return t.label;
  return questionType;
}

bool hasOptions(const QString& questionType) { return questionType == multipleChoice || questionType == ordering; }

const QList<Choice>& difficulties() {
  static const QList<Choice> values = {
      {easy, QStringLiteral("سهل")},
      {medium, QStringLiteral("متوسط")},
      {hard, QStringLiteral("صعب")},
  };
  return values;
}

QString difficultyOf(const Json& row) {
  const QString value = tx::textOf(row, "difficulty");
  // The match is exact, so "Easy" with a capital reads as medium.
  for (const auto& d : difficulties())
    if (d.value == value) return value;
  return defaultDifficulty;
}

QString difficultyLabel(const QString& difficulty) {
  for (const auto& d : difficulties())
    if (d.value == difficulty) return d.label;
  // Calls itself once at most, because the default is in the list. Taking medium out of
  // difficulties() would make this recursion endless.
  return difficultyLabel(defaultDifficulty);
}

bool isActive(const Json& row) {
  const Json& v = tx::field(row, "is_active");
  // Null, a missing key and even the text "false" leave the question active.
  return !(v.is_boolean() && !v.get<bool>());
}

QList<Option> readOptions(const Json& options) {
  QList<Option> out;
  if (!options.is_array()) return out;
  // Each element gives exactly one option, blank ones included, so positions stay those of the
  // stored list and a stored answer index still fits.
  for (const Json& element : options) {
    Option o;
    if (element.is_object()) {
      o.text = tx::textOf(element, "text");
      const Json& mark = tx::field(element, "isCorrect");
      // The number 1 or the text "true" is not a mark.
      o.isCorrect = mark.is_boolean() && mark.get<bool>();
      o.imageUrl = tx::textOf(element, "imageUrl");
    } else {
      o.text = tx::textOf(element);
    }
    out.append(o);
  }
  return out;
}

Json optionObject(const Option& option) {
  Json o = Json::object();
  o["text"] = tx::toStd(option.text.trimmed());
  // Written for ordering items as well, though their answer key does not use it.
  o["isCorrect"] = option.isCorrect;
  const QString link = option.imageUrl.trimmed();
  if (!link.isEmpty()) o["imageUrl"] = tx::toStd(link);
  return o;
}

Json optionsPayload(const QString& questionType, const QList<Option>& options) {
  // Null means the type has no options; a multiple choice question whose list is empty gives []
  // instead.
  if (!hasOptions(questionType)) return nullptr;
  Json list = Json::array();
  for (const auto& o : options) list.push_back(optionObject(o));
  return list;
}

Json correctAnswer(const QString& questionType, const QList<Option>& options, bool trueFalseAnswer,
                   const QString& modelAnswer) {
  if (questionType == multipleChoice) {
    // Marks of false, true, true give 1: the first mark wins and later ones are ignored.
    for (qsizetype i = 0; i < options.size(); ++i)
      if (options[i].isCorrect) return static_cast<qint64>(i);
    return nullptr;
  }
  if (questionType == trueFalse) return trueFalseAnswer;
  if (questionType == ordering) {
    Json list = Json::array();
    // Trimmed just as optionObject trims, so the key's texts equal those in the options column.
    for (const auto& o : options) list.push_back(tx::toStd(o.text.trimmed()));
    return list;
  }
  // A blank model answer is stored as an empty string, not as null.
  if (questionType == shortAnswer || questionType == essay) return tx::toStd(modelAnswer.trimmed());
  return nullptr;
}

const QRegularExpression& mathMarker() {
  // The lazy .*? stops at the first closing brackets, so "[[math:a]] [[math:b]]" gives a and b,
  // not one long capture.
  static const QRegularExpression re(QStringLiteral("\\[\\[math:(.*?)\\]\\]"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

const QRegularExpression& imageMarker() {
  static const QRegularExpression re(QStringLiteral("\\[\\[image:(.*?)\\]\\]"),
                                     QRegularExpression::DotMatchesEverythingOption);
  return re;
}

QString mathMarkerFor(const QString& latex) { return QStringLiteral("[[math:") + latex + QStringLiteral("]]"); }
QString imageMarkerFor(const QString& link) { return QStringLiteral("[[image:") + link + QStringLiteral("]]"); }

QString imageLinkOf(const QString& questionText) {
  const auto m = imageMarker().match(questionText);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString textWithoutImage(const QString& questionText) {
  QString text = questionText;
  return text.remove(imageMarker()).trimmed();
}

QStringList formulasOf(const QString& text) {
  QStringList out;
  auto it = mathMarker().globalMatch(text);
  while (it.hasNext()) out.append(it.next().captured(1));
  return out;
}

QString composeQuestionText(const QString& text, const QString& imageLink) {
  const QString words = text.trimmed();
  const QString link = imageLink.trimmed();
  if (link.isEmpty()) return words;
  const QString marker = imageMarkerFor(link);
  // " Look " with link "x" becomes "Look", a line feed and "[[image:x]]". splitQuestionText
  // returns "Look" and "x" again, since its trim drops the line feed left behind.
  return words.isEmpty() ? marker : words + QLatin1Char('\n') + marker;
}

SplitText splitQuestionText(const QString& questionText) {
  SplitText s;
  s.imageLink = imageLinkOf(questionText);
  s.text = textWithoutImage(questionText);
  // Taken from the text after the picture is removed, so the formulas are those still marked in
  // s.text.
  s.formulas = formulasOf(s.text);
  return s;
}

QString appendFormula(const QString& fieldText, const QString& latex) {
  const QString formula = latex.trimmed();
  if (formula.isEmpty()) return fieldText;
  // Only the formula is trimmed; what the user typed in the field stays as it is, outer spaces
  // included.
  QString out = fieldText;
  if (!fieldText.trimmed().isEmpty()) out += QLatin1Char('\n');
  return out + mathMarkerFor(formula);
}

}  // namespace QuestionRecord

