#pragma once

#include <QString>

class IconButton;
class QVBoxLayout;
class QWidget;

// The two buttons at the foot of a card that waits for a decision (approve, reject), side by side
// and equally wide. While the row's decision runs both are disabled and the approve button turns.
struct DecisionSpec {
  QString approveText;
  QString rejectText;
  // The approve button's label while the decision runs.
  QString busyText;
  // Approve filled in green and reject outlined in red; otherwise both are drawn in their colour's text.
  bool filled = false;
  // The reject button at the start side (it comes first when read).
  bool rejectFirst = false;
  int spacing = -1;  // the style's spacing when negative
};

struct DecisionButtons {
  IconButton* approve = nullptr;  // "approveButton"
  IconButton* reject = nullptr;   // "rejectButton"
};

DecisionButtons addDecisionButtons(QWidget* card, QVBoxLayout* column, const DecisionSpec& spec, bool busy);
