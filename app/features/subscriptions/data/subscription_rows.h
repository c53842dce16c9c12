#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// How the renewal page reads a subscription plan: one named accessor per column, over the row as
// it is held.
class SubscriptionPlanRow : public RowWith<IdColumn, DescriptionColumn> {
 public:
  using RowWith::RowWith;
  QString nameOr(const QString& whenMissing) const { return textOr("name", whenMissing); }
  const tx::Json& priceValue() const { return value("price"); }
  QString currency() const { return text("currency"); }
  const tx::Json& durationDaysValue() const { return value("duration_days"); }
};
