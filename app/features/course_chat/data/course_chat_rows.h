#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/message_row.h"
#include "app/core/data/row_columns.h"

#include <QHash>
#include <QString>

// How the course chat reads its members, their controls and a message's files: one named
// accessor per column, over the row as it is held (the messages themselves: MessageRow).

// A member of the course's chat (a profile).
class ChatMemberRow : public RowWith<IdColumn, FullNameColumn> {
 public:
  using RowWith::RowWith;
  QString fullNameOr(const QString& whenMissing) const { return textOr("full_name", whenMissing); }
};

// What the course's owner set for a member of its chat.
class ChatMemberControlRow : public RowView {
 public:
  using RowView::RowView;
  bool isFrozen() const { return flag("is_frozen"); }
};

// A file attached to a chat message.
class ChatAttachmentRow : public RowWith<StoragePathColumn> {
 public:
  using RowWith::RowWith;
  QString fileNameOr(const QString& whenMissing) const { return textOr("file_name", whenMissing); }
  QString mimeType() const { return text("mime_type"); }
  // size_bytes as a whole number, its text form read leniently; 0 when absent or unreadable.
  qint64 sizeBytes() const {
    bool ok = false;
    const qint64 bytes = text("size_bytes").trimmed().toLongLong(&ok);
    return ok ? bytes : 0;
  }
};

// The files of messages, by message id, each message's in the backend's order.
using ChatAttachments = QHash<QString, HeldRows<ChatAttachmentRow>>;
