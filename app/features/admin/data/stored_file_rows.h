#pragma once

#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"

#include <QString>
#include <optional>

// A stored file as the administrator's storage list reads it, by name; the optional values are
// none when absent or null, for the page prints a missing one its own way.
class StoredFileRow : public RowWith<HeldTexts> {
 public:
  using RowWith::RowWith;
  QString bucketId() const { return text("bucket_id"); }
  QString objectName() const { return text("object_name"); }
  // The size as the storage procedures give it (see AdminStorageRepository::figureOf).
  std::optional<qint64> fileSizeBytes() const;
  std::optional<QString> ownerType() const { return textIfHeld("owner_type"); }
  std::optional<QString> ownerId() const { return textIfHeld("owner_id"); }
  std::optional<QString> courseId() const { return textIfHeld("course_id"); }
  std::optional<QString> createdAt() const { return textIfHeld("created_at"); }
};
