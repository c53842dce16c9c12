#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <optional>

#include <QString>

// How the private messaging pages read a conversation of the list and a student to write to: one
// named accessor per column, over the row as it is held (the messages themselves: MessageRow).

// A private conversation as the course's list shows it; a student's list also names the course's
// teachers they have not written to yet (no id then).
class ConversationEntryRow : public RowWith<IdColumn, CourseIdColumn, TeacherIdColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  QString studentName() const { return text("student_name"); }
  QString studentNameOr(const QString& whenMissing) const { return textOr("student_name", whenMissing); }
  QString courseTitleOr(const QString& whenMissing) const { return textOr("course_title", whenMissing); }
  QString lastMessageText() const { return text("last_message_text"); }
  // The newest message's moment (held as local ISO text); none when there is none or it is unreadable.
  std::optional<QDateTime> lastMessageAt() const { return ValueText::instantOf(value("last_message_local_time")); }
};

// A student of the course the teacher may start a conversation with.
class MessagingStudentRow : public RowWith<IdColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
};
