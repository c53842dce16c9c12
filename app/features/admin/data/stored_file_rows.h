#pragma once

#include "app/core/data/row_view.h"

#include <QString>

// A stored file as the administrator's storage list reads it, by name; values as held where the
// page prints an absent one its own way.
class StoredFileRow : public RowView {
 public:
  using RowView::RowView;
  QString bucketId() const { return text("bucket_id"); }
  QString objectName() const { return text("object_name"); }
  const tx::Json& bucketIdValue() const { return value("bucket_id"); }
  const tx::Json& objectNameValue() const { return value("object_name"); }
  const tx::Json& fileSizeBytes() const { return value("file_size_bytes"); }
  const tx::Json& ownerType() const { return value("owner_type"); }
  const tx::Json& ownerId() const { return value("owner_id"); }
  const tx::Json& courseId() const { return value("course_id"); }
  const tx::Json& createdAt() const { return value("created_at"); }
};
