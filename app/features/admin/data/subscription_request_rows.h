#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <QStringList>

// A teacher's subscription request as the administrator reviews it, read by name; the values are
// given as held, for the page prints an absent one its own way. The page adds the teacher's
// contact data to the row it reads (withTeacher).
class SubscriptionRequestRow : public RowWith<IdColumn, StatusColumn, TeacherIdColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& paymentMethod() const { return value("payment_method"); }
  // The proof's stored path; whether the request has one (present and not null).
  QString proofPath() const { return text("proof_path"); }
  bool hasProof() const { return holds("proof_path"); }
  const tx::Json& planName() const { return value("plan_name"); }
  const tx::Json& amount() const { return value("amount"); }
  const tx::Json& currency() const { return value("currency"); }
  const tx::Json& durationDays() const { return value("duration_days"); }
  const tx::Json& teacherName() const { return value("teacher_name"); }
  const tx::Json& teacherEmail() const { return value("teacher_email"); }
  const tx::Json& teacherPhone() const { return value("teacher_phone"); }
  const tx::Json& teacherIdValue() const { return value("teacher_id"); }
  const tx::Json& paymentReference() const { return value("payment_reference"); }
  const tx::Json& createdAt() const { return value("created_at"); }
  const tx::Json& teacherNote() const { return value("teacher_note"); }
  const tx::Json& adminNote() const { return value("admin_note"); }
  // What the search looks in: the teacher's name, e-mail, phone and id, the plan and the payment's
  // reference, each as held.
  QList<const tx::Json*> searched() const {
    return {&teacherName(), &teacherEmail(), &teacherPhone(), &teacherIdValue(), &planName(), &paymentReference()};
  }

  // Gives the request its teacher's name, e-mail and phone from the teacher's profile row.
  static void withTeacher(tx::Json& request, const tx::Json& profile) {
    request["teacher_name"] = tx::field(profile, "full_name");
    request["teacher_email"] = tx::field(profile, "email");
    request["teacher_phone"] = tx::field(profile, "phone");
  }
};
