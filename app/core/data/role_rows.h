#pragma once

#include "app/core/data/row_columns.h"

// A profile as the role lookup reads it: its role and its status.
class RoleProfileRow : public RowWith<StatusColumn> {
 public:
  using RowWith::RowWith;
  QString role() const { return text("role"); }
};

// An administrator assistant's row: only whether it is active.
class AssistantStandingRow : public RowWith<ActiveColumn> {
 public:
  using RowWith::RowWith;
};
