#pragma once

#include "platform/async/async.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The administrator's closing of a support ticket: an outcome and a summary, both required.
struct FinishChoice {
  QString outcome;  // resolved, partially_resolved, unresolved or waiting_teacher
  QString notes;    // trimmed, never empty
};

namespace supportfinish {

// The outcomes offered, in order; the first is chosen at the start.
extern const QStringList outcomes;
QString outcomeLabel(const QString& outcome);

// The dialog "finishDialog" over the page: the outcome box ("outcomeBox"), the summary
// ("summaryInput"), "cancelButton" and "saveButton" ("إنشاء التقرير", which does nothing while
// the summary is blank). None when it was closed any other way.
QCoro::Task<std::optional<FinishChoice>> askFinishChoice(QWidget* parent);

}  // namespace supportfinish
