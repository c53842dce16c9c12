#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/data/held_rows.h"
#include "app/features/messaging/data/private_messaging_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class ChannelSubscription;
class QObject;

// Private conversations between the teacher of a course and one of its students, and their
// messages. A conversation is known by its course and its student; this client creates
// conversations and messages and never changes or removes either.
//
// Conversation entry (what the list shows and opens): the conversation columns (id may be null in
// student mode while none exists), with beside them the other party's name, the course's title and
// the newest message's text and local moment (ConversationSummary).
class PrivateMessagingRepository {
 public:
  static inline const QString conversationColumns =
      QStringLiteral("id, course_id, student_id, teacher_id, created_at, updated_at, last_message_at");
  static inline const QString messageColumns =
      QStringLiteral("id, conversation_id, sender_id, message_text, created_at, read_at");

  static inline const QString signInFirst = QStringLiteral("يرجى تسجيل الدخول أولاً.");
  static inline const QString notPermitted = QStringLiteral("المراسلة الخاصة غير مفعّلة لحسابك.");
  static inline const QString noMessagesYet = QStringLiteral("لا توجد رسائل بعد");
  static inline const QString startNewConversation = QStringLiteral("ابدأ محادثة جديدة");

  explicit PrivateMessagingRepository(tx::BackendClient& client);

  // Empty when signed out.
  QString currentUserId() const;

  // Only a teacher_permissions row saying true permits; no row does not.
  QCoro::Task<bool> teacherCanUseMessaging(QString teacherId);
  // The signed-in teacher's conversations (of one course when courseId is given), most recent
  // activity first, completed one after the other; a name, title or newest-message read that fails
  // leaves that entry's default text. None when the teacher may not use private messaging.
  QCoro::Task<std::optional<HeldRows<ConversationEntryRow>>> teacherConversations(std::optional<QString> courseId);
  // One entry for every course and teacher pair the signed-in student may message, with or without
  // a conversation, by teacher name and then course title.
  QCoro::Task<HeldRows<ConversationEntryRow>> studentTeachers();
  // The actively enrolled students of the teacher's own course, each once, by name: {id, full_name}.
  QCoro::Task<HeldRows<MessagingStudentRow>> courseStudents(QString courseId);

  // Finds the course and student's conversation or creates it (an insert refused because it exists
  // meanwhile finds it again). Gives the entry to open.
  QCoro::Task<Held<ConversationEntryRow>> openTeacherConversation(QString courseId, QString courseTitle,
                                                                 QString studentId, QString studentName);
  // The same for the signed-in student, after asking the backend again that the pair may message.
  QCoro::Task<Held<ConversationEntryRow>> openStudentConversation(QString courseId, QString teacherId);

  // The messages [offset, offset + limit) counted from the newest, oldest first; fewer only when the
  // conversation has no more (a server cap below `limit` is read past in several requests).
  QCoro::Task<tx::JsonList> messagesPage(QString conversationId, int offset, int limit);
  // Where a conversation's view reads its pages (`pageSize` messages each) and hears new messages.
  ConversationFeed::Source messageSource(const QString& conversationId, int pageSize);
  // Sends a trimmed, non-empty text as the signed-in user; gives the stored row.
  QCoro::Task<Held<MessageRow>> sendMessage(QString conversationId, QString text);
  // The live feed of a conversation's new messages, held by `owner` (left when it goes).
  ChannelSubscription* subscribe(const QString& conversationId, QObject* owner,
                                 std::function<void(const tx::Json& row)> onMessage);

  static QString channelName(const QString& conversationId) {
    return QStringLiteral("private-messages-") + conversationId;
  }
  // Ascending by created_at; a missing or unreadable one counts as the epoch.
  static void sortMessages(tx::JsonList& messages);

 private:
  struct Newest {
    QString text{};
    std::optional<QDateTime> localTime{};
  };
  QCoro::Task<std::optional<Newest>> newestMessage(QString conversationId);
  QCoro::Task<std::optional<tx::Json>> findConversation(QString courseId, QString studentId);
  QCoro::Task<tx::Json> findOrCreate(QString courseId, QString studentId, QString teacherId);
  QCoro::Task<tx::JsonList> messagingPairs();

  tx::BackendClient& client;
};
