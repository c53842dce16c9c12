#pragma once

#include "app/core/data/row_view.h"

#include <QString>

// A teacher's subscription in the finance ledger, or a request for one, read by name. The amounts
// and dates are given as held: the page prints them in minor units and local days.
class FinanceRow : public RowView {
 public:
  using RowView::RowView;
  QString subscriptionId() const { return text("subscription_id"); }
  QString teacherId() const { return text("teacher_id"); }
  QString planName() const { return text("plan_name"); }
  // The status as held (null when absent), and its text.
  const tx::Json& statusValue() const { return value("status"); }
  QString status() const { return text("status"); }
  const tx::Json& amount() const { return value("amount"); }
  const tx::Json& currency() const { return value("currency"); }
  const tx::Json& paidAmount() const { return value("paid_amount"); }
  const tx::Json& remainingAmount() const { return value("remaining_amount"); }
  const tx::Json& startsAt() const { return value("starts_at"); }
  const tx::Json& endsAt() const { return value("ends_at"); }
  const tx::Json& createdAt() const { return value("created_at"); }
};
