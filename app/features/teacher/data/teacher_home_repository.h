#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ChannelSubscription;
class QObject;

// What the teacher home reads and writes beside the teacher repository: the permission flags,
// the chat settings of the courses, the profile name, the storage summary, the unread support
// replies and their live feed, and the signed-in user as the client holds it. Failures pass
// through unchanged.
class TeacherHomeRepository {
 public:
  explicit TeacherHomeRepository(tx::BackendClient& client) : client(client) {}

  static inline const QString supportChannelPrefix = QStringLiteral("teacher-support-messages-");
  // The refusal of a chat update that changed no row; the home shows its own text instead.
  static inline const QString noChatRowText =
      QStringLiteral("لم يتم تحديث أي سجل. تحقق من وجود إعدادات الدردشة وصلاحية المعلم.");

  // The signed-in user (id, email, user_metadata...), null when signed out.
  tx::Json currentUser() const;
  QString currentUserId() const;

  // The teacher's teacher_permissions row (the three flags the home reads), none when missing.
  QCoro::Task<std::optional<tx::Json>> getPermissions();
  // course_chat_settings rows ("course_id, is_enabled, posting_enabled") of the courses.
  QCoro::Task<tx::JsonList> getCourseChatSettings(QStringList courseIds);
  // Opens (is_enabled and posting_enabled true) or locks (is_enabled false only) the course's
  // chat; a failure with noChatRowText when no row was changed.
  QCoro::Task<tx::Json> setCourseChatEnabled(QString courseId, bool enabled);
  // The profile's full_name, none when there is no row.
  QCoro::Task<std::optional<tx::Json>> getProfileName();
  // The raw result of teacher_get_my_storage_summary.
  QCoro::Task<tx::Json> getStorageSummary();
  // Support messages from administrators not yet read by the teacher (the backend's rules decide
  // which the teacher sees).
  QCoro::Task<int> getUnreadSupportCount();

  // Channel "teacher-support-messages-<user id>" ("guest" when signed out), row inserts of
  // public.support_messages, no filter, joined; onInsert gets each new row while `owner` lives.
  ChannelSubscription* subscribeToSupportMessages(QObject* owner, std::function<void(const tx::Json&)> onInsert);

 private:
  tx::BackendClient& client;
};
