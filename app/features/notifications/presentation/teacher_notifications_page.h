#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/rows_page.h"
#include "app/features/notifications/presentation/notification_centre.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QWidget>
#include <memory>

class NotificationRepository;

// The teacher's notification centre: the teacher's notifications, newest first, with their title
// and body as stored. Opening one marks it read, shows it in a dialog and reads the list again; a
// notification about a student's assignment submission points to the assignment. The page neither
// listens nor polls.
class TeacherNotificationsPage : public RowsPage {
  Q_OBJECT
 public:
  explicit TeacherNotificationsPage(AppServices& services, QWidget* parent = nullptr);

  const tx::JsonList& rows() const;

  // The icon of a row's type (lower-cased).
  static NotificationIcon notificationIcon(const tx::Json& row);
  // Teal for exactly "assignment_submission", blue otherwise.
  static QColor accentOf(const tx::Json& row);
  // "05/03/2026 • 09:07" in local time; empty when the value is missing or unreadable.
  static QString formatNotificationDate(const tx::Json& value);

 private:
  void loadNotifications();
  void render();
  InfoCardLook cardLook(const tx::Json& row) const;
  QCoro::Task<> openNotification(tx::Json row);
  void showNotificationDialog(const tx::Json& row);
  QCoro::Task<> markAllRead();

  AppServices& services_;
  std::shared_ptr<NotificationRepository> repository_;
  NotificationList* list_ = nullptr;
  QToolButton* markAllButton_ = nullptr;
};
