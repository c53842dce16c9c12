#pragma once

#include "app/core/data/row_view.h"

#include <QString>
#include <QStringList>

// An administrator's assistant as the assistants page lists it, by name.
class AdminAssistantRow : public RowView {
 public:
  using RowView::RowView;
  QString userId() const { return text("user_id"); }
  QString email() const { return text("email"); }
  // The full name, or `fallback` when absent or null.
  QString fullNameOr(const QString& fallback) const { return textOr("full_name", fallback); }
  // Only the boolean true counts as active.
  bool isActive() const { return flag("is_active"); }
  // The permission keys as texts; none when the row holds no list.
  QStringList permissions() const {
    QStringList keys;
    const tx::Json& list = value("permissions");
    if (!list.is_array()) return keys;
    for (const tx::Json& key : list) keys << tx::textOf(key);
    return keys;
  }
};
