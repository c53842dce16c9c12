#pragma once

#include "app/core/data/row_columns.h"
#include "app/features/admin/data/admin_row_texts.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A published release of the app, by name.
class AdminReleaseRow : public RowWith<ActiveColumn, HeldTexts> {
 public:
  using RowWith::RowWith;
  QString platform() const { return text("platform"); }
  QString version() const { return text("version"); }
  // The notes and the stored path when the row holds them.
  std::optional<QString> releaseNotes() const { return textIfHeld("release_notes"); }
  std::optional<QString> storagePath() const { return textIfHeld("storage_path"); }
  // The package's size: a whole number as held or written as text; 0 for anything else.
  qint64 fileSizeBytes() const {
    const tx::Json& held = value("file_size_bytes");
    if (held.is_number_integer()) return held.get<qint64>();
    if (held.is_null()) return 0;
    bool ok = false;
    const qint64 bytes = tx::textOf(held).toLongLong(&ok);
    return ok ? bytes : 0;
  }
  // The moments as the backend wrote them; none when they cannot be read.
  std::optional<QDateTime> releasedAt() const { return ValueText::instantOf(value("released_at")); }
  std::optional<QDateTime> createdAt() const { return ValueText::instantOf(value("created_at")); }
};
