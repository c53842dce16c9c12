#pragma once

#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QString>
#include <optional>

// A teacher's subscription request as the administrator reviews it, read by name; values as text
// ("" when absent or null), for the page prints a missing one its own way.
class SubscriptionRequestRow : public RowWith<IdColumn, StatusColumn, TeacherIdColumn, HeldTexts> {
 public:
  using RowWith::RowWith;
  // The status and the payment method when the row holds them.
  std::optional<QString> statusCode() const { return textIfHeld("status"); }
  std::optional<QString> paymentMethod() const { return textIfHeld("payment_method"); }
  // The proof's stored path; whether the request has one (present and not null).
  QString proofPath() const { return text("proof_path"); }
  bool hasProof() const { return holds("proof_path"); }
  QString planName() const { return text("plan_name"); }
  QString amount() const { return text("amount"); }
  QString currency() const { return text("currency"); }
  QString durationDays() const { return text("duration_days"); }
  QString paymentReference() const { return text("payment_reference"); }
  QString createdAt() const { return text("created_at"); }
  QString teacherNote() const { return text("teacher_note"); }
  QString adminNote() const { return text("admin_note"); }
};
