/*
 * Describes a message row as a ConversationBubble: plain texts, colours, icons and tiles that a
 * view can draw without reading the row itself. bubble() is the point of assembly and calls the
 * smaller text functions, which also work alone. The sender's name is settled first because the
 * initials are cut from it. All inputs come from the row and the context, and the one thing
 * written back is the context's cache of formatted times.
 */
#include "app/features/course_chat/presentation/chat_bubble_text.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/initial_badge.h"
#include "app/core/widgets/page_kit.h"

#include <QDateTime>
#include <QStringView>

namespace {
// QColor built from a single QRgb number ignores the alpha byte, so these are opaque whatever
// their first two digits; a translucent colour needs the four-component form.
const QColor kChatOwnTop{0xFF1565C0};
const QColor kChatOwnBottom{0xFF1E88E5};
const QColor kChatLinkOnWhite{0xFF245BCB};
const QColor kChatLinkOnBlue{0xFFBBD4FF};
}  // namespace

// ---- texts -----------------------------------------------------------------------------------

QString ChatText::senderName(const MessageRow& message, const ChatBubbleContext& c) {
  const QString sender = message.senderId();
  // Tested before the comparison below: while currentUserId is still empty, a row without a sender
  // would otherwise equal it and be named as the user.
  if (sender.isEmpty()) return QStringLiteral("عضو");
  if (sender == c.currentUserId) return QStringLiteral("أنت");
  const QString name = c.names.value(sender).trimmed();
  return name.isEmpty() ? QStringLiteral("عضو") : name;
}

QString ChatText::senderRole(const MessageRow& message, const ChatBubbleContext& c) {
  const QString sender = message.senderId();
  if (sender.isEmpty()) return QStringLiteral("طالب");
  // The order sets the rank: a teacher who is also listed as a moderator keeps the teacher's role.
  // The user's own flag counts even when moderatorIds does not hold their id.
  if (sender == c.teacherId) return QStringLiteral("المعلم");
  if (sender == c.currentUserId && c.isModerator) return QStringLiteral("مشرف");
  if (c.moderatorIds.contains(sender)) return QStringLiteral("مشرف");
  return QStringLiteral("طالب");
}

QColor ChatText::roleColor(const QString& role) {
  if (role == QLatin1String("المعلم")) return PageKit::amber;
  if (role == QLatin1String("مشرف")) return PageKit::teal;
  return PageKit::blue;
}

QString ChatText::initials(const QString& name) {
  if (name == QLatin1String("أنت")) return QStringLiteral("أ");
  // Every bubble asks: the first word is found by a scan, not by splitting the name.
  const QString trimmed = name.trimmed();
  qsizetype end = 0;
  while (end < trimmed.size() && !QStringView(u" \t\n\v\f\r").contains(trimmed.at(end))) ++end;
  // The name is already trimmed, so the scan stops at zero only when nothing was left of it.
  if (end == 0) return QStringLiteral("ع");
  return firstGrapheme(trimmed.left(end), QStringLiteral("ع"));
}

namespace {
// Shared by both formatTime overloads so their layout cannot drift apart: 5 March at 9:07 gives
// "5/3  09:07", with only the hour and minute padded.
QString chatTimeText(const QDate& date, const QTime& time) {
  return QStringLiteral("%1/%2  %3:%4")
      .arg(date.day())
      .arg(date.month())
      .arg(time.hour(), 2, 10, QLatin1Char('0'))
      .arg(time.minute(), 2, 10, QLatin1Char('0'));
}
}  // namespace

QString ChatText::formatTime(const std::optional<QDateTime>& at) {
  if (!at) return {};
  const QDateTime local = at->toLocalTime();
  return chatTimeText(local.date(), local.time());
}

QString ChatText::formatTime(const std::optional<QDateTime>& at, const ChatBubbleContext& c) {
  if (!at) return {};
  const LocalHours::Wall local = c.localHours.wall(*at);
  return chatTimeText(local.date, local.time);
}

QString ChatText::sizeText(qint64 bytes) {
  // Each bound belongs to the larger unit: 1023 stays in bytes, 1024 gives "1.0 KB" and 1048576
  // gives "1.0 MB".
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1048576) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

ConversationBubble ChatText::bubble(const MessageRow& message, const ChatBubbleContext& c) {
  ConversationBubble b;
  // Without the empty check, a row with no sender would count as the user's own while no user id
  // is set.
  b.own = !c.currentUserId.isEmpty() && message.senderId() == c.currentUserId;
  b.atEnd = b.own;
  b.sender = senderName(message, c);
  b.initials = initials(b.sender);
  b.avatarColor = b.own ? PageKit::blue : PageKit::deepPurple;
  b.more = c.isOwner;
  if (b.own && (c.isOwner || c.isModerator)) {
    b.badge = c.isOwner ? AppIcon::CheckCircle : AppIcon::Badge;
    b.badgeColor = b.own ? QColor(Qt::white) : PageKit::teal;
  }
  b.chip = senderRole(message, c);
  b.chipColor = b.own ? QColor(Qt::white) : roleColor(b.chip);
  b.text = message.messageText();
  // A tile is known by its place among the message's files when it is clicked. Looked up in place:
  // every row is described on each layout, and most have no files.
  const auto files = c.attachments.constFind(message.id());
  if (files != c.attachments.cend())
    for (const ChatAttachmentRow file : *files) {
      // An empty or unlisted type falls through to the plain attachment icon.
      const QString mime = file.mimeType();
      const AppIcon kind = mime.startsWith(QLatin1String("image/"))   ? AppIcon::Image
                           : mime == QLatin1String("application/pdf") ? AppIcon::Document
                                                                      : AppIcon::Attach;
      ConversationBubble::Tile tile;
      tile.icon = kind;
      tile.name = file.fileNameOr(QStringLiteral("ملف مرفق"));
      tile.detail = sizeText(file.sizeBytes());
      b.tiles << std::move(tile);
    }
  // Formatted once for each moment: a row is described again on every layout and paint.
  const QString createdAt = message.createdAt();
  // The key is the raw text, so a hit skips parsing the moment as well. A row without a readable
  // moment is kept too, as an empty time.
  auto time = c.times.constFind(createdAt);
  if (time == c.times.cend()) time = c.times.insert(createdAt, formatTime(message.createdAtInstant(), c));
  b.time = *time;
  b.timeIcon = true;
  if (b.own) {
    b.ground = kChatOwnTop;
    b.groundEnd = kChatOwnBottom;
    b.ink = Qt::white;
    // White at partial alpha lets the blue ground show through, for the soft text here and the
    // tiles below.
    b.soft = QColor(255, 255, 255, 200);
    b.link = kChatLinkOnBlue;
    b.tileGround = QColor(255, 255, 255, 46);
  } else {
    // Fields set in just one branch, such as ink, groundEnd and border, keep ConversationBubble's
    // defaults in the other.
    b.ground = Qt::white;
    b.border = QColor(0xFFE3E6EE);
    b.soft = PageKit::grey;
    b.link = kChatLinkOnWhite;
    b.tileGround = QColor(0xFFF1F4FA);
  }
  return b;
}
