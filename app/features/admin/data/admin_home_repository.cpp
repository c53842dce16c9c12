/*
 * Gives the administrator home two views of support messages through one backend client: a count
 * taken on request and a subscription that reports later inserts.
 */
#include "admin_home_repository.h"

#include "app/core/data/channel_subscription.h"

QCoro::Task<int> AdminHomeRepository::getUnreadSupportCount() {
  const qint64 count = co_await client_->from(QStringLiteral("support_messages"))
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("sender_role"), QStringLiteral("teacher"))
                           .isNull(QStringLiteral("admin_read_at"))
                           .count();
  co_return int(count);
}

ChannelSubscription* AdminHomeRepository::subscribeToSupportMessages(QObject* owner,
                                                                     std::function<void(const AdminSupportMessageRow&)> onInsert) {
  // The user id is read once here, so the channel keeps the name of whoever was signed in at this
  // call.
  const QString me = client_->auth().currentUserId();
  auto* feed =
      new ChannelSubscription(*client_, supportChannelPrefix + (me.isEmpty() ? QStringLiteral("admin") : me), owner);
  // The handler is registered before the join, so it is in place once rows can arrive.
  feed->onInsert(QStringLiteral("public"), QStringLiteral("support_messages"), QString(),
               [onInsert = std::move(onInsert)](const tx::Json& row) { onInsert(AdminSupportMessageRow(row)); })
      .join();
  return feed;
}
