#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <QString>
#include <optional>

// How the notification pages, the notification centre and the attendance prompt read a
// notification row: one named accessor per column, over the row as it is held.

// What a notification's data object may name: the request it asks about, the thing it points to.
class NotificationDataRow : public RowWith<CourseIdColumn, CourseTitleColumn> {
 public:
  using RowWith::RowWith;
  QString requestId() const { return text("request_id"); }
  QString expiresAt() const { return text("expires_at"); }
  // The assignment's id in its text form; none when the data names none (or names null).
  std::optional<QString> assignmentIdIfAny() const {
    return holds("assignment_id") ? std::optional<QString>(text("assignment_id")) : std::nullopt;
  }
  QString assignmentId() const { return text("assignment_id"); }
  QString lessonId() const { return text("lesson_id"); }
  QString examId() const { return text("exam_id"); }
  QString courseName() const { return text("course_name"); }
};

class NotificationRow : public RowWith<IdColumn, TitleColumn> {
 public:
  using RowWith::RowWith;
  QString userId() const { return text("user_id"); }
  QString type() const { return text("type"); }
  bool hasBody() const { return holds("body"); }
  QString body() const { return text("body"); }
  // When it was written; none when the moment is missing or does not read as a date-time.
  std::optional<QDateTime> createdAt() const { return ValueText::instantOf(value("created_at")); }
  // Only exactly true counts as read.
  bool isRead() const { return flag("is_read"); }
  // Whether the data holds an object (anything else names nothing).
  bool hasDataObject() const { return value("data").is_object(); }
  // The data object; one naming nothing when the row holds none.
  NotificationDataRow dataObject() const {
    static const tx::Json empty = tx::Json::object();
    const tx::Json& data = value("data");
    return NotificationDataRow(data.is_object() ? data : empty);
  }
};

// The rows as after a read mark that succeeded: those of this id (every row when none is given)
// read, the others as they were; nothing is asked again.
inline HeldRows<NotificationRow> withReadMarked(const HeldRows<NotificationRow>& rows,
                                                const std::optional<QString>& id) {
  tx::JsonList marked = rows.replyRows();
  for (tx::Json& row : marked)
    if (!id || NotificationRow(row).id() == *id) row["is_read"] = true;
  return HeldRows<NotificationRow>(std::move(marked));
}
