/*
 * Describes the two buttons as plain data and creates no widget; the wording and the approve
 * colour come from the caller.
 */
#include "app/core/widgets/decision_buttons.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

QList<CardButtonLook> decisionButtons(const QString& rejectText, const QString& approveText, const QColor& approveColor,
                                      const QString& busyText) {
  // The first entry sets no busyText; the second leaves showsWork at its default.
  return {{.name = QStringLiteral("rejectButton"),
           .text = rejectText,
           .icon = AppIcon::Close,
           .color = PageKit::red,
           .showsWork = false},
          {.name = QStringLiteral("approveButton"),
           .text = approveText,
           .icon = AppIcon::Check,
           .color = approveColor,
           .filled = true,
           .busyText = busyText}};
}
