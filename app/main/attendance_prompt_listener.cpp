/*
 * Wraps the app's content and shows a modal dialog when the signed-in student receives an
 * attendance request. Auth events make it attach to the current user: it opens a live channel,
 * then reads the unread backlog, and rows from both go into one queue. A single pass at a time
 * shows a dialog, sends the confirmation and marks the notification read. Since the user can
 * change, or this widget can go, during any wait, coroutines check a life guard and a user
 * generation after resuming, and handled ids keep a row from being shown twice.
 */
#include "app/main/attendance_prompt_listener.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/routing/app_router.h"
#include "app/core/widgets/icons.h"
#include "app/features/notifications/data/notification_repository.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

using tx::Json;

namespace {
Q_LOGGING_CATEGORY(lcPrompts, "talvorix.attendance.prompts")

const QString kBacklogColumns = QStringLiteral("id,user_id,title,body,type,data,is_read,created_at");

QString failureText(const std::exception_ptr& error) {
  const tx::FailureInfo info = tx::describe(error);
  return info.typeName + QStringLiteral(": ") + info.text;
}

// The client's shared backend client, or null before start-up has made it.
tx::BackendClient* sharedClient() {
  return tx::BackendClient::hasInstance() ? &tx::BackendClient::instance() : nullptr;
}

QString currentUserId() {
  tx::BackendClient* client = sharedClient();
  return client ? client->auth().currentUserId() : QString();
}

// Pads with zeros on the left: 7 becomes "07", and 123 would stay as it is, since the width is
// only a minimum.
QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
QString threeDigits(qint64 n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }
QString fourDigits(int year) {
  const int absolute = qAbs(year);
  const QString sign = year < 0 ? QStringLiteral("-") : QString();
  if (absolute >= 1000) return sign + QString::number(absolute);
  return sign + QStringLiteral("%1").arg(absolute, year < 0 ? 3 : 4, 10, QLatin1Char('0'));
}

}  // namespace

// --- timestamps ---------------------------------------------------------------------------------

