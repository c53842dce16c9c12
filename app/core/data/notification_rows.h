#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// How the notification pages, the notification centre and the attendance prompt read a
// notification row: one named accessor per column, over the row as it is held.

// What a notification's data object may name: the request it asks about, the thing it points to.
class NotificationDataRow : public RowWith<CourseIdColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  QString requestId() const { return text("request_id"); }
  QString expiresAt() const { return text("expires_at"); }
  const tx::Json& assignmentIdValue() const { return value("assignment_id"); }
  QString assignmentId() const { return text("assignment_id"); }
  QString lessonId() const { return text("lesson_id"); }
  QString examId() const { return text("exam_id"); }
  QString courseName() const { return text("course_name"); }
};

class NotificationRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
  QString userId() const { return text("user_id"); }
  const tx::Json& typeValue() const { return value("type"); }
  QString type() const { return text("type"); }
  const tx::Json& titleValue() const { return value("title"); }
  bool hasBody() const { return holds("body"); }
  QString body() const { return text("body"); }
  const tx::Json& createdAt() const { return value("created_at"); }
  // Only exactly true counts as read.
  bool isRead() const { return flag("is_read"); }
  static void markRead(tx::Json& row) { row["is_read"] = true; }
  // The data object as stored (any value; read it through NotificationDataRow when it is an object).
  const tx::Json& data() const { return value("data"); }
};
