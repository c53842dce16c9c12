#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_columns.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <QString>
#include <optional>

// How the course shares pages read a post and its attached files: one named accessor per column,
// over the row as it is held.

// A file attached to a post.
class PostAttachmentRow : public RowWith<IdColumn, StoragePathColumn> {
 public:
  using RowWith::RowWith;
  QString fileName() const { return text("file_name"); }
  // The size as a whole number of bytes in its text form (so 12.0 or a missing one is none).
  std::optional<qint64> sizeBytes() const {
    bool ok = false;
    const qint64 bytes = text("size_bytes").toLongLong(&ok);
    return ok ? std::optional<qint64>(bytes) : std::nullopt;
  }
  // What tells one file of a post from another: its id, else its place in storage.
  QString key() const {
    const QString held = id();
    return held.isEmpty() ? storagePath() : held;
  }
};

// The files the repository read for a post, in the order read: none, and why, when they could not
// be read.
struct PostFiles {
  HeldRows<PostAttachmentRow> files{};
  std::optional<QString> error{};
  bool operator==(const PostFiles&) const = default;
};

// A post of a course's shares board, with the files the repository read for it.
class CoursePostRow : public ComputedBeside<RowWith<IdColumn, CourseIdColumn, StatusColumn>, PostFiles> {
 public:
  using ComputedBeside::ComputedBeside;
  QString category() const { return text("category"); }
  QString titleOr(const QString& whenMissing) const { return textOr("title", whenMissing); }
  QString body() const { return text("body"); }
  QString authorDisplayName() const { return text("author_display_name"); }
  std::optional<QDateTime> createdAt() const { return ValueText::instantOf(value("created_at")); }
  // The attached files (none when they could not be read), in the order read. A file's view lasts
  // as long as the post's.
  qsizetype attachmentCount() const { return computed().files.size(); }
  PostAttachmentRow attachmentAt(qsizetype index) const { return computed().files.at(index); }
  // Why the files could not be read; none when they could.
  const std::optional<QString>& attachmentsError() const { return computed().error; }
};
