#pragma once

#include "app/core/data/row_columns.h"

// What the administrator home reads of a support message that arrives live.
class AdminSupportMessageRow : public RowWith<SenderRoleColumn> {
 public:
  using RowWith::RowWith;
};

// The reply of the legacy account check: the account's profile and sign-in records, whether the
// check went through, and its message.
class AccountCheckReplyRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& profileValue() const { return value("profile"); }
  const tx::Json& authValue() const { return value("auth"); }
  // Only the boolean true counts.
  bool succeeded() const { return flag("success"); }
  QString message() const { return text("message"); }
};

// The sign-in record the legacy account check found, with its values as held.
class AccountCheckAuthRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& foundValue() const { return value("found"); }
  const tx::Json& emailValue() const { return value("email"); }
  const tx::Json& errorValue() const { return value("error"); }
};
