#pragma once

#include "app/core/data/row_view.h"

// Rows only the teacher's pages read, one named accessor a column over the row as held. The rows
// of courses, their content and their people are in app/core/data/course_rows.h.

// A student found by the add dialog's search: the student, its profile's name and phone, and its
// enrollment in the chosen course, if any.
class StudentSearchRow : public RowView {
 public:
  using RowView::RowView;
  QString studentId() const { return text("student_id"); }
  QString fullName() const { return text("full_name"); }
  QString studentNumber() const { return text("student_number"); }
  QString grade() const { return text("grade"); }
  QString phone() const { return text("phone"); }
  QString enrollmentStatus() const { return text("enrollment_status"); }
};

// A course of the homework overview, as the overview groups what it read: the course's id, title,
// subject's name and grade, and its assignments' entries.
class HomeworkGroupRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString title() const { return text("title"); }
  QString subjectName() const { return text("subjectName"); }
  QString grade() const { return text("grade"); }
  const tx::Json& entriesValue() const { return value("assignments"); }
};

// An entry of a homework overview group: the assignment as read, and its lesson's id and title.
class HomeworkEntryRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& assignmentValue() const { return value("assignment"); }
  QString lessonId() const { return text("lessonId"); }
  QString lessonTitle() const { return text("lessonTitle"); }
};
