#pragma once

#include "app/core/data/column_list.h"
#include "app/core/data/row_view.h"
#include "app/core/data/held_row_texts.h"
#include "platform/json/json.h"

#include <QString>
#include <optional>

// A student's account as the administrator's students list holds it: a profile row with the
// student's own row either inside it (`student`: one row, or a list of at most one, as read) or
// already spread into it (student_number, grade, school_name), read by name.
class AdminStudentRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const;
  // The values as held (untrimmed, "" when unknown), from the profile or the student's own row.
  QString fullName() const;
  QString studentNumber() const;
  QString grade() const;
  QString schoolName() const;
  QString phone() const;
  // The profile's full name when it has one (present and not null), as held.
  std::optional<QString> givenName() const;
  // The account's status as held, and its label: "نشط", "بانتظار التفعيل", "موقوف", "غير محددة"
  // when empty, else the status trimmed and in lower case.
  QString status() const;
  QString statusText() const;
  bool isActive() const;

  static QString statusLabel(const QString& status);

 private:
  QString valueOf(const char* key) const;
};

// The administrator's students table: name, number, grade, school, phone and status, each value
// after its label as on a student's card (an empty one leaves its cell empty).
const ColumnList& adminStudentColumns();

// The students list kept as the text the reply came in (a list of many thousands), each row read
// as an AdminStudentRow when it is shown.
using AdminStudentTexts = HeldRowTexts<AdminStudentRow>;
