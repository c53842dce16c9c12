/*
 * Reads the signed-in user's rows of one backend table and sets their read flag, through the
 * client given to the class. Each method first gets the user id from BackendAccess and puts it in
 * the query's filter, so neither a read nor an update reaches another user's rows. Nothing is kept
 * here between calls.
 */
#include "notification_repository.h"

#include "app/core/data/backend_access.h"

using tx::Json;
using tx::JsonList;
namespace SignedOut = BackendAccess::SignedOut;

namespace {
const QString kTable = QStringLiteral("notifications");
const QString kColumns = QStringLiteral("id, user_id, title, body, type, data, is_read, created_at");
}  // namespace

QCoro::Task<JsonList> NotificationRepository::getMyNotifications() {
  const QString me = BackendAccess::requireUserId(client, SignedOut::notifications);
  co_return co_await client.from(kTable)
      .select(kColumns)
      .eq(QStringLiteral("user_id"), me)
      .order(QStringLiteral("created_at"), tx::Order::Descending)
      .list();
}

QCoro::Task<int> NotificationRepository::getUnreadCount() {
  const QString me = BackendAccess::currentUserId(client);
  if (me.isEmpty()) co_return 0;
  // The number is the length of the returned list, so just the id column is asked for.
  const JsonList rows = co_await client.from(kTable)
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
  // The user id is matched beside the notification id, so an id taken from elsewhere finds no row
  // to change.
  co_await client.from(kTable)
      .update(changes)
      .eq(QStringLiteral("id"), notificationId)
      .eq(QStringLiteral("user_id"), me)
      .execute();
}

QCoro::Task<> NotificationRepository::markAllAsRead() {
  const QString me = BackendAccess::requireUserId(client, SignedOut::generic);
  Json changes = Json::object();
  changes["is_read"] = true;
  // Rows already read are filtered out and are not written again.
  co_await client.from(kTable)
      .update(changes)
      .eq(QStringLiteral("user_id"), me)
      .eq(QStringLiteral("is_read"), false)
      .execute();
}
