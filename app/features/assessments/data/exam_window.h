#pragma once

#include "app/features/assessments/data/assessment_rows.h"
#include "platform/json/json.h"

#include <QDateTime>

// When an exam row can be taken: it has started unless its start can be read and lies ahead; it
// has ended once a readable end lies behind. A missing or unreadable end never ends it.
namespace ExamWindow {
bool hasStarted(const tx::Json& exam, const QDateTime& nowUtc);
bool hasEnded(const tx::Json& exam, const QDateTime& nowUtc);
inline bool hasStarted(const ExamRow& exam, const QDateTime& nowUtc) { return hasStarted(exam.json(), nowUtc); }
inline bool hasEnded(const ExamRow& exam, const QDateTime& nowUtc) { return hasEnded(exam.json(), nowUtc); }
}  // namespace ExamWindow
