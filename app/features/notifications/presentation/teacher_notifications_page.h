#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/held_views.h"
#include "app/features/notifications/presentation/notification_centre.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>

class NotificationRepository;

// The teacher's notification centre: the teacher's notifications, newest first, with their title
// and body as stored. Opening one marks it read, shows it in a dialog and reads the list again; a
// notification about a student's assignment submission points to the assignment. The page neither
// listens nor polls.
class TeacherNotificationsPage : public HeldRowsPage<NotificationRow> {
  Q_OBJECT
 public:
  explicit TeacherNotificationsPage(AppServices& services, QWidget* parent = nullptr);

  const HeldRows<NotificationRow>& rows() const;

  // The icon of a row's type (lower-cased).
  static NotificationIcon notificationIcon(const NotificationRow& row);
  // Teal for exactly "assignment_submission", blue otherwise.
  static QColor accentOf(const NotificationRow& row);
  // "05/03/2026 • 09:07" in local time; empty when the moment is missing or unreadable.
  static QString formatNotificationDate(const std::optional<QDateTime>& moment);

 private:
  void loadNotifications();
  void render();
  InfoCardLook cardLook(const NotificationRow& row) const;
  QCoro::Task<> openNotification(Held<NotificationRow> row);
  void showNotificationDialog(const NotificationRow& row);
  QCoro::Task<> markAllRead();

  AppServices& services_;
  std::shared_ptr<NotificationRepository> repository_;
  NotificationList* list_ = nullptr;
  QToolButton* markAllButton_ = nullptr;
};
