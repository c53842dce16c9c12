#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "platform/async/async.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AttendanceRepository;
class NotificationRepository;
class RoleRepository;

// Turns the teacher's attendance-confirmation requests into dialogs over whatever page the
// student is on. It sits once around the root navigator, so it outlives every page: it listens on
// the signed-in user's own realtime channel for new requests, picks up the unread ones that came
// while the client was closed, and shows them one at a time. The student's answer is sent through
// the attendance repository and the notification is marked read either way.
//
// A prompt is private to its student: when another user signs in (or the user signs out) the
// queue and an open dialog of the previous user are dropped, unanswered and unread, so they come
// back the next time that user signs in.
class AttendancePromptListener : public QWidget {
  Q_OBJECT
 public:
  static inline const QString channelPrefix = QStringLiteral("attendance-prompts-");
  static inline const QString promptType = QStringLiteral("attendance_confirmation");
  static constexpr int backlogLimit = 10;

  // The dialog's answers (its result codes); a dialog closed otherwise answers Rejected.
  enum Answer { Confirm = QDialog::Accepted, Cancel = 2 };

  // child: the navigator that shows every page; the listener takes it over.
  AttendancePromptListener(std::shared_ptr<AppServices> services, QWidget* child, QWidget* parent = nullptr);
  ~AttendancePromptListener() override;

  QWidget* child() const { return child_; }
  // Rows waiting for their dialog (diagnostics and tests).
  int queuedCount() const { return int(queue.size()); }
  QString attachedUser() const { return attachedUserId; }

 private:
  QCoro::Task<> attachForCurrentUser();
  void showPrompt(const AttendancePrompt& prompt);
  void processNextPrompt();
  void processNextAfterFrame();
  void forgetPreviousUser();
  QCoro::Task<> markExpiredRead(QString id);
  void onAnswered(QString id, QString requestId, int answer);
  void markAnsweredRead(QString id);
  void finishPrompt(std::optional<QString> failure);
  // Dialogs and snack bars go over the pages the listener wraps.
  QWidget* promptContext();
  void showSnack(const QString& text);
  QDialog* makeDialog(const AttendancePrompt& prompt);

  QWidget* child_;
  std::shared_ptr<RoleRepository> session;
  std::shared_ptr<AttendanceRepository> attendance;
  std::shared_ptr<NotificationRepository> notifications;
  std::shared_ptr<AppServices> services;
  // The attached user's channel; it goes with the listener.
  QPointer<ChannelSubscription> subscription;
  QMetaObject::Connection authSubscription;
  QString attachedUserId;
  QSet<QString> handledIds;
  QList<AttendancePrompt> queue;
  bool showing = false;
  QString shownId;

  QPointer<QDialog> openPrompt;
  // The backlog read, and the steps of the prompt on screen (its dialog, the answer, the marking):
  // a user change cancels both, so nothing of the previous user's prompts lands afterwards.
  PageLoad* backlog;
  PageLoad* answer;
  tx::AliveToken alive;
};
