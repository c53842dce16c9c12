#include "app/core/widgets/write_action.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"

#include <QLabel>

#include <algorithm>

namespace {

// Marks the controls a change keeps busy, so a second start from the same control is refused
// also where the control itself stays enabled (a field the change reads, say).
const char* const kWritingProperty = "_talvorixWriting";

// The property counts the changes running from the control, so that it is let go by the last of
// changes that run side by side, not by the first to end.
void setWriteControlBusy(QWidget* control, bool busy, const QString& busyText) {
  if (!control) return;
  const int running = std::max(0, control->property(kWritingProperty).toInt() + (busy ? 1 : -1));
  control->setProperty(kWritingProperty, running);
  if (!busy && running > 0) return;
  if (auto* button = qobject_cast<IconButton*>(control)) {
    button->setBusy(busy, busyText);
    return;
  }
  control->setEnabled(!busy);
}

bool writeRefused(const WriteSpec& spec) {
  if (!spec.startsBeside && isWriting(spec.control)) return true;
  if (spec.rows && spec.rows->isBusy(spec.rowKey)) return true;
  if (spec.dialog && spec.dialog->isSaving()) return true;
  return false;
}

void beginWrite(const WriteSpec& spec) {
  if (spec.rows) spec.rows->hold(spec.rowKey);
  if (spec.dialog) spec.dialog->setSaving(true, spec.busyText);
  setWriteControlBusy(spec.control, true, spec.busyText);
  if (spec.inlineLabel) spec.inlineLabel->hide();
}

void endWrite(const WriteSpec& spec) {
  setWriteControlBusy(spec.control, false, {});
  if (spec.dialog) spec.dialog->setSaving(false, {});
  if (spec.rows) spec.rows->release(spec.rowKey);
}

void showWriteOutcome(QWidget* over, const WriteSpec& spec, const QString& text, bool ok) {
  if (!ok && spec.tellFailure) {
    spec.tellFailure(text);
    return;
  }
  if (spec.inlineLabel) {
    spec.inlineLabel->setText(text);
    spec.inlineLabel->setVisible(!text.isEmpty());
    return;
  }
  if (text.isEmpty()) return;
  if (ok) {
    tx::SnackBar::show(over, text, spec.successDuration, spec.successColor);
    return;
  }
  if (spec.dialog && !spec.failureColor.isValid()) {
    tx::SnackBar::hideCurrent(over);
    spec.dialog->tellFailure(text);
    return;
  }
  tx::SnackBar::show(over, text, spec.failureDuration, spec.failureColor);
}

// Ends the change's busy state; the page's own showing of it only while the page is there.
void endWriteSeen(const WriteSpec& spec, const QPointer<QWidget>& page) {
  endWrite(spec);
  if (spec.running && page) spec.running(false);
}

QCoro::Task<> awaitUnseen(QCoro::Task<> change) {
  try {
    co_await std::move(change);
  } catch (...) {
  }
}

}  // namespace

bool isWriting(const QWidget* control) { return control && control->property(kWritingProperty).toInt() > 0; }

std::function<QString(const std::exception&)> byFailureKind(QString network, QString other) {
  return [network = std::move(network), other = std::move(other)](const std::exception& e) {
    if (AppErrorMessage::isNetworkError(e)) return network.isEmpty() ? AppErrorMessage::networkMessage : network;
    return other.isEmpty() ? AppErrorMessage::safeMessage(e) : other;
  };
}