std::optional<PromptInstant> AttendancePromptListener::parseTimestamp(const QString& text) {
  // A date alone is enough, and a zone can follow only a time. The separators are optional, so
  // "20240305T0910Z" matches as well. Groups 1 to 7 are the fields from year to fraction, 8 is the
  // whole zone, 9 its sign, and 10 and 11 its hours and minutes. Groups that took no part come
  // back empty and read as 0 below.
  static const QRegularExpression pattern(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int year = m.captured(1).toInt();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  const qint64 hour = m.captured(4).toLongLong();
  const qint64 minute = m.captured(5).toLongLong();
  const qint64 second = m.captured(6).toLongLong();
  // Up to six fraction digits count; more are cut off.
  qint64 fraction = 0;
  const QString digits = m.captured(7);
  // Missing digits count as zeros on the right: "5" becomes 500000, which is 500 ms and 0 µs, and
  // "1234567" becomes 123456, which is 123 ms and 456 µs.
  for (int i = 0; i < 6; ++i) fraction = fraction * 10 + (i < digits.size() ? digits[i].digitValue() : 0);
  const qint64 millis = fraction / 1000;
  const qint64 micros = fraction % 1000;

  // Fields past their range roll over into the next unit, as the backend's clients read them.
  const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
  if (!date.isValid()) return std::nullopt;
  const qint64 timeMs = ((hour * 60 + minute) * 60 + second) * 1000 + millis;
  qint64 epochMs = 0;
  if (m.captured(8).isEmpty()) {
    // No zone means local time. In-range fields are read as a wall-clock time, which stays right
    // on days when the clocks change, where adding milliseconds to midnight would be an hour off.
    if (hour < 24 && minute < 60 && second < 60) {
      epochMs = QDateTime(date, QTime(int(hour), int(minute), int(second), int(millis)), Qt::LocalTime)
                    .toMSecsSinceEpoch();
    } else {
      // QTime cannot hold values such as hour 24, so these are added to local midnight: 24:30 on
      // the 5th becomes 00:30 on the 6th.
      epochMs = QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(timeMs).toMSecsSinceEpoch();
    }
  } else {
    qint64 offsetMinutes = 0;
    if (!m.captured(9).isEmpty()) {
      // "+02:30" gives 150 minutes, subtracted below because a zone ahead of UTC reaches the same
      // clock time earlier: 10:00+02:30 is 07:30 UTC. "Z" has no sign group and leaves the offset
      // at 0.
      offsetMinutes = m.captured(10).toLongLong() * 60 + m.captured(11).toLongLong();
      if (m.captured(9) == QLatin1String("-")) offsetMinutes = -offsetMinutes;
    }
    epochMs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + timeMs - offsetMinutes * 60000;
  }
  return PromptInstant{epochMs * 1000 + micros};
}

QString AttendancePromptListener::formatLocal(const PromptInstant& moment) {
  qint64 ms = moment.microsSinceEpoch / 1000;
  qint64 micros = moment.microsSinceEpoch % 1000;
  // C++ division rounds towards zero, so moments before 1970 leave a negative rest: -1 µs splits
  // into 0 ms and -1 µs, and is turned into -1 ms and 999 µs here.
  if (micros < 0) {
    micros += 1000;
    ms -= 1;
  }
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  const QDate d = local.date();
  const QTime t = local.time();
  QString out = fourDigits(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') +
                twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(t.hour()) + QLatin1Char(':') +
                twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()) + QLatin1Char('.') +
                threeDigits(t.msec());
  if (micros != 0) out += threeDigits(micros);
  return out;
}

// --- the listener -------------------------------------------------------------------------------

AttendancePromptListener::AttendancePromptListener(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
  setObjectName(QStringLiteral("AttendancePromptListener"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_ ? child_ : new QWidget(this));

  // Any auth event may trigger the attach, since it returns at once when the user id has not
  // changed. Without a client yet there is nothing to connect to, and only the timer below runs
  // it.
  if (tx::BackendClient* client = sharedClient()) {
    authSubscription = connect(&client->auth(), &tx::AuthClient::authStateChanged, this,
                               [this](tx::AuthClient::Event) { tx::detach(attachForCurrentUser(), "attendance prompts"); });
  }
  // Once the first frame is up (the root navigator is in place by then).
  QTimer::singleShot(0, this, [this] { tx::detach(attachForCurrentUser(), "attendance prompts"); });
}

// Resetting alive makes the guards held by suspended coroutines turn false, so they stop on
// resuming and do not touch members of a destroyed listener.
AttendancePromptListener::~AttendancePromptListener() {
  disconnect(authSubscription);
  alive.reset();
}

void AttendancePromptListener::forgetPreviousUser() {
  // The generation must move on before the dialog is rejected. processNextPrompt() treats an
  // answer other than Confirm as a refusal and marks the request read, unless it sees that the
  // user has changed. handledIds is kept across users.
  userGeneration.next();
  queue.clear();
  // The dialog's own pass sees the new generation and leaves the request unread and unhandled.
  if (openPrompt) openPrompt->reject();
}

QCoro::Task<> AttendancePromptListener::attachForCurrentUser() {
  const QString userId = currentUserId();
  if (userId == attachedUserId) co_return;

  forgetPreviousUser();
  QPointer<ChannelSubscription> old = subscription;
  subscription.clear();
  // Stored before the old channel goes, so that a second event for the same user does nothing.
  attachedUserId = userId;
  const auto guard = alive.guard();
  if (old) {
    // The leave is started and the deletion queued before the await, so nothing touches the old
    // channel after the suspension, when this listener may itself be gone.
    QCoro::Task<> leaving = old->leave();
    old->deleteLater();
    co_await std::move(leaving);
  }
  if (!guard || userId.isEmpty()) co_return;
  // Another user change came while the old channel was leaving: that run attaches instead.
  if (attachedUserId != userId) co_return;
  tx::BackendClient* client = sharedClient();
  if (!client) co_return;

  // The live channel is opened before the backlog is read, so a request arriving between the two
  // is not lost. If both deliver it, showPrompt() drops the second copy by its id.
  subscription = new ChannelSubscription(*client, channelPrefix + userId, this);
  subscription
      ->onInsert(QStringLiteral("public"), QStringLiteral("notifications"), QString(),
                 [this, userId](const Json& row) { onInsert(userId, row); })
      .join();

  // Requests that came while the client was closed, newest first.
  try {
    const tx::JsonList rows = co_await client->from(QStringLiteral("notifications"))
                                  .select(kBacklogColumns)
                                  .eq(QStringLiteral("user_id"), userId)
                                  .eq(QStringLiteral("type"), promptType)
                                  .eq(QStringLiteral("is_read"), false)
                                  .order(QStringLiteral("created_at"), tx::Order::Descending)
                                  .limit(backlogLimit)
                                  .list();
    if (!guard) co_return;
    for (const Json& row : rows) showPrompt(row);
  } catch (const std::exception&) {
    // A failed read costs only the backlog: the channel opened above stays in place and still
    // delivers new requests.
    if (!guard) co_return;
    qCDebug(lcPrompts).noquote() << QStringLiteral("Attendance prompt recovery failed: ") +
                                        failureText(std::current_exception());
  }
}

// Checks against the user the channel was opened for, captured at subscription; showPrompt() then
// compares the row with the user attached now.
void AttendancePromptListener::onInsert(const QString& channelUserId, const Json& row) {
  if (tx::textOf(row, "user_id") != channelUserId) return;
  if (tx::textOf(row, "type") != promptType) return;
  showPrompt(Json(row));
}

void AttendancePromptListener::showPrompt(const Json& row) {
  const QString id = tx::textOf(row, "id");
  // A row without an id could be neither told apart from its copies nor marked read later, so it
  // is ignored.
  if (id.isEmpty() || handledIds.contains(id)) return;
  for (const Json& queued : queue)
    if (tx::textOf(queued, "id") == id) return;
  // A late row of a previous user (a backlog read that finished after a user change) is not theirs
  // to see.
  if (attachedUserId.isEmpty() || tx::textOf(row, "user_id") != attachedUserId) return;
  queue.append(row);
  if (!showing) tx::detach(processNextPrompt(), "attendance prompts");
}

void AttendancePromptListener::processNextAfterFrame() {
  // After the closing dialog is gone.
  QTimer::singleShot(0, this, [this] { tx::detach(processNextPrompt(), "attendance prompts"); });
}

QCoro::Task<> AttendancePromptListener::processNextPrompt() {
  const auto guard = alive.guard();
  Json row;
  QString id;
  QString requestId;
  std::optional<PromptInstant> expiry;
  // Rows that need no dialog and no wait are passed over at once.
  for (;;) {
    // Nothing suspends between this check and the point where showing is set, so two passes cannot
    // both open a dialog.
    if (showing || queue.isEmpty()) co_return;
    row = queue.takeFirst();
    id = tx::textOf(row, "id");
    if (tx::textOf(row, "user_id") != currentUserId()) continue;  // never another student's prompt
    const Json* data = row.contains("data") && row["data"].is_object() ? &row["data"] : nullptr;
    requestId = data ? tx::textOf(*data, "request_id") : QString();
    if (requestId.isEmpty()) {
      handledIds.insert(id);  // stays unread: nothing to confirm
      continue;
    }
    // A missing or unreadable expiry leaves this empty, and the request then never counts as
    // expired and its dialog names no end time.
    expiry = parseTimestamp(tx::textOf(*data, "expires_at"));
    break;
  }

  const qint64 nowMicros = tx::Clock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
  // A request whose expiry equals the current moment is already expired. It is marked read without
  // a dialog.
  if (expiry && expiry->microsSinceEpoch <= nowMicros) {
    handledIds.insert(id);
    try {
      tx::BackendClient& client = tx::BackendClient::instance();
      co_await NotificationRepository(client).markAsRead(id);
    } catch (const std::exception&) {
      // The expired request stays unread; the rest of the queue should not wait for it.
      if (guard)
        qCDebug(lcPrompts).noquote() << QStringLiteral("Expired attendance prompt not marked read: ") +
                                            failureText(std::current_exception());
    }
    if (guard && !queue.isEmpty()) processNextAfterFrame();
    co_return;
  }

  showing = true;
  handledIds.insert(id);
  QWidget* context = rootNavigatorKey().currentContext();
  if (!context) {
    showing = false;
    // Back to the front, so the row keeps its turn. Its id is already in handledIds, but the loop
    // above does not consult that set, so a later pass can still show it.
    queue.prepend(row);
    co_return;
  }

  // Remembered to tell, after each long wait, whether the answer still belongs to the student who
  // was asked.
  const quint64 generation = userGeneration.current();
  QPointer<QDialog> dialog = makeDialog(context, row, expiry);
  openPrompt = dialog;
  const int answer = co_await tx::openDialog(dialog);
  if (!guard) co_return;
  openPrompt.clear();

  std::exception_ptr failure;
  bool dropped = !userGeneration.isCurrent(generation);
  if (!dropped) {
    try {
      if (answer == Confirm) {
        AttendanceRepository attendance(tx::BackendClient::instance());
        const Json reply = co_await attendance.confirmAttendanceRequest(requestId);
        if (!guard) co_return;
        // The user may have changed while the confirmation was on its way. Then the new user sees
        // no message about it and the notification is not marked read.
        dropped = !userGeneration.isCurrent(generation);
        if (!dropped) {
          const bool already = reply.is_object() && reply.contains("already_registered") &&
                               reply["already_registered"].is_boolean() && reply["already_registered"].get<bool>();
          // Looked up again because the widget found before the dialog may have gone during the
          // waits.
          if (QWidget* ctx = rootNavigatorKey().currentContext())
            tx::SnackBar::show(ctx, already ? QStringLiteral("حضورك مسجل مسبقًا.") : QStringLiteral("تم تأكيد حضورك بنجاح."));
        }
      }
      // Reached after a cancel too: declining sends nothing to the attendance service, but still
      // marks the request read.
      if (!dropped) {
        NotificationRepository notifications(tx::BackendClient::instance());
        co_await notifications.markAsRead(id);
        if (!guard) co_return;
      }
    } catch (const std::exception&) {
      if (!guard) co_return;
      failure = std::current_exception();
    }
  }

  if (dropped) {
    // Its student changed meanwhile: the request stays unread and comes back for them.
    handledIds.remove(id);
  } else if (failure) {
    // Released, so the same request can be shown again if its row is delivered once more.
    handledIds.remove(id);
    if (QWidget* ctx = rootNavigatorKey().currentContext())
      tx::SnackBar::show(ctx, QStringLiteral("تعذر تأكيد الحضور: ") + AppErrorMessage::safeMessage(failure));
  }
  // Cleared only after the confirmation has been dealt with, so requests arriving in the meantime
  // wait in the queue instead of opening a second dialog.
  showing = false;
  if (!queue.isEmpty()) processNextAfterFrame();
}

QDialog* AttendancePromptListener::makeDialog(QWidget* context, const Json& row,
                                              const std::optional<PromptInstant>& expiry) {
  auto* dialog = new QDialog(context->window());
  dialog->setObjectName(QStringLiteral("attendancePromptDialog"));
  dialog->setWindowTitle(QStringLiteral("تأكيد الحضور"));
  dialog->setModal(true);
  dialog->setMinimumWidth(380);
  // Answered only through its buttons.
  dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(16);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* icon = new QLabel(dialog);
  icon->setObjectName(QStringLiteral("attendancePromptIcon"));
  icon->setPixmap(appIconPixmap(AppIcon::Checklist, 26, QColor(0x21, 0x96, 0xF3)));
  auto* title = new QLabel(QStringLiteral("تأكيد الحضور"), dialog);
  title->setObjectName(QStringLiteral("attendancePromptTitle"));
  QFont f = title->font();
  f.setPixelSize(20);
  f.setBold(true);
  title->setFont(f);
  titleRow->addWidget(icon);
  titleRow->addWidget(title, 1);

  // Only a missing or null body gets the default sentence; an empty string from the server is
  // shown as it is.
  const bool hasBody = row.contains("body") && !row["body"].is_null();
  QString text = hasBody ? tx::textOf(row, "body") : QStringLiteral("يرجى تأكيد حضورك في الحصة.");
  if (expiry) text += QStringLiteral("\n\nينتهي الطلب: ") + formatLocal(*expiry);
  auto* body = new QLabel(text, dialog);
  body->setObjectName(QStringLiteral("attendancePromptText"));
  // The body comes from the server, and a QLabel would otherwise guess its format; this way any
  // markup in it appears as ordinary characters.
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);

  auto* cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
  cancel->setObjectName(QStringLiteral("attendancePromptCancel"));
  cancel->setProperty("variant", "text");
  auto* confirm = new QPushButton(appIcon(AppIcon::CheckCircle, Qt::white, 20), QStringLiteral("تأكيد الحضور"), dialog);
  confirm->setObjectName(QStringLiteral("attendancePromptConfirm"));
  confirm->setProperty("variant", "filled");
  confirm->setDefault(true);
  // The code passed to done() is what processNextPrompt() gets from openDialog() and compares with
  // Confirm.
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(Cancel); });
  connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(Confirm); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);

  layout->addLayout(titleRow);
  layout->addWidget(body);
  layout->addLayout(buttons);
  return dialog;
}
