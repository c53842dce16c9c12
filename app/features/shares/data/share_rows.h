#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// How the course shares pages read a post and its attached files: one named accessor per column,
// over the row as it is held.

// A file attached to a post.
class PostAttachmentRow : public RowWith<IdColumn, StoragePathColumn> {
 public:
  using RowWith::RowWith;
  QString fileName() const { return text("file_name"); }
  const tx::Json& sizeBytesValue() const { return value("size_bytes"); }
};

// A post of a course's shares board, with its files when the read joined them.
class CoursePostRow : public RowWith<IdColumn, CourseIdColumn, StatusColumn> {
 public:
  using RowWith::RowWith;
  QString category() const { return text("category"); }
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
  QString body() const { return text("body"); }
  QString authorDisplayName() const { return text("author_display_name"); }
  const tx::Json& createdAtValue() const { return value("created_at"); }
  // The attached files as read (a list of PostAttachmentRow), any other value when they could not be.
  const tx::Json& attachments() const { return value("attachments"); }
  // Why the files could not be read; a text only when they could not.
  const tx::Json& attachmentsErrorValue() const { return value("attachments_error"); }
  QString attachmentsError() const { return text("attachments_error"); }
};
