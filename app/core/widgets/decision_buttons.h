#pragma once

#include "app/core/widgets/info_cards.h"

#include <QColor>
#include <QList>
#include <QString>

// The foot of a card that waits for a decision: "rejectButton" (outlined, red) then
// "approveButton" (filled in `approveColor`). While the decision runs both buttons wait, and only
// the filled one says so, with `busyText`.
QList<CardButtonLook> decisionButtons(const QString& rejectText, const QString& approveText, const QColor& approveColor,
                                      const QString& busyText);
