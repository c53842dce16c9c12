#include "app/features/teacher/data/teacher_home_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/table_rows.h"
#include "platform/failures/failures.h"

using tx::Json;
using tx::JsonList;

Json TeacherHomeRepository::currentUser() const { return client.auth().currentUser(); }

QString TeacherHomeRepository::currentUserId() const { return BackendAccess::currentUserId(client); }

QCoro::Task<std::optional<Json>> TeacherHomeRepository::getPermissions() {
  const QString me = currentUserId();
  co_return co_await TableRows::oneWhere(
      client, QStringLiteral("teacher_permissions"),
      QStringLiteral("can_manage_course_chat, can_manage_notes, can_use_private_messaging"),
      QStringLiteral("teacher_id"), me);
}

QCoro::Task<JsonList> TeacherHomeRepository::getCourseChatSettings(QStringList courseIds) {
  co_return co_await client.from(QStringLiteral("course_chat_settings"))
      .select(QStringLiteral("course_id, is_enabled, posting_enabled"))
      .in(QStringLiteral("course_id"), courseIds)
      .list();
}

QCoro::Task<Json> TeacherHomeRepository::setCourseChatEnabled(QString courseId, bool enabled) {
  Json changes = Json::object();
  changes["is_enabled"] = enabled;
  // Locking leaves posting as the chat page set it.
  if (enabled) changes["posting_enabled"] = true;
  const std::optional<Json> row = co_await client.from(QStringLiteral("course_chat_settings"))
                                      .update(changes)
                                      .eq(QStringLiteral("course_id"), courseId)
                                      .select(QStringLiteral("course_id, is_enabled, posting_enabled"))
                                      .maybeSingle();
  if (!row) throw tx::OperationFailure(noChatRowText);
  co_return *row;
}

QCoro::Task<std::optional<Json>> TeacherHomeRepository::getProfileName() {
  const QString me = currentUserId();
  co_return co_await TableRows::byId(client, QStringLiteral("profiles"), QStringLiteral("full_name"), me);
}

QCoro::Task<Json> TeacherHomeRepository::getStorageSummary() {
  co_return co_await client.rpc(QStringLiteral("teacher_get_my_storage_summary"));
}

QCoro::Task<int> TeacherHomeRepository::getUnreadSupportCount() {
  const JsonList rows = co_await client.from(QStringLiteral("support_messages"))
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("sender_role"), QStringLiteral("admin"))
                            .isNull(QStringLiteral("teacher_read_at"))
                            .list();
  co_return int(rows.size());
}

ChannelSubscription* TeacherHomeRepository::subscribeToSupportMessages(QObject* owner,
                                                                       std::function<void(const Json&)> onInsert) {
  const QString me = currentUserId();
  auto* feed =
      new ChannelSubscription(client, supportChannelPrefix + (me.isEmpty() ? QStringLiteral("guest") : me), owner);
  feed->onInsert(QStringLiteral("public"), QStringLiteral("support_messages"), QString(), std::move(onInsert)).join();
  return feed;
}
