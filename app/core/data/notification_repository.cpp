/*
 * Reads and marks the signed-in user's rows of the notifications table, watches for new ones and
 * sends course notifications through a backend procedure. The table calls resolve the user's id
 * first and filter by it, so a notification id alone reaches nobody else's row. Marking ends in
 * readFlagsChanged and the watch ends in its callback, the two moments at which a shown unread
 * count may be stale.
 */
#include "notification_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/channel_subscription.h"
#include "app/core/data/table_rows.h"

using tx::Json;
using tx::JsonList;
namespace SignedOut = BackendAccess::SignedOut;

namespace {
const QString kNotificationsTable = QStringLiteral("notifications");
// NotificationRow looks its columns up by string, so one dropped from this list still compiles
// there and then reads as absent.
const QString kNotificationColumns = QStringLiteral("id, user_id, title, body, type, data, is_read, created_at");
}  // namespace

QCoro::Task<HeldRows<NotificationRow>> NotificationRepository::getMyNotifications() {
  const QString me = BackendAccess::requireUserId(client, SignedOut::notifications);
  co_return HeldRows<NotificationRow>(co_await TableRows::where(client, kNotificationsTable, kNotificationColumns, QStringLiteral("user_id"), me,
                                      TableRows::descending(QStringLiteral("created_at"))));
}

// Asks only for ids and counts the returned list, so three unread rows give 3. currentUserId
// leaves the signed-out case to the check below, where requireUserId would end in a failure.
QCoro::Task<int> NotificationRepository::getUnreadCount() {
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return 0;
  const JsonList rows = co_await client.from(kNotificationsTable)
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("user_id"), me)
                            .eq(QStringLiteral("is_read"), false)
                            .list();
  co_return int(rows.size());
}

QCoro::Task<> NotificationRepository::markAsRead(QString notificationId) {
  const QString me = BackendAccess::requireUserId(client, SignedOut::generic);
  Json changes = Json::object();
  changes["is_read"] = true;
  // Marking read is no save the user waits on: a notification already gone is read enough.
  co_await TableRows::updateAnyWhere(client, kNotificationsTable, changes, {QStringLiteral("id"), notificationId},
                                     {QStringLiteral("user_id"), me});
  // Reached only when the update did not throw. It is also sent when the filters matched no row,
  // so a listener may reread an unchanged count.
  emit readFlagsChanged();
}

QCoro::Task<> NotificationRepository::markAllAsRead() {
  const QString me = BackendAccess::requireUserId(client, SignedOut::generic);
  Json changes = Json::object();
  changes["is_read"] = true;
  // The is_read filter keeps rows already read out of the update.
  co_await TableRows::updateAnyWhere(client, kNotificationsTable, changes, {QStringLiteral("user_id"), me},
                                     {QStringLiteral("is_read"), false});
  emit readFlagsChanged();
}

ChannelSubscription* NotificationRepository::watchNew(QObject* owner, std::function<void()> onNew) {
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) return nullptr;
  auto* feed = new ChannelSubscription(client, QStringLiteral("unread-notifications-") + me, owner);
  feed->onInsert(QStringLiteral("public"), kNotificationsTable, QStringLiteral("user_id=eq.") + me,
                 [me, onNew = std::move(onNew)](const Json& row) {
                   // The id is captured by value because this runs after watchNew has returned;
                   // the comparison drops another user's row even if the channel's filter let it
                   // through.
                   if (tx::textOf(row, "user_id") == me) onNew();
                 })
      .join();
  return feed;
}

QCoro::Task<int> NotificationRepository::sendManualAnnouncement(QString courseId, QString title, QString body,
                                                                bool allStudents) {
  Json data = Json::object();
  data["source"] = "manual";
  co_return co_await sendCourseNotification(courseId, title, body, QStringLiteral("announcement"), allStudents,
                                            std::move(data));
}

QCoro::Task<int> NotificationRepository::sendCourseNotification(QString courseId, QString title, QString body,
                                                                QString type, bool allStudents, Json data) {
  Json params = Json::object();
  params["p_title"] = tx::toStd(title);
  params["p_body"] = tx::toStd(body);
  params["p_type"] = tx::toStd(type);
  params["p_course_id"] = tx::toStd(courseId);
  params["p_all_students"] = allStudents;
  params["p_data"] = std::move(data);
  const Json reply = co_await client.rpc(QStringLiteral("send_course_notification"), std::move(params));
  if (!reply.is_object()) throw tx::OperationFailure(BackendAccess::invalidReplyText);
  const Json& count = tx::field(reply, "sent_count");
  if (count.is_null()) co_return 0;
  if (!count.is_number()) throw tx::OperationFailure(BackendAccess::invalidReplyText);
  // Read as a double and cut to an int, so 12 and 12.0 both give 12.
  co_return int(count.get<double>());
}
