#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// How the attendance pages read the rows of sessions, marks, students, presence and the
// attendance procedures' replies: one named accessor per column, over the row as it is held.

// A course as the attendance page lists it (the teacher's courses).
class AttendanceCourseRow : public RowWith<IdColumn, TitleColumn, NameColumn> {
 public:
  using RowWith::RowWith;
};

// An attendance session of a course.
class AttendanceSessionRow : public RowWith<IdColumn, TitleColumn, StatusColumn> {
 public:
  using RowWith::RowWith;
  // Exactly "open": closed and cancelled sessions take no marks.
  bool isOpen() const { return status() == QLatin1String("open"); }
};

// A student's mark in a session.
class AttendanceMarkRow : public RowWith<StudentIdColumn, StatusColumn> {
 public:
  using RowWith::RowWith;
};

// A student of the session's course; its profile is nested as "profile" when the read joins it.
class AttendanceStudentRow : public RowWith<IdColumn, FullNameColumn, StudentNumberColumn> {
 public:
  using RowWith::RowWith;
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
class StudentPresenceRow : public RowWith<StudentIdColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
  const tx::Json& onlineValue() const { return value("is_online"); }
};
