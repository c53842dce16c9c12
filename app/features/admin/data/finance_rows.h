#pragma once

#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A teacher's subscription in the finance ledger, or a request for one, read by name. Amounts are
// whole minor units (hundredths; 0 when the value is no number), so that sums never drift.
class FinanceRow : public RowWith<StatusColumn, TeacherIdColumn, HeldTexts> {
 public:
  using RowWith::RowWith;
  QString subscriptionId() const { return text("subscription_id"); }
  QString planName() const { return text("plan_name"); }
  // The status and the currency when the row holds them; the currency as text ("" when absent).
  std::optional<QString> statusCode() const { return textIfHeld("status"); }
  std::optional<QString> currencyCode() const { return textIfHeld("currency"); }
  QString currency() const { return text("currency"); }
  qint64 amountMinor() const { return minor("amount"); }
  qint64 paidMinor() const { return minor("paid_amount"); }
  qint64 remainingMinor() const { return minor("remaining_amount"); }
  // The moments as the backend wrote them; none when they cannot be read.
  std::optional<QDateTime> startsAt() const { return ValueText::instantOf(value("starts_at")); }
  std::optional<QDateTime> endsAt() const { return ValueText::instantOf(value("ends_at")); }
  std::optional<QDateTime> createdAt() const { return ValueText::instantOf(value("created_at")); }

 private:
  qint64 minor(std::string_view key) const { return ValueText::minorUnitsOf(value(key)).value_or(0); }
};
