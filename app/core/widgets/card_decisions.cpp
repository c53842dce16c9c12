/*
 * Filters a card list's button signal by name and forwards the row to `decide`; other names match
 * neither branch and are dropped.
 */
#include "app/core/widgets/card_decisions.h"

#include "app/core/widgets/info_cards.h"

void onCardDecision(InfoCardList* list, QObject* context, std::function<void(int row, bool approve)> decide) {
  QObject::connect(list, &InfoCardList::buttonActivated, context,
                   [decide = std::move(decide)](int row, const QString& name) {
                     if (name == QLatin1String("approveButton")) decide(row, true);
                     else if (name == QLatin1String("rejectButton")) decide(row, false);
                   });
}
