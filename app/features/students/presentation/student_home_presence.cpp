/*
 * Reports the student as present and keeps the bell's unread count up to date. start sends the
 * first heartbeat, reads the first count and subscribes to the notification repository, and
 * startHeartbeat adds the repeating beat. Heartbeats run detached and leave no state here, while
 * counts go through one PageLoad and are announced by unreadCountChanged. Failures of either kind
 * are only logged.
 */
#include "app/features/students/presentation/student_home_presence.h"

#include "app/core/data/notification_repository.h"
#include "app/core/data/role_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/data/student_repository.h"
#include "app/features/students/presentation/student_dashboard_internal.h"

#include <QTimer>

StudentHomePresence::StudentHomePresence(AppServices& services, QWidget* page)
    : QObject(page),
      studentRepository_(services.get<StudentRepository>()),
      authRepository_(services.get<RoleRepository>()),
      notificationRepository_(services.get<NotificationRepository>()),
      unreadLoad_(new PageLoad(page)) {}

StudentHomePresence::~StudentHomePresence() {
  if (heartbeatTimer_) heartbeatTimer_->stop();
}

// To be called once: every further call would connect to readFlagsChanged again and multiply the
// reads.
void StudentHomePresence::start() {
  loadUnreadNotificationsCount();
  // The bell keeps to what the notification centre counts: it reads again when a read flag
  // changes through this client (a prompt answered, a notification opened) and when a
  // notification arrives.
  connect(notificationRepository_.get(), &NotificationRepository::readFlagsChanged, this,
          &StudentHomePresence::loadUnreadNotificationsCount);
  notificationRepository_->watchNew(this, [this] { loadUnreadNotificationsCount(); });
  sendPresenceHeartbeat();
}

void StudentHomePresence::startHeartbeat() {
  // Also for a single call, since a second timer would beat beside the first, which stays alive as
  // a child of this object. The first tick comes only after a full period (30000 ms before
  // tx::scaled), which is why start sends a beat itself.
  heartbeatTimer_ = new QTimer(this);
  connect(heartbeatTimer_, &QTimer::timeout, this, &StudentHomePresence::sendPresenceHeartbeat);
  heartbeatTimer_->start(tx::scaled(heartbeatPeriod));
}

void StudentHomePresence::sendPresenceHeartbeat() {
  tx::detach(heartbeat(studentRepository_), "student home heartbeat");
}

// Touches nothing of the home, so that a beat racing the page's end is harmless.
QCoro::Task<> StudentHomePresence::heartbeat(std::shared_ptr<StudentRepository> students) {
  // A failed beat is not repeated here; the next tick takes its place.
  try {
    co_await students->sendPresenceHeartbeat();
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحديث حالة اتصال الطالب: ") +
                                            AppErrorMessage::safeMessage(e);
  }
}

void StudentHomePresence::loadUnreadNotificationsCount() {
  // Signed out, nothing is asked and the last count stays. A failed read keeps it too.
  if (!authRepository_->isSignedIn()) return;
  unreadLoad_->start<int>(
      notificationRepository_->getUnreadCount(),
      [this](int count) {
        unreadNotificationsCount_ = count;
        emit unreadCountChanged();
      },
      [](const std::exception& e) {
        qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل عدد الإشعارات: ") +
                                                AppErrorMessage::safeMessage(e);
      });
}
