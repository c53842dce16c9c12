#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"
#include "app/features/students/data/assignment_time.h"

#include <QDateTime>
#include <cmath>
#include <optional>

// Rows only the student's pages read, one named accessor a column over the row as held. The rows
// of courses, their content and their people are in app/core/data/course_rows.h.

// The signed-in student as getCurrentStudent gives it: the profile's texts and the account's
// e-mail with the student's number, grade and school.
class CurrentStudentRow
    : public RowWith<FullNameColumn, GradeColumn, EmailColumn, StudentNumberColumn, SchoolNameColumn> {
 public:
  using RowWith::RowWith;
};

// A withdrawal request of the student's: the enrollment it is for and its status.
class WithdrawalRequestRow : public RowWith<StatusColumn> {
 public:
  using RowWith::RowWith;
  QString enrollmentId() const { return text("enrollment_id"); }
  bool hasEnrollmentId() const { return holds("enrollment_id"); }
  bool hasStatus() const { return holds("status"); }
};

// The student's progress in a lesson: when it was completed and how far the student got.
class LessonProgressRow : public RowView {
 public:
  using RowView::RowView;
  bool hasCompletedAt() const { return holds("completed_at"); }
  QString progressPercent() const { return text("progress_percent"); }
  // How far the student got, in percent; 0 when it does not read as a number.
  double progressShare() const {
    const double share = tx::parseDecimal(progressPercent()).value_or(0.0);
    return std::isnan(share) ? 0.0 : share;
  }
};

// A protected video's row as the lesson checks it before playing: its processing status.
class VideoStatusRow : public RowWith<StatusColumn> {
 public:
  using RowWith::RowWith;
  // The status as the diagnostics print it ("null" when there is none).
  QString statusAsPrinted() const { return tx::nestedTextOf(statusValue()); }
};

// What a server function answers with its failure: the error it names, if any.
class FunctionFailureRow : public RowView {
 public:
  using RowView::RowView;
  QString error() const { return text("error"); }
  bool hasError() const { return holds("error"); }
};

// A note or sticker on the user's board.
class UserNoteRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
  QString kind() const { return text("kind"); }
  QString content() const { return text("content"); }
  const tx::Json& colorValue() const { return value("color"); }
  const tx::Json& xValue() const { return value("pos_x"); }
  const tx::Json& yValue() const { return value("pos_y"); }
  // The card's place on the board; `fallback` when it has none or it does not read as a number.
  double xOr(double fallback) const { return holds("pos_x") ? tx::doubleOr(xValue(), fallback) : fallback; }
  double yOr(double fallback) const { return holds("pos_y") ? tx::doubleOr(yValue(), fallback) : fallback; }
};

// A monthly fee of the student's, as the financial summary lists it. Amounts read as numbers,
// 0 when absent or unreadable.
class StudentFeeRow : public RowWith<IdColumn, StatusColumn, NotesColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  double amount() const { return tx::doubleOr(value("amount"), 0.0); }
  double paid() const { return tx::doubleOr(value("paid"), 0.0); }
  double remaining() const { return tx::doubleOr(value("remaining"), 0.0); }
  bool hasRemaining() const { return holds("remaining"); }
  const tx::Json& monthValue() const { return value("fee_month"); }
  const tx::Json& dueDateValue() const { return value("due_date"); }
  bool hasDueDate() const { return holds("due_date"); }
  // The course's title wherever the read put it: on the fee itself (`courseTitle()`), on its embedded
  // course, or on its enrollment's course, in that order.
  QString embeddedCourseTitle() const { return tx::textOf(value("course"), "title"); }
  QString enrollmentCourseTitle() const { return tx::textOf(tx::field(value("enrollment"), "course"), "title"); }
};

// A payment towards one of the student's fees.
class StudentPaymentRow : public RowWith<NotesColumn> {
 public:
  using RowWith::RowWith;
  double amount() const { return tx::doubleOr(value("amount"), 0.0); }
  const tx::Json& dateValue() const { return value("payment_date"); }
  QString method() const { return text("payment_method"); }
  QString referenceNumber() const { return text("reference_number"); }
};

// The student's financial summary: the totals, the number of fees and the fees themselves.
class FinancialSummaryRow : public RowView {
 public:
  using RowView::RowView;
  double totalFees() const { return tx::doubleOr(value("total_fees"), 0.0); }
  double totalPaid() const { return tx::doubleOr(value("total_paid"), 0.0); }
  double totalRemaining() const { return tx::doubleOr(value("total_remaining"), 0.0); }
  const tx::Json& feesCountValue() const { return value("fees_count"); }
  const tx::Json& feesValue() const { return value("fees"); }
};

// A section of one of the student's courses, as the weekly schedule reads it.
class ScheduleSectionRow : public RowWith<IdColumn, CourseIdColumn, NameColumn> {
 public:
  using RowWith::RowWith;
};

// A weekly appointment of a section, as the schedule reads it; the schedule adds its section's
// name before showing it.
class ScheduleAppointmentRow : public RowWith<NotesColumn, SectionIdColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& weekdayValue() const { return value("weekday"); }
  QString startsAt() const { return text("starts_at"); }
  QString endsAt() const { return text("ends_at"); }
  QString location() const { return text("location"); }
  QString effectiveFrom() const { return text("effective_from"); }
  const tx::Json& effectiveFromValue() const { return value("effective_from"); }
  QString effectiveUntil() const { return text("effective_until"); }
  const tx::Json& effectiveUntilValue() const { return value("effective_until"); }
  QString sectionName() const { return text("_section_name"); }
  static constexpr const char* kSectionNameKey = "_section_name";
};

// A course of the weekly schedule with the appointments the schedule keeps for it.
class ScheduleCourseRow : public RowView {
 public:
  using RowView::RowView;
  const tx::Json& appointmentsValue() const { return value("_appointments"); }
  static constexpr const char* kAppointmentsKey = "_appointments";
};

// An assignment as the student's pages read it: its times as instants, none when absent or not a
// readable time.
class StudentAssignmentRow : public AssignmentRow {
 public:
  using AssignmentRow::AssignmentRow;
  std::optional<QDateTime> dueTime() const { return readAssignmentTime(dueAtValue()); }
  std::optional<QDateTime> createdTime() const { return readAssignmentTime(createdAtValue()); }
  // The due time as a lesson lists it, read by the shared rule for backend times.
  std::optional<QDateTime> dueInstant() const { return ValueText::instantOf(dueAtValue()); }
};

// The student's own submission of an assignment, with its sending time read the same way.
class StudentSubmissionRow : public SubmissionRow {
 public:
  using SubmissionRow::SubmissionRow;
  std::optional<QDateTime> submittedTime() const { return readAssignmentTime(submittedAtValue()); }
};
