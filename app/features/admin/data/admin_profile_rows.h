#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QMap>
#include <QString>
#include <optional>

// What the teachers' list counts for a teacher from her courses and their enrollments; zero for a
// profile nobody counted.
struct TeacherCounts {
  qint64 courses = 0;
  // Distinct students of her courses whose enrollment is not cancelled.
  qint64 students = 0;
  bool operator==(const TeacherCounts&) const = default;
};

// A teacher's contact fields as her profile row gives them ("" for one it lacks).
struct TeacherContact {
  QString phone{};
  QString avatarUrl{};
  QString address{};
  QString city{};
  QString governorate{};
  QString specialization{};
  bool operator==(const TeacherContact&) const = default;
};

// What the teachers' list reads for a teacher beside her row: the counts, her storage figures (the
// usage read's, else the default quota and nothing used) and her profile's contact fields. A
// figure or contact not read leaves the row's own value.
struct TeacherJoined {
  TeacherCounts counts{};
  std::optional<QString> quotaBytes{};
  std::optional<QString> usedBytes{};
  std::optional<TeacherContact> contact{};
  bool operator==(const TeacherJoined&) const = default;
};

// An account's profile as the administrator's users and teachers pages read it, by name.
class AdminProfileRow
    : public ComputedBeside<RowWith<IdColumn, FullNameColumn, StatusColumn, EmailColumn, HeldTexts>, TeacherJoined> {
 public:
  using ComputedBeside::ComputedBeside;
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
  QString phone() const { return computed().contact ? computed().contact->phone : text("phone"); }
  QString avatarUrl() const { return computed().contact ? computed().contact->avatarUrl : text("avatar_url"); }
  QString address() const { return computed().contact ? computed().contact->address : text("address"); }
  QString city() const { return computed().contact ? computed().contact->city : text("city"); }
  QString governorate() const { return computed().contact ? computed().contact->governorate : text("governorate"); }
  QString specialization() const { return computed().contact ? computed().contact->specialization : text("specialization"); }
  // How many courses a teacher has and how many students they hold.
  qint64 courseCount() const { return computed().counts.courses; }
  qint64 studentCount() const { return computed().counts.students; }
  QString storageQuotaBytes() const { return computed().quotaBytes.value_or(text("storage_quota_bytes")); }
  QString storageUsedBytes() const { return computed().usedBytes.value_or(text("storage_used_bytes")); }
  // The quota as a whole number of bytes; none when it reads as no whole number.
  std::optional<qint64> storageQuota() const { return tx::parseInteger(storageQuotaBytes()); }
};

// A teacher's course as the teachers page lists it.
class AdminTeacherCourseRow : public ComputedBeside<RowWith<IdColumn, TitleColumn>, qint64> {
 public:
  using ComputedBeside::ComputedBeside;
  // How many distinct students it has whose enrollment is not cancelled.
  qint64 studentCount() const { return computed(); }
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
