#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/data/held_rows.h"
#include "app/features/course_chat/data/course_chat_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class ChannelSubscription;
struct StoredObject;
class QObject;

// What the signed-in user may do in a course's chat, as the four permission reads give it.
struct CourseChatRights {
  static constexpr qint64 maxAttachmentLimit = 10485760;

  QString teacherId{};
  bool isOwner = false;
  bool isModerator = false;
  bool chatEnabled = false;
  bool postingEnabled = false;
  bool attachmentsEnabled = true;
  bool isFrozen = false;
  bool canSend = false;
  bool canUpload = false;
  bool canManageMembers = false;
  bool canManageSettings = false;
  qint64 maxAttachmentSizeBytes = maxAttachmentLimit;

  // The rights of `userId` from the course row, the settings row, the user's member-control row and
  // the user's moderator row (each none when the backend has none). A flag counts only when it is
  // exactly true; the size limit is kept between 1 and 10 MiB.
  static CourseChatRights derive(const QString& userId, const std::optional<tx::Json>& course,
                                 const std::optional<tx::Json>& settings, const std::optional<tx::Json>& control,
                                 const std::optional<tx::Json>& moderator);
};

// The students the members dialog lists: their profile rows, in the backend's order, and the
// students of the course whose member control says they are frozen.
struct CourseChatMembers {
  HeldRows<ChatMemberRow> profiles{};
  QSet<QString> frozenIds{};
};

// Every request of the course chat: its messages, names, attachments and their files, the rights
// of the signed-in user, the moderation procedures, and the two realtime channels.
class CourseChatRepository {
 public:
  static inline const QString messageColumns =
      QStringLiteral("id, course_id, sender_id, message_text, created_at, edited_at");
  static inline const QString attachmentColumns = QStringLiteral(
      "id, course_id, message_id, uploaded_by, bucket_id, storage_path, file_name, mime_type, size_bytes, created_at");
  static inline const QString bucket = QStringLiteral("course-chat-files");
  static inline const QString freezeReason = QStringLiteral("تقييد من واجهة إدارة الدردشة");
  static constexpr int messageLimit = 500;
  static constexpr int signedLinkSeconds = 600;

  explicit CourseChatRepository(tx::BackendClient& client);

  // Empty when signed out.
  QString currentUserId() const;

  // The four permission reads side by side; any failure fails the whole.
  QCoro::Task<CourseChatRights> loadRights(QString courseId);
  // The user ids of the course's moderators (non-empty ones).
  QCoro::Task<QSet<QString>> moderatorIds(QString courseId);
  // The messages [offset, offset + limit) counted from the newest, oldest first: the newest page
  // (of at most 500) first, so that a long chat never loses its newest messages to the cap, then
  // the pages further back as the user scrolls up.
  QCoro::Task<tx::JsonList> messagesPage(QString courseId, int offset, int limit);
  // Where a conversation of the course's messages reads its pages and hears new ones (pages of
  // 500); the lookups are the page's to add.
  ConversationFeed::Source messageSource(const QString& courseId);
  // Display names (trimmed, non-empty) of the given users, in one request; none asked, none read.
  QCoro::Task<QHash<QString, QString>> profileNames(QStringList ids);
  // The attachment rows of the given messages in one request, grouped by message id in the
  // backend's order.
  QCoro::Task<ChatAttachments> attachmentsOf(QString courseId, QStringList messageIds);

  // A text message as the signed-in user; the row is not read back.
  QCoro::Task<> sendText(QString courseId, QString text);
  // A message as the signed-in user, read back (the carrier of an attachment).
  QCoro::Task<Held<MessageRow>> createMessage(QString courseId, QString text);
  // How an attachment went: the attachment row, or the failure and whether the carrier message
  // was taken back with it.
  struct AttachOutcome {
    std::optional<Held<ChatAttachmentRow>> row{};
    std::exception_ptr failure{};
    bool carrierRemoved = false;
  };
  // Uploads the file under "<course>/<user>/<message>_<clean name>" and records it. When the
  // upload or the record fails, the uploaded object is removed again and the carrier message is
  // deleted, so no half-attached message or orphaned file stays behind.
  QCoro::Task<AttachOutcome> attachFile(QString courseId, QString messageId, QString displayName, QByteArray bytes);
  // A link to the object in the chat bucket, valid for 600 seconds.
  QCoro::Task<QString> signedLink(QString storagePath);

  // Moderation procedures.
  QCoro::Task<> updateSettings(QString courseId, bool enabled, bool posting, bool attachments, qint64 maxBytes);
  QCoro::Task<> setMemberFrozen(QString courseId, QString studentId, bool frozen);
  QCoro::Task<> assignModerator(QString courseId, QString userId, bool send, bool upload, bool members, bool settings);
  QCoro::Task<> removeModerator(QString courseId, QString userId);
  // The first 500 active enrolments' students (the teacher left out), with their controls.
  QCoro::Task<CourseChatMembers> members(QString courseId, QString teacherId);
  // Every actively enrolled student (the teacher left out), read 500 enrolments and 100 profiles a
  // request, sorted by trimmed name in character-code order.
  QCoro::Task<HeldRows<ChatMemberRow>> allStudents(QString courseId, QString teacherId);
  // Deletes the message through the procedure and only then removes its files: the objects of the
  // given attachment rows that lie in the chat bucket under "<courseId>/" (whatever bucket or path
  // a row names otherwise), in one request. A refused procedure removes nothing.
  QCoro::Task<> deleteMessage(QString courseId, QString messageId, HeldRows<ChatAttachmentRow> attachments);
  // The storage paths deleteMessage removes for these rows.
  static QStringList removablePaths(const QString& courseId, const tx::JsonList& attachments);

  // The live feed of the course's new messages, held by `owner` (left when it goes).
  ChannelSubscription* subscribeMessages(const QString& courseId, QObject* owner,
                                         std::function<void(const tx::Json& row)> onMessage);
  // The presence channel, every member under the one key "user_id"; `onOnline` hears the user ids
  // present after every change. Not joined yet.
  ChannelSubscription* presenceChannel(const QString& courseId, QObject* owner,
                                       std::function<void(const QSet<QString>& online)> onOnline);
  // Shows `userId` present on a joined presence channel since `onlineAt`.
  static QCoro::Task<> trackPresence(ChannelSubscription* channel, QString userId, QDateTime onlineAt);

  // "<course>/<user>/<message>_<safe name>" in the chat bucket, typed by the name's ending (the
  // generic type for an ending the stored-object table does not know).
  static StoredObject storedAttachment(const QString& courseId, const QString& userId, const QString& messageId,
                                       const QString& displayName);
  // Ascending by created_at; a missing or unreadable one counts as the epoch.
  static void sortMessages(tx::JsonList& messages);
  static qint64 createdAtMs(const tx::Json& row);

 private:
  tx::BackendClient& client;
};
