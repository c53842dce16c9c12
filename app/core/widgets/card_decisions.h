#pragma once

#include <functional>

class InfoCardList;
class QObject;

// Hands the page a card's decision, from the foot `decisionButtons` makes: the card's row and
// true for its "approveButton", false for its "rejectButton". Other buttons stay the page's own
// business. The connection lasts as long as `context`.
void onCardDecision(InfoCardList* list, QObject* context, std::function<void(int row, bool approve)> decide);
