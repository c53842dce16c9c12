#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// A teacher's subscription in the finance ledger, or a request for one, read by name. The amounts
// and dates are given as held: the page prints them in minor units and local days.
class FinanceRow : public RowWith<StatusColumn, TeacherIdColumn> {
 public:
  using RowWith::RowWith;
  QString subscriptionId() const { return text("subscription_id"); }
  QString planName() const { return text("plan_name"); }
  const tx::Json& amount() const { return value("amount"); }
  const tx::Json& currency() const { return value("currency"); }
  const tx::Json& paidAmount() const { return value("paid_amount"); }
  const tx::Json& remainingAmount() const { return value("remaining_amount"); }
  const tx::Json& startsAt() const { return value("starts_at"); }
  const tx::Json& endsAt() const { return value("ends_at"); }
  const tx::Json& createdAt() const { return value("created_at"); }
};
