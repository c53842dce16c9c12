#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <QString>
#include <optional>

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

// A student of the session's course: the students row its enrollment brings along, with the
// student's profile inside it.
class AttendanceStudentRow : public RowWith<IdColumn, StudentNumberColumn> {
 public:
  using RowWith::RowWith;
  // The name to show: the profile's, else "طالب دون اسم".
  QString displayName() const {
    const QString name = ProfileRow(value("profile")).fullName().trimmed();
    return name.isEmpty() ? QStringLiteral("طالب دون اسم") : name;
  }
};

// The reply of making a session's code or of asking the students to confirm.
class AttendanceRequestReply : public RowView {
 public:
  using RowView::RowView;
  QString token() const { return text("token"); }
  // None when the reply's moment does not read as a date-time.
  std::optional<QDateTime> expiresAt() const { return ValueText::instantOf(value("expires_at")); }
  // How many students were asked; 0 when the reply gives no whole number.
  qint64 recipients() const { return ValueText::wholeNumberOf(value("recipients")).value_or(0); }
  // The student's attendance had been recorded before the confirmation.
  bool alreadyRegistered() const { return flag("already_registered"); }
};

// A student of the teacher's courses with whether they are online now.
class StudentPresenceRow : public RowWith<StudentIdColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
  // Online only when is_online is exactly true.
  bool isOnline() const { return flag("is_online"); }
};

// A request to confirm attendance as its student's prompt shows it (a notification row read).
struct AttendancePrompt {
  QString id;
  QString userId;
  QString type;
  // None when the notification has no body.
  std::optional<QString> body;
  // Empty when the notification names no request: there is nothing to confirm.
  QString requestId;
  // Microseconds since the epoch; none when the request gives no readable expiry.
  std::optional<qint64> expiresAtMicros;
};
