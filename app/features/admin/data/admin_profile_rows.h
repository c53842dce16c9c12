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
class AdminProfileRow : public RowWith<IdColumn, FullNameColumn, StatusColumn, EmailColumn, HeldTexts> {
 public:
  using Computed = TeacherJoined;
  explicit AdminProfileRow(const tx::Json& row, TeacherJoined joined = {}) : RowWith(row), joined_(std::move(joined)) {}
  explicit AdminProfileRow(tx::Json&&, TeacherJoined = {}) = delete;
  const TeacherJoined& computed() const { return joined_; }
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
  QString phone() const { return joined_.contact ? joined_.contact->phone : text("phone"); }
  QString avatarUrl() const { return joined_.contact ? joined_.contact->avatarUrl : text("avatar_url"); }
  QString address() const { return joined_.contact ? joined_.contact->address : text("address"); }
  QString city() const { return joined_.contact ? joined_.contact->city : text("city"); }
  QString governorate() const { return joined_.contact ? joined_.contact->governorate : text("governorate"); }
  QString specialization() const { return joined_.contact ? joined_.contact->specialization : text("specialization"); }
  // How many courses a teacher has and how many students they hold.
  qint64 courseCount() const { return joined_.counts.courses; }
  qint64 studentCount() const { return joined_.counts.students; }
  QString storageQuotaBytes() const { return joined_.quotaBytes.value_or(text("storage_quota_bytes")); }
  QString storageUsedBytes() const { return joined_.usedBytes.value_or(text("storage_used_bytes")); }
  // The quota as a whole number of bytes; none when it reads as no whole number.
  std::optional<qint64> storageQuota() const { return tx::parseInteger(storageQuotaBytes()); }

 private:
  TeacherJoined joined_;
};

// A teacher's course as the teachers page lists it.
class AdminTeacherCourseRow : public RowWith<IdColumn, TitleColumn> {
 public:
  // How many distinct students it has whose enrollment is not cancelled.
  using Computed = qint64;
  explicit AdminTeacherCourseRow(const tx::Json& row, qint64 students = 0) : RowWith(row), students_(students) {}
  explicit AdminTeacherCourseRow(tx::Json&&, qint64 = 0) = delete;
  qint64 computed() const { return students_; }
  qint64 studentCount() const { return students_; }

 private:
  qint64 students_ = 0;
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
