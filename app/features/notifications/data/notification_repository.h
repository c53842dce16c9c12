#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

// The signed-in user's notifications and their read flags. Notifications are written elsewhere
// (announcements, timetable changes, the backend's attendance requests); this class only reads
// them and marks them read.
class NotificationRepository {
 public:
  explicit NotificationRepository(tx::BackendClient& client) : client(client) {}

  // Newest first. Signed out: an operation failure.
  QCoro::Task<tx::JsonList> getMyNotifications();
  // Signed out: 0 without a request.
  QCoro::Task<int> getUnreadCount();
  // Another user's id, or one already read, changes nothing and is no failure.
  QCoro::Task<> markAsRead(QString notificationId);
  QCoro::Task<> markAllAsRead();

 private:
  tx::BackendClient& client;
};
