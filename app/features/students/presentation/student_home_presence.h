#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QObject>
#include <memory>

class NotificationRepository;
class QTimer;
class RoleRepository;
class StudentRepository;

// The home's live facts: the student's presence for the teachers' monitor (a heartbeat while the
// home is open) and the count of unread notifications on the bell.
class StudentHomePresence : public QObject {
  Q_OBJECT
 public:
  static constexpr tx::milliseconds heartbeatPeriod{30000};

  StudentHomePresence(AppServices& services, QWidget* page);
  ~StudentHomePresence() override;

  // The first count and heartbeat; from then on a count whenever the notification centre's count
  // may have changed. startHeartbeat: a heartbeat every period.
  void start();
  void startHeartbeat();
  int unreadNotificationsCount() const { return unreadNotificationsCount_; }
  void loadUnreadNotificationsCount();
  // Sent when the home opens, on every tick and when the application comes back to the front.
  void sendPresenceHeartbeat();

 signals:
  void unreadCountChanged();

 private:
  static QCoro::Task<> heartbeat(std::shared_ptr<StudentRepository> students);

  std::shared_ptr<StudentRepository> studentRepository_;
  std::shared_ptr<RoleRepository> authRepository_;
  std::shared_ptr<NotificationRepository> notificationRepository_;
  int unreadNotificationsCount_ = 0;
  QTimer* heartbeatTimer_ = nullptr;
  PageLoad* unreadLoad_;
};
