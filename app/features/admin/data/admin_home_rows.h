#pragma once

#include "app/core/data/row_columns.h"

#include <optional>

// What the administrator home reads of a support message that arrives live.
class AdminSupportMessageRow : public RowWith<SenderRoleColumn> {
 public:
  using RowWith::RowWith;
};

// The reply of the legacy account check: the account's profile and sign-in records, whether the
// check went through, and its message. The records' values read "" when absent, null or when the
// record is no object.
class AccountCheckReplyRow : public RowView {
 public:
  using RowView::RowView;
  // Only the boolean true counts.
  bool succeeded() const { return flag("success"); }
  QString message() const { return text("message"); }
  QString profileFullName() const { return inside("profile", "full_name"); }
  QString profileRole() const { return inside("profile", "role"); }
  QString profileStatus() const { return inside("profile", "status"); }
  // Whether the sign-in record was found; none unless it says so as a boolean.
  std::optional<bool> authFound() const {
    const tx::Json& found = tx::field(value("auth"), "found");
    if (!found.is_boolean()) return std::nullopt;
    return found.get<bool>();
  }
  QString authEmail() const { return inside("auth", "email"); }
  QString authError() const { return inside("auth", "error"); }

 private:
  QString inside(std::string_view record, std::string_view key) const { return tx::textOf(value(record), key); }
};
