#pragma once

#include "app/core/data/row_view.h"

#include <QString>

// How the attendance pages read the rows of sessions, marks, students, presence and the
// attendance procedures' replies: one named accessor per column, over the row as it is held.

// A course as the attendance page lists it (the teacher's courses).
class AttendanceCourseRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString title() const { return text("title"); }
  QString name() const { return text("name"); }
};

// An attendance session of a course.
class AttendanceSessionRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString title() const { return text("title"); }
  QString status() const { return text("status"); }
  // Exactly "open": closed and cancelled sessions take no marks.
  bool isOpen() const { return status() == QLatin1String("open"); }
};

// A student's mark in a session.
class AttendanceMarkRow : public RowView {
 public:
  using RowView::RowView;
  QString studentId() const { return text("student_id"); }
  QString status() const { return text("status"); }
};

// A student of the session's course; its profile is nested as "profile" when the read joins it.
class AttendanceStudentRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString fullName() const { return text("full_name"); }
  QString studentNumber() const { return text("student_number"); }
  const tx::Json& profile() const { return value("profile"); }
};

// The reply of making a session's code or of asking the students to confirm.
class AttendanceRequestReply : public RowView {
 public:
  using RowView::RowView;
  QString token() const { return text("token"); }
  const tx::Json& expiresAt() const { return value("expires_at"); }
  const tx::Json& recipients() const { return value("recipients"); }
  // The student's attendance had been recorded before the confirmation.
  bool alreadyRegistered() const { return flag("already_registered"); }
};

// A student of the teacher's courses with whether they are online now.
class StudentPresenceRow : public RowView {
 public:
  using RowView::RowView;
  QString studentId() const { return text("student_id"); }
  QString fullName() const { return text("full_name"); }
  const tx::Json& onlineValue() const { return value("is_online"); }
};
