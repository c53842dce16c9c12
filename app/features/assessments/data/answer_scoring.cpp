/*
 * Interprets stored JSON answers of loosely fixed form, compares them with answer keys and turns
 * both into review text. The normalising functions reduce a value to a bool, a whole number or a
 * list, and the comparison and display rules choose among them by question type. The answer sheet
 * keeps one JSON object keyed by question id; its setters write plain values, and its readers
 * fetch the value and pass most of the interpretation to those same rules. Scoring, display and
 * the sheet's typed readers thus agree on what a stored value means.
 */
#include "answer_scoring.h"

#include "app/features/assessments/data/answer_sheet.h"

#include <cmath>

using tx::Json;
using tx::JsonList;

namespace AnswerScoring {

namespace {
bool isMissing(const Json& v) { return v.is_null(); }
// Each of these question types is recognised under two names, compared exactly and with case.
bool isTrueFalse(const QString& type) {
  return type == QLatin1String("true_false") || type == QLatin1String("boolean");
}
bool isChoice(const QString& type) { return type == QLatin1String("multiple_choice") || type == QLatin1String("mcq"); }
bool isShortText(const QString& type) { return type == QLatin1String("short_answer") || type == QLatin1String("text"); }
}  // namespace

// A stored false or 0 counts as an answer, since it may be a real choice; only null, blank text
// and an empty list do not.
bool hasAnswer(const Json& value) {
  if (isMissing(value)) return false;
  if (value.is_string()) return !tx::textOf(value).trimmed().isEmpty();
  if (value.is_array()) return !value.empty();
  return true;
}

std::optional<bool> normalizeBoolean(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) {
    const QString t = tx::textOf(value).trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("صحيح")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QStringLiteral("خطأ")) return false;
    return std::nullopt;
  }
  if (value.is_number()) {
    const double d = value.get<double>();
    // Only the exact values count: 1.0 reads as true, while 2 or 0.5 falls through to none.
    if (d == 1) return true;
    if (d == 0) return false;
  }
  return std::nullopt;
}

std::optional<qint64> normalizeInt(const Json& value) {
  if (value.is_number_integer()) {
    // An unsigned value above the signed maximum would turn negative in the conversion, so it is
    // refused.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return std::nullopt;
    return value.get<qint64>();
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // Converting NaN, an infinity or an out-of-range double to an integer is undefined, so this
    // must come before the cast. The limit lies just under the largest qint64, about 9.22e18.
    // Within it, 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(d);
  }
  if (value.is_string()) return tx::parseInteger(tx::textOf(value).trimmed());
  return std::nullopt;
}

QStringList normalizeList(const Json& value) {
  QStringList out;
  if (value.is_array()) {
    for (const Json& e : value) out << tx::nestedTextOf(e).trimmed();
  } else if (value.is_string()) {
    out << tx::textOf(value).trimmed();
  }
  return out;
}

// Keeps one entry per element in the same order, so a stored option position still points at the
// right entry. For example, ["A", {"text": "B"}] becomes two maps with the texts A and B.
JsonList normalizeOptions(const Json& value) {
  JsonList out;
  if (!value.is_array()) return out;
  for (const Json& e : value) {
    if (e.is_object()) {
      out.append(e);
    } else {
      Json m = Json::object();
      m["text"] = tx::toStd(tx::textOf(e));
      out.append(m);
    }
  }
  return out;
}

bool isCorrectAnswer(const Json& correctAnswer, const QString& questionType, const Json& studentAnswer) {
  // With no key or no answer the result is false, so two nulls do not count as a match.
  if (isMissing(studentAnswer) || isMissing(correctAnswer)) return false;
  if (isTrueFalse(questionType)) {
    const auto a = normalizeBoolean(studentAnswer), b = normalizeBoolean(correctAnswer);
    // Both sides must be readable. Two unreadable values give false here, not equality.
    return a && b && *a == *b;
  }
  if (isChoice(questionType)) {
    // Compared as positions, so a stored text "2" matches the number 2.
    const auto a = normalizeInt(studentAnswer), b = normalizeInt(correctAnswer);
    return a && b && *a == *b;
  }
  if (isShortText(questionType)) {
    const QString a = tx::textOf(studentAnswer).trimmed().toLower();
    const QString b = tx::textOf(correctAnswer).trimmed().toLower();
    // Case and outer spaces are ignored, so " Paris " matches "paris". A blank answer is wrong
    // even against a blank key.
    return !a.isEmpty() && !b.isEmpty() && a == b;
  }
  // Other types with no list on either side compare as trimmed text, and here case does matter.
  if (!studentAnswer.is_array() && !correctAnswer.is_array())
    return tx::textOf(studentAnswer).trimmed() == tx::textOf(correctAnswer).trimmed();
  // At least one side is a list. A text on the other side becomes a list of one element, so "x"
  // can still match ["x"].
  const QStringList a = normalizeList(studentAnswer), b = normalizeList(correctAnswer);
  if (a.size() != b.size()) return false;
  for (const QString& e : a)
    if (!b.contains(e)) return false;
  return true;
}

