#pragma once

#include "app/core/data/row_view.h"
#include "app/core/format/value_text.h"
#include "platform/json/json.h"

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
  // The same in milliseconds since the epoch, 0 when absent or unreadable: what a list of
  // messages is ordered by.
  qint64 createdAtMs() const {
    const auto at = createdAtInstant();
    return at ? at->toMSecsSinceEpoch() : qint64(0);
  }
};

// Messages on their way into a conversation, read through their columns; valid while the call
// that hands them runs (the rows are not copied).
class MessageRows {
 public:
  explicit MessageRows(const tx::JsonList& rows) : rows_(&rows) {}
  explicit MessageRows(tx::JsonList&&) = delete;

  qsizetype size() const { return rows_->size(); }
  bool isEmpty() const { return rows_->isEmpty(); }
  MessageRow at(qsizetype index) const { return MessageRow(rows_->at(index)); }
  MessageRow first() const { return at(0); }
  MessageRow last() const { return at(size() - 1); }

 private:
  const tx::JsonList* rows_;
};
