#pragma once

#include "app/core/data/row_view.h"

#include <QString>

// How the renewal page reads a subscription plan: one named accessor per column, over the row as
// it is held.
class SubscriptionPlanRow : public RowView {
 public:
  using RowView::RowView;
  // The id; "" when the plan has none.
  QString id() const { return text("id"); }
  QString nameOr(const QString& whenMissing) const { return textOr("name", whenMissing); }
  const tx::Json& priceValue() const { return value("price"); }
  QString currency() const { return text("currency"); }
  const tx::Json& durationDaysValue() const { return value("duration_days"); }
  QString description() const { return text("description"); }
};
