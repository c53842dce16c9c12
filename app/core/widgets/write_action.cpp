#include "app/core/widgets/write_action.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"

#include <QLabel>

namespace {

// Marks the controls a change keeps busy, so a second start from the same control is refused
// also where the control itself stays enabled (a field the change reads, say).
const char* const kWritingProperty = "_talvorixWriting";

void setWriteControlBusy(QWidget* control, bool busy, const QString& busyText) {
  if (!control) return;
  control->setProperty(kWritingProperty, busy);
  if (auto* button = qobject_cast<IconButton*>(control)) {
    button->setBusy(busy, busyText);
    return;
  }
  control->setEnabled(!busy);
}

bool writeRefused(const WriteSpec& spec) {
  if (isWriting(spec.control)) return true;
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

bool isWriting(const QWidget* control) { return control && control->property(kWritingProperty).toBool(); }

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
  try {
    QCoro::Task<> running = change();
    co_await std::move(running);
  } catch (const std::exception& e) {
    ok = false;
    failure = spec.failureText ? spec.failureText(e) : AppErrorMessage::safeMessage(e);
  }
  const bool held = ok && spec.heldUntilLoaded && spec.reload && pageAlive && alive;
  if (!held) endWriteSeen(spec, pageAlive);
  if (!alive) co_return ok;
  // A form's outcome shows over the window it was opened from, which stays when it closes.
  QWidget* over = spec.dialog ? (spec.dialog->parentWidget() ? spec.dialog->parentWidget() : spec.dialog.data())
                              : alive.data();
  if (!ok) {
    showWriteOutcome(over, spec, spec.failureLead + failure, false);
    co_return false;
  }
  if (spec.dialog) spec.dialog->accept();
  if (spec.shownBy && !spec.successText.isEmpty()) {
    QPointer<QWidget> shownOver(over);
    spec.shownBy->afterNext([shownOver, spec] {
      if (shownOver) showWriteOutcome(shownOver, spec, spec.successText, true);
    });
  } else {
    showWriteOutcome(over, spec, spec.successText, true);
  }
  if (spec.reload && pageAlive) spec.reload();
  if (held) {
    if (pageAlive && spec.heldUntilLoaded)
      spec.heldUntilLoaded->afterNext([spec, pageAlive] { endWriteSeen(spec, pageAlive); });
    else
      endWriteSeen(spec, pageAlive);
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
