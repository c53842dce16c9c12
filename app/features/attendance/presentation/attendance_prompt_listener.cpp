/*
 * Shows a signed-in student the requests to confirm attendance, one dialog at a time, over the
 * child widget it wraps. A change of user drops the old user's state, leaves the old channel, then
 * subscribes for the new user and reads the unread backlog. Live and backlog prompts both pass
 * through showPrompt into one queue, from which processNextPrompt takes the next. The answer then
 * runs from the dialog through the confirmation and the read mark to finishPrompt, which frees the
 * screen for the next prompt. The flag `showing` stays set over that whole path.
 */
#include "app/features/attendance/presentation/attendance_prompt_listener.h"
#include "platform/ui/plain_text.h"

#include "app/core/data/channel_subscription.h"
#include "app/core/data/role_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_load.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "app/core/data/notification_repository.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace {
Q_LOGGING_CATEGORY(lcPrompts, "talvorix.attendance.prompts")

QString promptFailureText(const std::exception& error) {
  // Joins the failure's type name and text with a colon, for the debug log; text meant for the
  // student goes through AppErrorMessage::safeMessage instead.
  const tx::FailureInfo info = tx::describe(error);
  return info.typeName + QStringLiteral(": ") + info.text;
}

}  // namespace

// Backlog reading and the answer steps have a PageLoad each, as a dialog can open while the
// backlog is still being handed over. The layout takes over the child, and an empty widget stands
// in when there is none.
AttendancePromptListener::AttendancePromptListener(std::shared_ptr<AppServices> services, QWidget* child,
                                                   QWidget* parent)
    : QWidget(parent),
      child_(child),
      session(services->get<RoleRepository>()),
      attendance(services->get<AttendanceRepository>()),
      notifications(services->get<NotificationRepository>()),
      services(services),
      backlog(new PageLoad(this)),
      answer(new PageLoad(this)) {
  setObjectName(QStringLiteral("AttendancePromptListener"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_ ? child_ : new QWidget(this));

  // The event itself is ignored: attachForCurrentUser asks the session who is signed in, and
  // returns early when that user is already attached.
  authSubscription = session->watchAuth(
      this, [this](tx::AuthClient::Event) { tx::detach(attachForCurrentUser(), "attendance prompts"); });
  // Once the first frame is up (the root navigator is in place by then).
  QTimer::singleShot(0, this, [this] { tx::detach(attachForCurrentUser(), "attendance prompts"); });
}

AttendancePromptListener::~AttendancePromptListener() {
  disconnect(authSubscription);
  // Coroutines still waiting hold a guard from this token and test it before touching members
  // again.
  alive.reset();
}

// Order matters here. The answer is cancelled before the dialog is rejected, because a rejected
// dialog gives a code other than Confirm, which onAnswered would take as a refusal and mark the
// prompt read. The id leaves handledIds before shownId is cleared, since it is found through
// shownId.
void AttendancePromptListener::forgetPreviousUser() {
  backlog->cancel();
  answer->cancel();
  queue.clear();
  // The prompt on screen stays unanswered and unread, so it comes back for its student.
  if (showing) handledIds.remove(shownId);
  showing = false;
  shownId.clear();
  if (openPrompt) openPrompt->reject();
  openPrompt.clear();
}

QCoro::Task<> AttendancePromptListener::attachForCurrentUser() {
  const QString userId = session->currentUserId();
  if (userId == attachedUserId) co_return;

  forgetPreviousUser();
  QPointer<ChannelSubscription> old = subscription;
  subscription.clear();
  // Stored before the old channel goes, so that a second event for the same user does nothing.
  attachedUserId = userId;
  // Taken before the wait, since the listener may be destroyed while the old channel is leaving.
  const auto guard = alive.guard();
  if (old) {
    QCoro::Task<> leaving = old->leave();
    old->deleteLater();
    co_await std::move(leaving);
  }
  // An empty id means signed out: the old channel has been left and there is nothing to subscribe
  // to. The guard is tested first because the check after this one reads a member.
  if (!guard || userId.isEmpty()) co_return;
  // Another user change came while the old channel was leaving: that run attaches instead.
  if (attachedUserId != userId) co_return;

  subscription = attendance->watchConfirmationPrompts(channelPrefix + userId, userId, this,
                                                      [this](const AttendancePrompt& prompt) { showPrompt(prompt); });
  // Requests that came while the client was closed, newest first.
  backlog->start<QList<AttendancePrompt>>(
      attendance->getUnreadConfirmationPrompts(userId, backlogLimit),
      [this](QList<AttendancePrompt> prompts) {
        // The first prompt may open its dialog at once; the later ones then queue behind it in the
        // order received.
        for (const AttendancePrompt& prompt : prompts) showPrompt(prompt);
      },
      [](const std::exception& error) {
        qCDebug(lcPrompts).noquote() << QStringLiteral("Attendance prompt recovery failed: ") +
                                            promptFailureText(error);
      });
}

// Entry point for live and backlog prompts alike. The same prompt can arrive both ways, so an id
// already handled or still queued is ignored.
void AttendancePromptListener::showPrompt(const AttendancePrompt& prompt) {
  const QString id = prompt.id;
  if (id.isEmpty() || handledIds.contains(id)) return;
  for (const AttendancePrompt& queued : queue)
    if (queued.id == id) return;
  // Never another student's prompt.
  if (attachedUserId.isEmpty() || prompt.userId != attachedUserId) return;
  queue.append(prompt);
  if (!showing) processNextPrompt();
}

void AttendancePromptListener::processNextAfterFrame() {
  // After the closing dialog is gone.
  QTimer::singleShot(0, this, [this] { processNextPrompt(); });
}

// Takes prompts from the front of the queue until one needs a dialog or has expired, and does
// nothing while another is showing.
void AttendancePromptListener::processNextPrompt() {
  AttendancePrompt prompt;
  // Prompts that need no dialog and no wait are passed over at once.
  for (;;) {
    if (showing || queue.isEmpty()) return;
    prompt = queue.takeFirst();
    // Dropped without entering handledIds, so the prompt can still be shown when its own student
    // signs in.
    if (prompt.userId != session->currentUserId()) continue;
    if (prompt.requestId.isEmpty()) {
      handledIds.insert(prompt.id);  // stays unread: nothing to confirm
      continue;
    }
    break;
  }
  const QString id = prompt.id;
  const QString requestId = prompt.requestId;
  const std::optional<qint64> expiry = prompt.expiresAtMicros;

  // The clock is read in milliseconds and the expiry is in microseconds. At 5000 ms this gives
  // 5000000, so an expiry of 5000000 has passed while 5000001 still opens the dialog.
  const qint64 nowMicros = services->clock().nowUtc().toMSecsSinceEpoch() * 1000;
  if (expiry && *expiry <= nowMicros) {
    handledIds.insert(id);
    tx::detach(markExpiredRead(id), "attendance prompts");
    return;
  }

  showing = true;
  shownId = id;
  // Entered before the dialog opens, so a second copy arriving meanwhile is ignored; finishPrompt
  // or forgetPreviousUser takes it out again if the prompt has to come back.
  handledIds.insert(id);
  QPointer<QDialog> dialog = makeDialog(prompt);
  openPrompt = dialog;
  answer->start<int>(
      tx::openDialog(dialog), [this, id, requestId](int code) { onAnswered(id, requestId, code); },
      [this](const std::exception& error) { finishPrompt(AppErrorMessage::safeMessage(error)); });
}

// Runs without setting `showing`, as no dialog is involved. Success and failure both go on to the
// rest of the queue.
QCoro::Task<> AttendancePromptListener::markExpiredRead(QString id) {
  const auto guard = alive.guard();
  try {
    co_await notifications->markAsRead(id);
  } catch (const std::exception& error) {
    // The expired request stays unread; the rest of the queue should not wait for it.
    if (guard)
      qCDebug(lcPrompts).noquote() << QStringLiteral("Expired attendance prompt not marked read: ") +
                                          promptFailureText(error);
  }
  if (guard && !queue.isEmpty()) processNextAfterFrame();
}

// Any code but Confirm counts as a refusal: the prompt is marked read and no confirmation is sent.
// With Confirm, the read mark follows only after the confirmation succeeds, so a failed one leaves
// the prompt unread.
void AttendancePromptListener::onAnswered(QString id, QString requestId, int code) {
  openPrompt.clear();
  const auto failed = [this](const std::exception& error) { finishPrompt(AppErrorMessage::safeMessage(error)); };
  if (code != Confirm) {
    markAnsweredRead(id);
    return;
  }
  answer->start<bool>(
      attendance->confirmAttendance(requestId),
      [this, id](bool already) {
        showSnack(already ? QStringLiteral("حضورك مسجل مسبقًا.") : QStringLiteral("تم تأكيد حضورك بنجاح."));
        markAnsweredRead(id);
      },
      failed);
}

void AttendancePromptListener::markAnsweredRead(QString id) {
  answer->start(
      notifications->markAsRead(id), [this] { finishPrompt(std::nullopt); },
      [this](const std::exception& error) { finishPrompt(AppErrorMessage::safeMessage(error)); });
}

// Ends the current prompt, with no value when all went well. `showing` is cleared before the next
// prompt is scheduled, because processNextPrompt returns at once while it is set.
void AttendancePromptListener::finishPrompt(std::optional<QString> failure) {
  if (failure) {
    // Shown again the next time the backlog is read.
    handledIds.remove(shownId);
    showSnack(QStringLiteral("تعذر تأكيد الحضور: ") + *failure);
  }
  showing = false;
  shownId.clear();
  if (!queue.isEmpty()) processNextAfterFrame();
}

void AttendancePromptListener::showSnack(const QString& text) { tx::SnackBar::show(promptContext(), text); }

QWidget* AttendancePromptListener::promptContext() { return child_ ? child_ : this; }

QDialog* AttendancePromptListener::makeDialog(const AttendancePrompt& prompt) {
  auto* dialog = new QDialog(promptContext()->window());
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
  auto* icon = tx::plainLabel({}, dialog);
  icon->setObjectName(QStringLiteral("attendancePromptIcon"));
  icon->setPixmap(appIconPixmap(AppIcon::Checklist, 26, QColor(0x21, 0x96, 0xF3)));
  auto* title = tx::plainLabel(QStringLiteral("تأكيد الحضور"), dialog);
  title->setObjectName(QStringLiteral("attendancePromptTitle"));
  QFont f = title->font();
  f.setPixelSize(20);
  f.setBold(true);
  title->setFont(f);
  titleRow->addWidget(icon);
  titleRow->addWidget(title, 1);

  // The standard sentence is used only when the prompt has no body at all; an empty body stays
  // empty.
  QString text = prompt.body.value_or(QStringLiteral("يرجى تأكيد حضورك في الحصة."));
  if (prompt.expiresAtMicros)
    text += QStringLiteral("\n\nينتهي الطلب: ") + ValueText::localMicrosText(*prompt.expiresAtMicros);
  auto* body = tx::plainLabel(text, dialog);
  body->setObjectName(QStringLiteral("attendancePromptText"));
  // The body comes with the prompt, so any markup in it is shown as typed.
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);

  auto* cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
  cancel->setObjectName(QStringLiteral("attendancePromptCancel"));
  cancel->setProperty("variant", "text");
  auto* confirm = new QPushButton(appIcon(AppIcon::CheckCircle, Qt::white, 20), QStringLiteral("تأكيد الحضور"), dialog);
  confirm->setObjectName(QStringLiteral("attendancePromptConfirm"));
  confirm->setProperty("variant", "filled");
  // The code given to done() is what reaches onAnswered through the opened dialog.
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(Cancel); });
  connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(Confirm); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);

  layout->addLayout(titleRow);
  layout->addWidget(body);
  layout->addLayout(buttons);
  // The prompt opens by itself, over whatever the student is typing: the keyboard starts on the
  // dialog, not on a button, so that an Enter or a Space meant for the page answers nothing. Tab
  // goes on to "إلغاء" and "تأكيد الحضور", which Enter and Space then press.
  dialog->setFocusPolicy(Qt::StrongFocus);
  dialog->setFocus(Qt::OtherFocusReason);
  return dialog;
}
