#pragma once

#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QString>
#include <optional>

// A request to teach on the platform as the administrator reviews it, by name; values as text
// ("" when absent or null), so the page prints a missing one its own way.
class TeacherApplicationRow : public RowWith<IdColumn, StatusColumn, FullNameColumn, HeldTexts> {
 public:
  using RowWith::RowWith;
  // The status when the row holds one.
  std::optional<QString> statusCode() const { return textIfHeld("status"); }
  QString adminNotes() const { return text("admin_notes"); }
  QString email() const { return text("email"); }
  QString phone() const { return text("phone"); }
  QString city() const { return text("city"); }
  QString specialization() const { return text("specialization"); }
  QString stage() const { return text("stage"); }
  QString experience() const { return text("experience"); }
  QString notes() const { return text("notes"); }
  QString createdAt() const { return text("created_at"); }
};