namespace {

QCoro::Task<bool> runWriteAs(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec, bool mayRefuse) {
  QPointer<QWidget> pageAlive(page);
  // A change typed in a form belongs to the form: the form going is what leaves it unseen.
  QPointer<QWidget> alive = spec.dialog ? QPointer<QWidget>(spec.dialog.data()) : pageAlive;
  if (!alive || (mayRefuse && writeRefused(spec))) co_return false;
  if (spec.confirm) {
    QCoro::Task<bool> asking = askConfirm(alive, *spec.confirm);
    const bool yes = co_await std::move(asking);
    // A tap made while the question was open may have started the same change meanwhile.
    if (!yes || !alive || writeRefused(spec)) co_return false;
  }
  beginWrite(spec);
  if (spec.running) spec.running(true);
  bool ok = true;
  QString failure;
  std::exception_ptr failed;
  try {
    QCoro::Task<> running = change();
    co_await std::move(running);
  } catch (const std::exception& e) {
    ok = false;
    failure = spec.failureText ? spec.failureText(e) : AppErrorMessage::safeMessage(e);
    failed = std::current_exception();
  }
  if (spec.seenOutcome && alive) {
    QCoro::Task<> seeing = awaitUnseen(spec.seenOutcome(failed));
    co_await std::move(seeing);
  }
  const bool held = ok && spec.heldUntilLoaded && spec.reload && pageAlive && alive;
  if (!held) endWriteSeen(spec, pageAlive);
  if (!alive) co_return ok;
  // A form's outcome shows over the window it was opened from, which stays when it closes.
  QWidget* over =
      spec.dialog ? (spec.dialog->parentWidget() ? spec.dialog->parentWidget() : spec.dialog.data()) : alive.data();
  if (!ok) {
    if (!spec.seenOutcome) showWriteOutcome(over, spec, spec.failureLead + failure, false);
    co_return false;
  }
  if (spec.applied && pageAlive) spec.applied();
  if (spec.dialog) spec.dialog->accept();
  const QString successText = spec.seenOutcome      ? QString()
                              : spec.successWording ? spec.successWording()
                                                    : spec.successText;
  if (spec.shownBy && !successText.isEmpty()) {
    QPointer<QWidget> shownOver(over);
    spec.shownBy->afterNext([shownOver, spec, successText] {
      if (shownOver) showWriteOutcome(shownOver, spec, successText, true);
    });
  } else if (!spec.seenOutcome) {
    showWriteOutcome(over, spec, successText, true);
  }
  if (spec.reload && pageAlive) spec.reload();
  if (held) {
    if (pageAlive && spec.heldUntilLoaded)
      spec.heldUntilLoaded->afterNext([spec, pageAlive] { endWriteSeen(spec, pageAlive); });
    else endWriteSeen(spec, pageAlive);
  }
  co_return true;
}

}  // namespace

QCoro::Task<bool> runWrite(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec) {
  QCoro::Task<bool> running = runWriteAs(page, std::move(change), std::move(spec), true);
  co_return co_await std::move(running);
}

QCoro::Task<bool> runWrite(QWidget* page, QCoro::Task<> change, WriteSpec spec) {
  // Already sent: there is nothing left to ask or refuse, and its outcome is shown like any other.
  spec.confirm.reset();
  bool taken = false;
  std::function<QCoro::Task<>()> started = [&change, &taken] {
    taken = true;
    return std::move(change);
  };
  QCoro::Task<bool> running = runWriteAs(page, std::move(started), std::move(spec), false);
  const bool ok = co_await std::move(running);
  // Refused for a page that had gone already: the change still runs to its end.
  if (!taken) co_await awaitUnseen(std::move(change));
  co_return ok;
}

namespace {

// A save that the form dialog shows: its busy text, and a failure inside the dialog.
WriteSpec formSaveSpec(QPointer<FormDialog> dialog, QString busyText) {
  WriteSpec spec;
  spec.dialog = std::move(dialog);
  spec.busyText = std::move(busyText);
  return spec;
}

}  // namespace

QCoro::Task<bool> saveWithin(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                             QString lead) {
  WriteSpec spec = formSaveSpec(dialog, std::move(busyText));
  spec.failureLead = std::move(lead);
  return runWrite(dialog.data(), std::move(write), std::move(spec));
}

QCoro::Task<bool> saveWithinTelling(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                                    std::function<QString(const std::exception&)> failureText) {
  WriteSpec spec = formSaveSpec(dialog, std::move(busyText));
  spec.failureText = std::move(failureText);
  return runWrite(dialog.data(), std::move(write), std::move(spec));
}
