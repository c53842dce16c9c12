#pragma once

#include "app/features/teacher/data/teacher_home_figures.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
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

  QString currentUserId() const;
  // The signed-in user's e-mail, trimmed ("" when signed out).
  QString currentUserEmail() const;
  // The name the welcome card shows for the signed-in user, given the profile's name (see
  // teacherhome::displayName).
  QString currentUserDisplayName(const QString& profileName) const;

  // The teacher's permission flags: a flag counts only when it is the boolean true; a missing
  // row grants none.
  struct Permissions {
    bool manageCourseChat = false;
    bool manageNotes = false;
    bool usePrivateMessaging = false;
  };
  QCoro::Task<Permissions> getPermissions();
  // Whether each course's chat is open (is_enabled the boolean true), by course id; settings
  // rows without a course id are left out, a later row of the same course wins.
  QCoro::Task<QHash<QString, bool>> getCourseChatSettings(QStringList courseIds);
  // Opens (is_enabled and posting_enabled true) or locks (is_enabled false only) the course's
  // chat; a failure with noChatRowText when no row was changed.
  QCoro::Task<> setCourseChatEnabled(QString courseId, bool enabled);
  // The profile's full_name trimmed; "" when there is no row.
  QCoro::Task<QString> getProfileName();
  // teacher_get_my_storage_summary read as figures; none when the reply is not an object.
  QCoro::Task<std::optional<teacherhome::StorageFigures>> getStorageSummary();
  // Support messages from administrators not yet read by the teacher (the backend's rules decide
  // which the teacher sees).
  QCoro::Task<int> getUnreadSupportCount();

  // Channel "teacher-support-messages-<user id>" ("guest" when signed out), row inserts of
  // public.support_messages, no filter, joined; onAdminReply runs for each new message an
  // administrator sent, while `owner` lives.
  ChannelSubscription* subscribeToAdminSupportReplies(QObject* owner, std::function<void()> onAdminReply);

 private:
  tx::BackendClient& client;
};
