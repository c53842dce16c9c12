#pragma once

#include "app/core/format/local_hours.h"
#include "app/features/course_chat/data/course_chat_rows.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>

struct ConversationBubble;

// What a bubble needs to know besides its row; the page holds it and the delegate reads it.
struct ChatBubbleContext {
  QString currentUserId;
  QString teacherId;
  bool isOwner = false;
  bool isModerator = false;
  QSet<QString> moderatorIds;
  QHash<QString, QString> names;
  ChatAttachments attachments;
  // created_at as read -> the time a bubble shows.
  mutable QHash<QString, QString> times;
  // The local zone's offset, asked for once an hour.
  LocalHours localHours;
};

// The texts a bubble shows.
namespace ChatText {
QString senderName(const MessageRow& message, const ChatBubbleContext& context);
QString senderRole(const MessageRow& message, const ChatBubbleContext& context);
QColor roleColor(const QString& role);
// "أنت" gives "أ"; otherwise the first grapheme of the first word, "ع" when there is none.
QString initials(const QString& name);
// day/month, two blanks, HH:mm in local time; empty when there is no moment.
QString formatTime(const std::optional<QDateTime>& at);
// The same, with the zone's offset kept for each hour in the context.
QString formatTime(const std::optional<QDateTime>& at, const ChatBubbleContext& context);
// "1023 B", "1.5 KB", "1.0 MB".
QString sizeText(qint64 bytes);
// How the conversation view draws the message: the user's own in blue at the end side, the
// others' in white at the start side, each with the sender's initials, name and role, the owner's
// menu, the user's own badge, the attachments as tiles and the time.
ConversationBubble bubble(const MessageRow& message, const ChatBubbleContext& context);
}  // namespace ChatText
