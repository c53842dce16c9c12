#pragma once

#include "app/core/data/row_columns.h"

#include <QString>

// A published release of the app, by name; values as held where the page prints them itself.
class AdminReleaseRow : public RowWith<ActiveColumn> {
 public:
  using RowWith::RowWith;
  QString platform() const { return text("platform"); }
  QString version() const { return text("version"); }
  const tx::Json& releaseNotes() const { return value("release_notes"); }
  const tx::Json& fileSizeBytes() const { return value("file_size_bytes"); }
  const tx::Json& releasedAt() const { return value("released_at"); }
  const tx::Json& createdAt() const { return value("created_at"); }
  const tx::Json& storagePath() const { return value("storage_path"); }
};
