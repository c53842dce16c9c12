#pragma once

#include "platform/backend/backend_client.h"
#include "app/features/admin/data/admin_home_rows.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class ChannelSubscription;
class QObject;

// What the administrator home follows of teacher support: how many teacher messages wait unread,
// and a live feed of new support messages.
class AdminHomeRepository {
 public:
  static inline const QString supportChannelPrefix = QStringLiteral("admin-support-messages-");

  explicit AdminHomeRepository(tx::BackendClient& client) : client_(&client) {}

  // Teachers' support messages without an administrator's reading, counted by the backend (the
  // backend's rules decide which the caller sees). Failures reach the caller unchanged.
  QCoro::Task<int> getUnreadSupportCount();
  // Channel "admin-support-messages-<user id>" ("admin" when signed out), row inserts of
  // public.support_messages, no filter, joined; onInsert gets each new row while `owner` lives.
  ChannelSubscription* subscribeToSupportMessages(QObject* owner, std::function<void(const AdminSupportMessageRow&)> onInsert);

 private:
  tx::BackendClient* client_;
};
