#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/data/held_row_texts.h"

#include <cmath>
#include <optional>

// An enrollment of the teacher's roster as her students pages read it: the enrollment with its
// student (and the student's profile) and its course, and its money as numbers.
class RosterRow : public EnrollmentRow {
 public:
  using EnrollmentRow::EnrollmentRow;

  // The fee and what was paid of it, read as decimals; absent, null, unreadable or not finite
  // counts as 0.
  double feeAmount() const { return amountOf(feeValue()); }
  double paidAmount() const { return amountOf(paidValue()); }
  // Paid when the fee is 0 or less, or what was paid reaches it.
  bool isPaid() const {
    const double fee = feeAmount();
    return fee <= 0 || paidAmount() >= fee;
  }
  // The student's full name as held, "" when unknown.
  QString studentName() const { return student().profile().fullName(); }

  // This one row as a value of its own, for a page that keeps it past the call that lent it (the
  // row is copied once).
  Held<RosterRow> kept() const { return Held<RosterRow>(json()); }

 private:
  static double amountOf(const tx::Json& value) {
    const std::optional<double> number = tx::doubleOf(value);
    return number && std::isfinite(*number) ? *number : 0.0;
  }
};

// The list with `row` added at its end: a short list a page grows by a row it already holds (its
// rows are copied once into the new list).
template <class View>
HeldRows<View> withRowAdded(const HeldRows<View>& rows, const View& row) {
  tx::JsonList list = rows.replyRows();
  list.append(row.json());
  return HeldRows<View>(std::move(list));
}

// The roster kept as the text the reply came in (a teacher may hold a hundred thousand), each row
// read as a RosterRow when it is shown.
using RosterTexts = HeldRowTexts<RosterRow>;
