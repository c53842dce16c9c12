#pragma once

#include "app/core/data/row_columns.h"

#include <QString>
#include <QStringList>

// An administrator's assistant as the assistants page lists it, by name.
class AdminAssistantRow : public RowWith<EmailColumn, ActiveColumn> {
 public:
  using RowWith::RowWith;
  QString userId() const { return text("user_id"); }
  // The full name, or `fallback` when absent or null.
  QString fullNameOr(const QString& fallback) const { return textOr("full_name", fallback); }
  // The permission keys as texts; none when the row holds no list.
  QStringList permissions() const {
    QStringList keys;
    const tx::Json& list = value("permissions");
    if (!list.is_array()) return keys;
    for (const tx::Json& key : list) keys << tx::textOf(key);
    return keys;
  }
};
