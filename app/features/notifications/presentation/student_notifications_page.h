#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/held_views.h"
#include "app/features/notifications/presentation/notification_centre.h"
#include "app/core/widgets/write_action.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>
#include <optional>

class NotificationRepository;

// The student's notification centre: the student's notifications, newest first, with titles and
// bodies cleaned of the technical texts the backend may put into them. Opening one marks it read
// and takes the student to what it is about (a course, an assignment, the schedule, a lesson or an
// exam) or shows it in a dialog; an attendance request can be confirmed or dismissed from its card.
// The page neither listens nor polls: what arrives while it is open shows after a reload.
class StudentNotificationsPage : public HeldRowsPage<NotificationRow> {
  Q_OBJECT
 public:
  explicit StudentNotificationsPage(AppServices& services, QWidget* parent = nullptr);

  const HeldRows<NotificationRow>& rows() const;

  // The texts a card and the dialog show.
  static QString notificationTitle(const NotificationRow& row);
  static QString notificationBody(const NotificationRow& row);
  static bool containsTechnicalFields(const QString& text);
  // The icon of a type in its text form.
  static NotificationIcon notificationIcon(const QString& type);
  // "05/03/2026 - 09:07" in local time; empty when the moment is missing or unreadable.
  static QString formatDate(const std::optional<QDateTime>& moment);

 private:
  void loadNotifications();
  void render();
  InfoCardLook cardLook(const NotificationRow& row) const;
  void pressed(int row, const QString& button);
  QCoro::Task<> showNotification(Held<NotificationRow> row);
  void showNotificationDialog(const NotificationRow& row);
  // The write that marks a row read; the row is busy while it runs.
  WriteSpec markSpec(const QString& id);
  QCoro::Task<> markAsRead(Held<NotificationRow> row);
  QCoro::Task<> dismissAttendanceRequest(Held<NotificationRow> row);
  QCoro::Task<> confirmAttendanceFromNotification(Held<NotificationRow> row);
  void showAttendanceMessage(const QString& text, bool isError = false);
  QCoro::Task<> markAllAsRead();
  // Every row whose id is this one (every row when none is given) reads as read, without a reload.
  void markReadLocally(const std::optional<QString>& id);

  AppServices& services_;
  std::shared_ptr<NotificationRepository> repository_;
  bool markingAll_ = false;

  NotificationList* list_ = nullptr;
  IconButton* markAllButton_ = nullptr;
};
