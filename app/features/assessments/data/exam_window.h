#pragma once

#include "platform/json/json.h"

#include <QDateTime>

// When an exam row can be taken: it has started unless its start can be read and lies ahead; it
// has ended once a readable end lies behind. A missing or unreadable end never ends it.
namespace ExamWindow {
bool hasStarted(const tx::Json& exam, const QDateTime& nowUtc);
bool hasEnded(const tx::Json& exam, const QDateTime& nowUtc);
}  // namespace ExamWindow
