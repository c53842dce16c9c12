#pragma once

#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDate>
#include <QString>
#include <optional>

// How the sections page, its dialogs, the calendar and the timetable read the rows of one
// sections load: one named accessor per column, over the row as it is held.

// Whether two rows hold the same values: what a card shows from either is the same.
inline bool sameRow(const RowView& a, const RowView& b) { return a.json() == b.json(); }

// A course of the teacher as the sections load reads it.
class SectionCourseRow : public RowWith<IdColumn, GradeColumn> {
 public:
  using RowWith::RowWith;
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
};

// A course section.
class SectionRow : public RowWith<IdColumn, CourseIdColumn, NotesColumn, NameColumn, ActiveColumn> {
 public:
  using RowWith::RowWith;
  bool hasCourseId() const { return holds("course_id"); }
  QString nameOr(const QString& whenMissing) const { return textOr("name", whenMissing); }
  QString sectionTypeOr(const QString& whenMissing) const { return textOr("section_type", whenMissing); }
  QString capacity() const { return text("capacity"); }
  bool hasCapacity() const { return holds("capacity"); }
  // The flag when it is a boolean, `whenNoFlag` otherwise.
  bool activeOr(bool whenNoFlag) const {
    const tx::Json& held = value("is_active");
    return held.is_boolean() ? held.get<bool>() : whenNoFlag;
  }
};

// A student's assignment to a section.
class SectionAssignmentRow : public RowWith<IdColumn, SectionIdColumn> {
 public:
  using RowWith::RowWith;
  QString enrollmentId() const { return text("enrollment_id"); }
};

// An active enrollment of one of the teacher's courses.
class SectionEnrollmentRow : public RowWith<IdColumn, StudentIdColumn, CourseIdColumn> {
 public:
  using RowWith::RowWith;
};

// A student's name (profiles) and student row, as the labels read them.
class SectionStudentRow : public RowWith<FullNameColumn, GradeColumn, StudentNumberColumn> {
 public:
  using RowWith::RowWith;
};

// A weekly slot of a section.
class SlotRow : public RowWith<IdColumn, NotesColumn, SectionIdColumn, ActiveColumn> {
 public:
  using RowWith::RowWith;
  // 0 (Sunday) to 6 as stored; none when it is no whole number.
  std::optional<qint64> weekday() const { return tx::intOf(value("weekday")); }
  // "HH:MM" or "HH:MM:SS" as stored; none when the row has none.
  std::optional<QString> startsAt() const { return timeOf("starts_at"); }
  std::optional<QString> endsAt() const { return timeOf("ends_at"); }
  QString startsAtText() const { return text("starts_at"); }
  bool hasEffectiveFrom() const { return holds("effective_from"); }
  bool hasEffectiveUntil() const { return holds("effective_until"); }
  QString effectiveFromText() const { return text("effective_from"); }
  QString effectiveUntilText() const { return text("effective_until"); }
  // The first and last days the slot holds: a date as written, else the local day of a moment;
  // none when the row has none or it does not read.
  std::optional<QDate> effectiveFrom() const { return dayOf("effective_from"); }
  std::optional<QDate> effectiveUntil() const { return dayOf("effective_until"); }
  QString location() const { return text("location"); }
  // The flag when it is a boolean, `whenNoFlag` otherwise.
  bool activeOr(bool whenNoFlag) const {
    const tx::Json& held = value("is_active");
    return held.is_boolean() ? held.get<bool>() : whenNoFlag;
  }

 private:
  std::optional<QString> timeOf(std::string_view key) const {
    return holds(key) ? std::optional<QString>(text(key)) : std::nullopt;
  }
  std::optional<QDate> dayOf(std::string_view key) const {
    const QDate date = QDate::fromString(text(key).trimmed().left(10), Qt::ISODate);
    if (date.isValid()) return date;
    if (const auto instant = ValueText::instantOf(value(key))) return instant->toLocalTime().date();
    return std::nullopt;
  }
};
