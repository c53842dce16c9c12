#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QMap>
#include <QString>
#include <optional>

// An account's profile as the administrator's users and teachers pages read it, by name.
class AdminProfileRow : public RowWith<IdColumn, FullNameColumn, StatusColumn, EmailColumn, PhoneColumn, HeldTexts> {
 public:
  using RowWith::RowWith;
  // Whether the row has an id (present and not null).
  bool hasId() const { return holds("id"); }
  // The full name, or `fallback` when absent or null.
  QString fullNameOr(const QString& fallback) const { return textOr("full_name", fallback); }
  QString role() const { return text("role"); }
  // The role and the status when the row holds them.
  std::optional<QString> roleCode() const { return textIfHeld("role"); }
  std::optional<QString> statusCode() const { return textIfHeld("status"); }
  QString createdAt() const { return text("created_at"); }
  // Whether the row has a role (present and not null).
  bool hasRole() const { return holds("role"); }
  QString avatarUrl() const { return text("avatar_url"); }
  QString address() const { return text("address"); }
  QString city() const { return text("city"); }
  QString governorate() const { return text("governorate"); }
  QString specialization() const { return text("specialization"); }
  // How many courses a teacher has, "0" when not given.
  QString courseCount() const { return textOr("course_count", QStringLiteral("0")); }
  QString studentCount() const { return text("student_count"); }
  QString storageQuotaBytes() const { return text("storage_quota_bytes"); }
  QString storageUsedBytes() const { return text("storage_used_bytes"); }
  // The quota as a whole number of bytes; none when it reads as no whole number.
  std::optional<qint64> storageQuota() const { return tx::parseInteger(storageQuotaBytes()); }
};

// A teacher's course as the teachers page lists it.
class AdminTeacherCourseRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
  // How many students it has, "0" when not given.
  QString studentCount() const { return textOr("student_count", QStringLiteral("0")); }
};

// A teacher's permission flags as the backend keeps them.
class TeacherPermissionsRow : public RowView {
 public:
  using RowView::RowView;
  // Whether the flag holds the boolean true (a text "true" or a number does not count).
  bool isOn(const QString& key) const { return flag(tx::toStd(key)); }
  // Every flag read leniently over its default: a boolean as it is, a number as "not zero", a
  // text "true" or "false" in any case and with blanks around it; anything else keeps the default.
  QMap<QString, bool> flags() const;
};
