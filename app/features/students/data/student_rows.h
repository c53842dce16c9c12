#pragma once

#include "app/core/data/row_view.h"

// Rows only the student's pages read, one named accessor a column over the row as held. The rows
// of courses, their content and their people are in app/core/data/course_rows.h.

// The signed-in student as getCurrentStudent gives it: the profile's texts and the account's
// e-mail with the student's number, grade and school.
class CurrentStudentRow : public RowView {
 public:
  using RowView::RowView;
  QString fullName() const { return text("full_name"); }
  QString email() const { return text("email"); }
  QString studentNumber() const { return text("student_number"); }
  QString grade() const { return text("grade"); }
  QString schoolName() const { return text("school_name"); }
};

// A withdrawal request of the student's: the enrollment it is for and its status.
class WithdrawalRequestRow : public RowView {
 public:
  using RowView::RowView;
  QString enrollmentId() const { return text("enrollment_id"); }
  bool hasEnrollmentId() const { return holds("enrollment_id"); }
  const tx::Json& statusValue() const { return value("status"); }
  bool hasStatus() const { return holds("status"); }
};

// The student's progress in a lesson: when it was completed and how far the student got.
class LessonProgressRow : public RowView {
 public:
  using RowView::RowView;
  bool hasCompletedAt() const { return holds("completed_at"); }
  QString progressPercent() const { return text("progress_percent"); }
};

// A protected video's row as the lesson checks it before playing: its processing status.
class VideoStatusRow : public RowView {
 public:
  using RowView::RowView;
  QString status() const { return text("status"); }
  const tx::Json& statusValue() const { return value("status"); }
};

// What a server function answers with its failure: the error it names, if any.
class FunctionFailureRow : public RowView {
 public:
  using RowView::RowView;
  QString error() const { return text("error"); }
  bool hasError() const { return holds("error"); }
};

// A note or sticker on the user's board.
class UserNoteRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString kind() const { return text("kind"); }
  QString title() const { return text("title"); }
  QString content() const { return text("content"); }
  const tx::Json& colorValue() const { return value("color"); }
  const tx::Json& xValue() const { return value("pos_x"); }
  const tx::Json& yValue() const { return value("pos_y"); }
  // The card's place on the board; `fallback` when it has none or it does not read as a number.
  double xOr(double fallback) const { return holds("pos_x") ? tx::doubleOr(xValue(), fallback) : fallback; }
  double yOr(double fallback) const { return holds("pos_y") ? tx::doubleOr(yValue(), fallback) : fallback; }
};
