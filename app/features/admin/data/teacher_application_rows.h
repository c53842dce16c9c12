#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// A request to teach on the platform as the administrator reviews it, by name; values as held
// where the page prints an absent one its own way.
class TeacherApplicationRow : public RowWith<IdColumn, StatusColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& fullNameValue() const { return value("full_name"); }
  QString adminNotes() const { return text("admin_notes"); }
  const tx::Json& email() const { return value("email"); }
  const tx::Json& phone() const { return value("phone"); }
  const tx::Json& city() const { return value("city"); }
  const tx::Json& specialization() const { return value("specialization"); }
  const tx::Json& stage() const { return value("stage"); }
  const tx::Json& experience() const { return value("experience"); }
  const tx::Json& notes() const { return value("notes"); }
  const tx::Json& adminNotesValue() const { return value("admin_notes"); }
  const tx::Json& createdAt() const { return value("created_at"); }
};
