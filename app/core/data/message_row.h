#pragma once

#include "app/core/data/row_view.h"
#include "app/core/format/value_text.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A message of a conversation (a course's chat, a private conversation) as the feed holds it:
// one named accessor per column, over the row as it is held.
class MessageRow : public RowView {
 public:
  using RowView::RowView;
  QString id() const { return text("id"); }
  QString senderId() const { return text("sender_id"); }
  QString messageText() const { return text("message_text"); }
  QString createdAt() const { return text("created_at"); }
  // The moment of created_at, read as the rest of the system reads stored moments; none when
  // absent or unreadable.
  std::optional<QDateTime> createdAtInstant() const { return ValueText::instantOf(value("created_at")); }
};
