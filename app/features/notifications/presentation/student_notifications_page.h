#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/rows_page.h"
#include "app/features/notifications/presentation/notification_centre.h"
#include "app/core/widgets/write_action.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QWidget>
#include <memory>
#include <optional>

class NotificationRepository;

// The student's notification centre: the student's notifications, newest first, with titles and
// bodies cleaned of the technical texts the backend may put into them. Opening one marks it read
// and takes the student to what it is about (a course, an assignment, the schedule, a lesson or an
// exam) or shows it in a dialog; an attendance request can be confirmed or dismissed from its card.
// The page neither listens nor polls: what arrives while it is open shows after a reload.
class StudentNotificationsPage : public RowsPage {
  Q_OBJECT
 public:
  explicit StudentNotificationsPage(AppServices& services, QWidget* parent = nullptr);

  const tx::JsonList& rows() const;

  // The texts a card and the dialog show.
  static QString notificationTitle(const tx::Json& row);
  static QString notificationBody(const tx::Json& row);
  static bool containsTechnicalFields(const QString& text);
  static NotificationIcon notificationIcon(const tx::Json& type);
  // "05/03/2026 - 09:07" in local time; empty when the value is missing or unreadable.
  static QString formatDate(const tx::Json& value);

 private:
  void loadNotifications();
  void render();
  InfoCardLook cardLook(const tx::Json& row) const;
  void pressed(int row, const QString& button);
  QCoro::Task<> showNotification(tx::Json row);
  void showNotificationDialog(const tx::Json& row);
  // The write that marks a row read; the row is busy while it runs.
  WriteSpec markSpec(const QString& id);
  QCoro::Task<> markAsRead(tx::Json row);
  QCoro::Task<> dismissAttendanceRequest(tx::Json row);
  QCoro::Task<> confirmAttendanceFromNotification(tx::Json row);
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
