#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <optional>

// How the sections page, its dialogs, the calendar and the timetable read the rows of one
// sections load: one named accessor per column, over the row as it is held.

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
  // The id as stored, for a row that names the section.
  const tx::Json& idValue() const { return value("id"); }
  bool hasCourseId() const { return holds("course_id"); }
  QString nameOr(const QString& whenMissing) const { return textOr("name", whenMissing); }
  QString sectionTypeOr(const QString& whenMissing) const { return textOr("section_type", whenMissing); }
  QString capacity() const { return text("capacity"); }
  bool hasCapacity() const { return holds("capacity"); }
  const tx::Json& activeValue() const { return value("is_active"); }
};

// A section as its card holds it: the section's row with what the load holds for it added, so
// that a card is laid again exactly when something it shows changed.
class SectionCardRow : public SectionRow {
 public:
  using SectionRow::SectionRow;
  static tx::Json make(const tx::Json& section, const QString& courseLabel, tx::Json assignments, tx::Json weekSlots) {
    tx::Json row = section;
    row["_course_label"] = tx::toStd(courseLabel);
    row["_assignments"] = std::move(assignments);
    row["_slots"] = std::move(weekSlots);
    return row;
  }
  QString courseLabel() const { return text("_course_label"); }
  // The section's current assignments, each with its student's label (SectionAssignmentRow::label).
  const tx::Json& assignments() const { return value("_assignments"); }
  const tx::Json& weekSlots() const { return value("_slots"); }
  // The section's own row, without what the card added.
  tx::Json section() const {
    tx::Json plain = json();
    for (const char* key : {"_course_label", "_assignments", "_slots"}) plain.erase(key);
    return plain;
  }
};

// A student's assignment to a section.
class SectionAssignmentRow : public RowWith<IdColumn, SectionIdColumn> {
 public:
  using RowWith::RowWith;
  QString enrollmentId() const { return text("enrollment_id"); }
  // The student's label a card adds to the assignment it shows.
  QString label() const { return text("_label"); }
  static tx::Json withLabel(const tx::Json& assignment, const QString& label) {
    tx::Json line = assignment;
    line["_label"] = tx::toStd(label);
    return line;
  }
  // The assignment's own row, without the label.
  tx::Json plain() const {
    tx::Json row = json();
    row.erase("_label");
    return row;
  }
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
  // 0 (Sunday) to 6, as stored.
  const tx::Json& weekday() const { return value("weekday"); }
  // "HH:MM" or "HH:MM:SS", as stored.
  const tx::Json& startsAt() const { return value("starts_at"); }
  const tx::Json& endsAt() const { return value("ends_at"); }
  QString startsAtText() const { return text("starts_at"); }
  const tx::Json& effectiveFrom() const { return value("effective_from"); }
  const tx::Json& effectiveUntil() const { return value("effective_until"); }
  QString effectiveFromText() const { return text("effective_from"); }
  QString effectiveUntilText() const { return text("effective_until"); }
  QString location() const { return text("location"); }
  const tx::Json& activeValue() const { return value("is_active"); }
};

// A slot as the week's calendar and the timetable show it: the slot's row with its section's
// name, course title and id added.
class CalendarEventRow : public SlotRow {
 public:
  using SlotRow::SlotRow;
  static tx::Json make(const tx::Json& slot, const QString& sectionName, const QString& courseTitle,
                       const QString& sectionId) {
    tx::Json event = slot;
    event["_section_name"] = tx::toStd(sectionName);
    event["_course_title"] = tx::toStd(courseTitle);
    event["_section_id"] = tx::toStd(sectionId);
    return event;
  }
  QString sectionName() const { return text("_section_name"); }
  QString courseTitle() const { return text("_course_title"); }
  QString courseTitleOr(const QString& whenMissing) const { return textOr("_course_title", whenMissing); }
  QString eventSectionId() const { return text("_section_id"); }
};