QString answerForDisplay(const Json& answer, const Json& question, const QString& questionType, bool isCorrectAnswer) {
  const QString unanswered = QStringLiteral("لم تتم الإجابة");
  if (isMissing(answer)) return isCorrectAnswer ? QStringLiteral("غير محددة") : unanswered;
  if (isTrueFalse(questionType)) {
    const auto b = normalizeBoolean(answer);
    // A value that reads as neither true nor false is shown in its stored form rather than hidden.
    if (!b) return tx::textOf(answer);
    return *b ? QStringLiteral("صحيح") : QStringLiteral("خطأ");
  }
  if (isShortText(questionType)) {
    const QString t = tx::textOf(answer);
    return t.trimmed().isEmpty() ? unanswered : t;
  }
  // Reached by choice questions and by every type not handled above, so a whole number within the
  // options is shown as that option's text whatever the type is called.
  const JsonList options = normalizeOptions(tx::field(question, "options"));
  const auto position = normalizeInt(answer);
  // The bounds are checked before indexing because normalizeInt accepts negative and very large
  // numbers.
  if (position && *position >= 0 && *position < options.size()) {
    const Json& option = options[qsizetype(*position)];
    if (!tx::field(option, "text").is_null()) return tx::textOf(option, "text");
    // Positions count from 0 but readers count from 1: an option without text at position 2 is
    // shown as number 3.
    return QStringLiteral("الخيار ") + QString::number(*position + 1);
  }
  if (answer.is_array()) {
    QStringList parts;
    for (const Json& e : answer) parts << tx::nestedTextOf(e);
    return parts.join(QStringLiteral("، "));
  }
  return tx::textOf(answer);
}

}  // namespace AnswerScoring

// ---- the answer sheet ---------------------------------------------------------------------------

AnswerSheet AnswerSheet::of(const AttemptRow& attempt) {
  AnswerSheet sheet;
  const Json& stored = attempt.answers();
  // Anything else leaves the default empty object in place. The setters depend on this, since
  // indexing by a string key throws on a JSON array or text.
  if (stored.is_object()) sheet.answers_ = stored;
  return sheet;
}

// Gives a reference rather than a copy, so use it before the sheet is changed or destroyed.
const Json& AnswerSheet::answerOf(const QString& questionId) const {
  return tx::field(answers_, tx::toStd(questionId));
}

bool AnswerSheet::isAnswered(const QString& questionId) const {
  return AnswerScoring::hasAnswer(answerOf(questionId));
}

// The position is not checked against the question's options; a stored -1 comes back as -1.
std::optional<qint64> AnswerSheet::choice(const QString& questionId) const {
  return AnswerScoring::normalizeInt(answerOf(questionId));
}

std::optional<bool> AnswerSheet::truth(const QString& questionId) const {
  return AnswerScoring::normalizeBoolean(answerOf(questionId));
}

std::optional<QString> AnswerSheet::text(const QString& questionId) const {
  const Json& answer = answerOf(questionId);
  // Only null gives none. A blank text is returned as it is, although isAnswered() calls it
  // unanswered.
  if (answer.is_null()) return std::nullopt;
  return tx::textOf(answer);
}

std::optional<QStringList> AnswerSheet::order(const QString& questionId) const {
  const Json& answer = answerOf(questionId);
  if (!answer.is_array()) return std::nullopt;
  QStringList items;
  for (const Json& item : answer) items << tx::textOf(item);
  return items;
}

// Like the other setters, replaces whatever the question held before, even a value of another
// form.
void AnswerSheet::setChoice(const QString& questionId, int position) { answers_[tx::toStd(questionId)] = position; }

void AnswerSheet::setTruth(const QString& questionId, bool value) { answers_[tx::toStd(questionId)] = value; }

// Stored untrimmed. Setting a blank text keeps the entry but makes the question count as
// unanswered again.
void AnswerSheet::setText(const QString& questionId, const QString& text) {
  answers_[tx::toStd(questionId)] = tx::toStd(text);
}

void AnswerSheet::setOrder(const QString& questionId, const QStringList& items) {
  answers_[tx::toStd(questionId)] = tx::toJson(items);
}

bool AnswerSheet::isCorrect(const QString& questionId, const QString& questionType, const AnswerKey& key) const {
  return AnswerScoring::isCorrectAnswer(key.stored(), questionType, answerOf(questionId));
}

QString AnswerSheet::shownAnswer(const QString& questionId, const QuestionRow& question,
                                 const QString& questionType) const {
  return AnswerScoring::answerForDisplay(answerOf(questionId), question.json(), questionType);
}

QString AnswerSheet::shownKey(const AnswerKey& key, const QuestionRow& question, const QString& questionType) {
  // The final true makes a missing key read as not specified instead of as a question the student
  // left unanswered.
  return AnswerScoring::answerForDisplay(key.stored(), question.json(), questionType, true);
}

// Here beside the rule it reads: the rows' header includes the question record's, whose source may
// not include the rows back.
QStringList QuestionRow::optionTexts() const {
  // One text per option in stored order, so an index here equals the position that choice()
  // returns.
  QStringList texts;
  for (const tx::Json& option : AnswerScoring::normalizeOptions(value("options"))) texts << QuestionOptionRow(option).text();
  return texts;
}
