#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <optional>

// How the renewal page reads a subscription plan: one named accessor per column, over the row as
// it is held.
class SubscriptionPlanRow : public RowWith<IdColumn, DescriptionColumn> {
 public:
  using RowWith::RowWith;
  QString nameOr(const QString& whenMissing) const { return textOr("name", whenMissing); }
  // The price and the duration in their text form; none when the plan leaves them empty.
  std::optional<QString> price() const { return present("price"); }
  QString currency() const { return text("currency"); }
  std::optional<QString> durationDays() const { return present("duration_days"); }

 private:
  std::optional<QString> present(std::string_view key) const {
    return holds(key) ? std::optional<QString>(text(key)) : std::nullopt;
  }
};
