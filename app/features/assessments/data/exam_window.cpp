/*
 * Compares instants in UTC and counts both limits as inside the window: exactly at starts_at an
 * exam has started, exactly at ends_at it has not ended.
 */
#include "exam_window.h"

#include "app/core/format/value_text.h"

namespace ExamWindow {

bool hasStarted(const tx::Json& exam, const QDateTime& nowUtc) {
  const auto start = ValueText::instantOf(tx::field(exam, "starts_at"));
  return !start || !(nowUtc.toUTC() < start->toUTC());
}

bool hasEnded(const tx::Json& exam, const QDateTime& nowUtc) {
  const auto end = ValueText::instantOf(tx::field(exam, "ends_at"));
  return end && nowUtc.toUTC() > end->toUTC();
}

}  // namespace ExamWindow
