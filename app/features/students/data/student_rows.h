#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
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
  // The stored colour as a number (a whole number, or a text that reads as one); none otherwise.
  std::optional<qint64> color() const {
    const tx::Json& held = value("color");
    if (held.is_number_integer()) return held.get<qint64>();
    if (held.is_string()) return tx::parseInteger(tx::textOf(held));
    return std::nullopt;
  }
  // The card's place on the board; `fallback` when it has none or it does not read as a number.
  double xOr(double fallback) const { return holds("pos_x") ? tx::doubleOr(value("pos_x"), fallback) : fallback; }
  double yOr(double fallback) const { return holds("pos_y") ? tx::doubleOr(value("pos_y"), fallback) : fallback; }
};

// The card as it is after a drag on the board: the same row at another place.
inline Held<UserNoteRow> notePlacedAt(const UserNoteRow& note, double x, double y) {
  tx::Json row = note.json();
  row["pos_x"] = x;
  row["pos_y"] = y;
  return Held<UserNoteRow>(std::move(row));
}

// The cards read, each at the place `shown` gives for it, when it gives one: the place the card
// has on screen, which a reload must not take back while it is not known to be stored. The place
// is taken as that card holds it.
template <class Shown>
HeldRows<UserNoteRow> notesKeepingPlaces(const HeldRows<UserNoteRow>& read, Shown shown) {
  tx::JsonList rows = read.replyRows();
  for (tx::Json& row : rows) {
    if (const std::optional<Held<UserNoteRow>> current = shown(UserNoteRow(row))) {
      row["pos_x"] = tx::field(current->json(), "pos_x");
      row["pos_y"] = tx::field(current->json(), "pos_y");
    }
  }
  return HeldRows<UserNoteRow>(std::move(rows));
}

// What the student's fee list reads beside a fee: its enrollment's course title (trimmed; "" where
// the enrollment or its course is unknown) and what remains of it (its amount minus what was paid).
struct StudentFeeJoined {
  QString courseTitle{};
  std::optional<double> remaining{};
  bool operator==(const StudentFeeJoined&) const = default;
};

// A monthly fee of the student's, as the financial summary lists it. Amounts read as numbers,
// 0 when absent or unreadable.
class StudentFeeRow : public RowWith<IdColumn, StatusColumn, NotesColumn> {
 public:
  using Computed = StudentFeeJoined;
  explicit StudentFeeRow(const tx::Json& row, StudentFeeJoined joined = {})
      : RowWith(row), joined_(std::move(joined)) {}
  explicit StudentFeeRow(tx::Json&&, StudentFeeJoined = {}) = delete;
  const StudentFeeJoined& computed() const { return joined_; }
  double amount() const { return tx::doubleOr(value("amount"), 0.0); }
  double paid() const { return tx::doubleOr(value("paid"), 0.0); }
  const tx::Json& amountValue() const { return value("amount"); }
  const tx::Json& paidValue() const { return value("paid"); }
  double remaining() const { return joined_.remaining.value_or(0.0); }
  bool hasRemaining() const { return joined_.remaining.has_value(); }
  QString month() const { return text("fee_month"); }
  QString dueDate() const { return text("due_date"); }
  bool hasDueDate() const { return holds("due_date"); }
  QString courseTitle() const { return joined_.courseTitle; }

 private:
  StudentFeeJoined joined_;
};

// A payment towards one of the student's fees.
class StudentPaymentRow : public RowWith<NotesColumn> {
 public:
  using RowWith::RowWith;
  double amount() const { return tx::doubleOr(value("amount"), 0.0); }
  QString date() const { return text("payment_date"); }
  QString method() const { return text("payment_method"); }
  QString referenceNumber() const { return text("reference_number"); }
};

// The student's financial summary as the repository works it out from her fees: the totals, the
// number of fees and the fees themselves, each as its own row.
class FinancialSummary {
 public:
  FinancialSummary() = default;
  FinancialSummary(double totalFees, double totalPaid, double totalRemaining, qint64 feesCount,
                   HeldRows<StudentFeeRow> fees)
      : totalFees_(totalFees), totalPaid_(totalPaid), totalRemaining_(totalRemaining), feesCount_(feesCount),
        fees_(std::move(fees)) {}
  double totalFees() const { return totalFees_; }
  double totalPaid() const { return totalPaid_; }
  double totalRemaining() const { return totalRemaining_; }
  qint64 feesCount() const { return feesCount_; }
  const HeldRows<StudentFeeRow>& fees() const { return fees_; }

 private:
  double totalFees_ = 0.0;
  double totalPaid_ = 0.0;
  double totalRemaining_ = 0.0;
  qint64 feesCount_ = 0;
  HeldRows<StudentFeeRow> fees_;
};

// A section of one of the student's courses, as the weekly schedule reads it.
class ScheduleSectionRow : public RowWith<IdColumn, CourseIdColumn, NameColumn> {
 public:
  using RowWith::RowWith;
};

// A weekly appointment of a section, as the schedule reads it.
class ScheduleAppointmentRow : public RowWith<IdColumn, NotesColumn, SectionIdColumn> {
 public:
  using RowWith::RowWith;
  // The weekday, Sunday = 0; a missing one counts as Sunday; none when it is no whole number.
  std::optional<qint64> weekday() const {
    const tx::Json& day = value("weekday");
    if (day.is_null()) return 0;
    return tx::intOf(day);
  }
  QString startsAt() const { return text("starts_at"); }
  QString endsAt() const { return text("ends_at"); }
  QString location() const { return text("location"); }
  QString effectiveFrom() const { return text("effective_from"); }
  // The first and last days the appointment is in force; none when the row names no readable day.
  std::optional<QDate> effectiveFromDay() const { return ValueText::dateOf(value("effective_from")); }
  QString effectiveUntil() const { return text("effective_until"); }
  std::optional<QDate> effectiveUntilDay() const { return ValueText::dateOf(value("effective_until")); }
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
