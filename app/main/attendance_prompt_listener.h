#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class ChannelSubscription;

// A moment read from a backend timestamp text, to the microsecond.
struct PromptInstant {
  qint64 microsSinceEpoch = 0;
  bool operator<=(const PromptInstant& other) const { return microsSinceEpoch <= other.microsSinceEpoch; }
};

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
  explicit AttendancePromptListener(QWidget* child, QWidget* parent = nullptr);
  ~AttendancePromptListener() override;

  QWidget* child() const { return child_; }
  // Rows waiting for their dialog (diagnostics and tests).
  int queuedCount() const { return int(queue.size()); }
  QString attachedUser() const { return attachedUserId; }

  // A timestamp text as the backend and its clients write it (date, optional time with up to six
  // fraction digits, optional zone; no zone means local time); none when it does not parse.
  static std::optional<PromptInstant> parseTimestamp(const QString& text);
  // The moment in local time: "2025-03-07 12:05:00.000", with three more digits when the
  // microseconds are not zero.
  static QString formatLocal(const PromptInstant& moment);

 private:
  QCoro::Task<> attachForCurrentUser();
  void showPrompt(const tx::Json& row);
  QCoro::Task<> processNextPrompt();
  void processNextAfterFrame();
  void onInsert(const QString& channelUserId, const tx::Json& row);
  void forgetPreviousUser();
  QDialog* makeDialog(QWidget* context, const tx::Json& row, const std::optional<PromptInstant>& expiry);

  QWidget* child_;
  // The attached user's channel; it goes with the listener.
  QPointer<ChannelSubscription> subscription;
  QMetaObject::Connection authSubscription;
  QString attachedUserId;
  QSet<QString> handledIds;
  QList<tx::Json> queue;
  bool showing = false;

  QPointer<QDialog> openPrompt;
  // Bumped whenever the attached user changes: outcomes of the previous user's prompt are dropped.
  tx::Generation userGeneration;
  tx::AliveToken alive;
};
