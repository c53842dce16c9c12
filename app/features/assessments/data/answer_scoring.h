#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// How a student's answer is compared with a question's answer key and how both read in the
// review. Answers and keys come in whatever JSON form was stored, so every rule takes any value
// and ends in none, false, an empty list or the text form for a form it does not know.
namespace AnswerScoring {

// A missing answer, a blank text or an empty list is no answer; numbers, bools and maps are.
bool hasAnswer(const tx::Json& value);

// Bools as they are; "true", "1", "صحيح" and "false", "0", "خطأ" (trimmed, any case); numbers
// equal to 1 or 0.
std::optional<bool> normalizeBoolean(const tx::Json& value);
// Whole numbers as they are, decimals cut towards zero, texts read as whole numbers.
std::optional<qint64> normalizeInt(const tx::Json& value);
// A list's elements' text forms trimmed; a text as the one element; anything else empty.
QStringList normalizeList(const tx::Json& value);
// Each element of a list as a map (non-maps become {"text": its text form}); no list: none.
tx::JsonList normalizeOptions(const tx::Json& value);

bool isCorrectAnswer(const tx::Json& correctAnswer, const QString& questionType, const tx::Json& studentAnswer);

// The review's text of an answer or of the answer key (isCorrectAnswer) of a question row.
QString answerForDisplay(const tx::Json& answer, const tx::Json& question, const QString& questionType,
                         bool isCorrectAnswer = false);

}  // namespace AnswerScoring
