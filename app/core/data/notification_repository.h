#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/notification_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class ChannelSubscription;

// The signed-in user's notifications and their read flags, and a teacher's announcement to a
// course. Who receives an announcement is the backend's decision (its procedure writes the rows);
// other notifications (timetable changes, attendance requests) are written by the backend alone.
//
// Every unread count shown (the homes' bells and tiles) keeps to what the notification centre
// would count: it reads again whenever this client changes a read flag, and on each new
// notification of the user.
class NotificationRepository : public QObject {
  Q_OBJECT
 public:
  explicit NotificationRepository(tx::BackendClient& client) : client(client) {}

  // Newest first. Signed out: an operation failure.
  QCoro::Task<HeldRows<NotificationRow>> getMyNotifications();
  // Signed out: 0 without a request.
  QCoro::Task<int> getUnreadCount();
  // Another user's id, or one already read, changes nothing and is no failure.
  QCoro::Task<> markAsRead(QString notificationId);
  QCoro::Task<> markAllAsRead();
  // Every notification inserted for the signed-in user from now on, for as long as the owner
  // stands; none while signed out.
  ChannelSubscription* watchNew(QObject* owner, std::function<void()> onNew);

  // Sends a notification to the students of a course through the backend's procedure and gives
  // how many it reached (a reply without a count reached none). A reply that is no object, or
  // whose count is no number, is a failure.
  QCoro::Task<int> sendCourseNotification(QString courseId, QString title, QString body, QString type, bool allStudents,
                                          tx::Json data);
  // A teacher's own announcement to a course (its data marks it as written by hand); the same count.
  QCoro::Task<int> sendManualAnnouncement(QString courseId, QString title, QString body, bool allStudents);

 signals:
  // A read flag changed through this client (a notification opened, all marked read, a prompt
  // answered).
  void readFlagsChanged();

 private:
  tx::BackendClient& client;
};
