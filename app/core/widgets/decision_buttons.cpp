#include "app/core/widgets/decision_buttons.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DecisionButtons addDecisionButtons(QWidget* card, QVBoxLayout* column, const DecisionSpec& spec, bool busy) {
  using P = PageKit;
  DecisionButtons made;
  // Made in the order they stand, which is the order the tab key goes through them.
  const auto makeApprove = [&] {
    made.approve = new IconButton(spec.approveText, AppIcon::Check, QStringLiteral("approveButton"), card);
  };
  const auto makeReject = [&] {
    made.reject = new IconButton(spec.rejectText, AppIcon::Close, QStringLiteral("rejectButton"), card, false);
  };
  if (spec.rejectFirst) {
    makeReject();
    makeApprove();
  } else {
    makeApprove();
    makeReject();
  }
  if (spec.filled) {
    P::fillButton(made.approve, P::green, P::tint(P::green, 140));
    P::outlineButton(made.reject, P::red);
  } else {
    P::setColor(made.approve, P::green);
    P::setColor(made.reject, P::red);
  }
  made.approve->setBusy(busy, spec.busyText);
  made.approve->setEnabled(!busy);
  made.reject->setEnabled(!busy);
  auto* buttons = new QHBoxLayout;
  if (spec.spacing >= 0) buttons->setSpacing(spec.spacing);
  buttons->addWidget(spec.rejectFirst ? made.reject : made.approve, 1);
  buttons->addWidget(spec.rejectFirst ? made.approve : made.reject, 1);
  column->addLayout(buttons);
  return made;
}
