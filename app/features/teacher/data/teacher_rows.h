#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <optional>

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

// An assignment as the teacher's pages read it: its due time and its maximum score as values.
class TeacherAssignmentRow : public AssignmentRow {
 public:
  using AssignmentRow::AssignmentRow;
  // None when the row has no due time or it does not read as one.
  std::optional<QDateTime> dueInstant() const { return ValueText::instantOf(dueAtValue()); }
  // The maximum a grade may reach: 0 when the row has none that reads as a finite number.
  double maxScoreNumber() const { return ValueText::finiteDecimalOf(maxScoreValue()).value_or(0.0); }
};

// A submission as the grading page reads it: the score stored, as a number when it reads as one.
class TeacherSubmissionRow : public SubmissionRow {
 public:
  using SubmissionRow::SubmissionRow;
  std::optional<double> storedScore() const { return tx::doubleOf(scoreValue()); }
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
