#pragma once

#include "app/core/data/row_columns.h"

// Rows only the teacher's pages read, one named accessor a column over the row as held. The rows
// of courses, their content and their people are in app/core/data/course_rows.h.

// A student found by the add dialog's search: the student, its profile's name and phone, and its
// enrollment in the chosen course, if any.
class StudentSearchRow
    : public RowWith<StudentIdColumn, FullNameColumn, GradeColumn, StudentNumberColumn, PhoneColumn> {
 public:
  using RowWith::RowWith;
  QString enrollmentStatus() const { return text("enrollment_status"); }
};

// A course of the homework overview, as the overview groups what it read: the course's id, title,
// subject's name and grade, and its assignments' entries.
class HomeworkGroupRow : public RowWith<IdColumn, TitleColumn, GradeColumn> {
 public:
  using RowWith::RowWith;
  QString subjectName() const { return text("subjectName"); }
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

// A monthly fee as the teacher's home sums it: the amount, what was paid and what remains, and
// whichever of the student's ids the read gives (its own, its enrollment's, the enrollment's
// student's or that student's profile's).
class HomeFeeRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& idValue() const { return value("id"); }
  const tx::Json& studentIdValue() const { return value("student_id"); }
  const tx::Json& enrollmentIdValue() const { return value("enrollment_id"); }
  const tx::Json& amountValue() const { return value("amount"); }
  const tx::Json& paidValue() const { return value("paid"); }
  const tx::Json& remainingValue() const { return value("remaining"); }
  bool hasRemaining() const { return holds("remaining"); }
  // The embedded enrollment: its student_id, and its student with that student's profile.
  const tx::Json& enrollmentValue() const { return value("enrollment"); }
  const tx::Json& enrollmentStudentIdValue() const { return tx::field(enrollmentValue(), "student_id"); }
  const tx::Json& enrollmentStudentValue() const { return tx::field(enrollmentValue(), "student"); }
  const tx::Json& enrollmentStudentIdOfStudent() const { return tx::field(enrollmentStudentValue(), "id"); }
  const tx::Json& enrollmentStudentProfileValue() const { return tx::field(enrollmentStudentValue(), "profile"); }
  const tx::Json& enrollmentStudentProfileIdValue() const { return tx::field(enrollmentStudentProfileValue(), "id"); }
};

// The signed-in account as the auth service gives it: its e-mail and the metadata it signed up with.
class AuthUserRow : public RowWith<EmailColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& metadataValue() const { return value("user_metadata"); }
  // The names the metadata may hold, in the order they are preferred.
  static constexpr const char* kMetadataNames[] = {"full_name", "name", "display_name"};
};

// The teacher's storage summary: the quota and what is used, in bytes.
class StorageSummaryRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& quotaBytesValue() const { return value("quota_bytes"); }
  const tx::Json& usedBytesValue() const { return value("used_bytes"); }
};

// A course's chat setting: whether the chat is on.
class CourseChatSettingRow : public RowWith<CourseIdColumn> {
 public:
  using RowWith::RowWith;
  bool isEnabled() const { return flag("is_enabled"); }
};

// A support message as the live feed brings it: who sent it.
class SupportMessageRow : public RowWith<SenderRoleColumn> {
 public:
  using RowWith::RowWith;
};
