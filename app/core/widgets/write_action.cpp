#include "app/core/widgets/write_action.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"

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
  if (isWriting(spec.control)) return true;
  if (spec.row.keys && spec.row.keys->isBusy(spec.row.key)) return true;
  if (spec.dialog && spec.dialog->isSaving()) return true;
  return false;
}

void beginWrite(const WriteSpec& spec) {
  // The outcome's message stands above the control that asked for the change, also where a
  // scrolling form has brought that control to the window's foot.
  tx::SnackBar::keepClear(spec.control);
  if (spec.row.keys) spec.row.keys->hold(spec.row.key);
  if (spec.dialog) spec.dialog->setSaving(true, spec.busyText);
  setWriteControlBusy(spec.control, true, spec.busyText);
}

void endWrite(const WriteSpec& spec) {
  setWriteControlBusy(spec.control, false, {});
  if (spec.dialog) spec.dialog->setSaving(false, {});
  if (spec.row.keys) spec.row.keys->release(spec.row.key);
}

void showWriteOutcome(QWidget* over, const WriteSpec& spec, const SnackWord& word, bool ok) {
  if (word.text.isEmpty()) return;
  if (ok) {
    tx::SnackBar::show(over, word.text, tx::SnackBar::defaultDuration, word.color);
    return;
  }
  if (spec.dialog && !word.color.isValid()) {
    tx::SnackBar::hideCurrent(over);
    spec.dialog->tellFailure(word.text);
    return;
  }
  tx::SnackBar::show(over, word.text, tx::SnackBar::defaultDuration, word.color);
}

// Ends the change's busy state; the page's own showing of it only while the page is there.
void endWriteSeen(const WriteSpec& spec, const QPointer<QWidget>& page) {
  endWrite(spec);
  if (spec.running && page) spec.running(false);
}

// The failure as the page words it (the safe message unless failureText says otherwise).
QString failureWords(const WriteSpec& spec, const std::exception_ptr& failed) {
  try {
    std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    return spec.failureText ? spec.failureText(e) : AppErrorMessage::safeMessage(e);
  }
  return {};
}

QCoro::Task<> awaitUnseen(QCoro::Task<> change) {
  try {
    co_await std::move(change);
  } catch (...) {
  }
}

}  // namespace

QCoro::Task<> thenSeen(QPointer<QObject> page, QCoro::Task<> write,
                       std::function<QCoro::Task<>(std::exception_ptr failure)> seen) {
  std::exception_ptr failure;
  try {
    co_await std::move(write);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!page) co_return;
  QCoro::Task<> seeing = awaitUnseen(seen(failure));
  co_await std::move(seeing);
}

QCoro::Task<> thenReloaded(QCoro::Task<> write, QPointer<PageLoad> load, std::function<void()> after) {
  co_await std::move(write);
  if (!load) co_return;
  after();
  if (load) co_await load->shown();
}

bool isWriting(const QWidget* control) { return control && control->property(kWritingProperty).toInt() > 0; }

std::function<QString(const std::exception&)> byFailureKind(QString network, QString other) {
  return [network = std::move(network), other = std::move(other)](const std::exception& e) {
    if (AppErrorMessage::isNetworkError(e)) return network.isEmpty() ? AppErrorMessage::networkMessage : network;
    return other.isEmpty() ? AppErrorMessage::safeMessage(e) : other;
  };
}

std::function<QString(const std::exception&)> toldBy(QString lead, std::function<void(const QString&)> tell) {
  return [lead = std::move(lead), tell = std::move(tell)](const std::exception& e) {
    tell(lead + AppErrorMessage::safeMessage(e));
    return QString();
  };
}

namespace {

QCoro::Task<bool> runWriteAs(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec, bool mayRefuse) {
  QPointer<QWidget> pageAlive(page);
  // A change typed in a form belongs to the form: the form going is what leaves it unseen.
  QPointer<QWidget> alive = spec.dialog ? QPointer<QWidget>(spec.dialog.data()) : pageAlive;
  if (!alive || (mayRefuse && writeRefused(spec))) co_return false;
  // An edit saved as it was stored: nothing to write, and nothing said to be saved.
  if (mayRefuse && spec.dialog && spec.dialog->refusedUnchanged()) co_return false;
  if (spec.confirm) {
    QCoro::Task<bool> asking = askConfirm(alive, *spec.confirm);
    const bool yes = co_await std::move(asking);
    // A tap made while the question was open may have started the same change meanwhile.
    if (!yes || !alive || writeRefused(spec)) co_return false;
  }
  beginWrite(spec);
  if (spec.running) spec.running(true);
  std::exception_ptr failed;
  try {
    QCoro::Task<> running = change();
    co_await std::move(running);
  } catch (const std::exception&) {
    failed = std::current_exception();
  }
  endWriteSeen(spec, pageAlive);
  if (!alive) co_return !failed;
  // A form's outcome shows over the window it was opened from, which stays when it closes.
  QWidget* over =
      spec.dialog ? (spec.dialog->parentWidget() ? spec.dialog->parentWidget() : spec.dialog.data()) : alive.data();
  if (failed) {
    const QString failure = failureWords(spec, failed);
    showWriteOutcome(over, spec, SnackWord(spec.failureLead.text + failure, spec.failureLead.color), false);
    co_return false;
  }
  if (spec.dialog) spec.dialog->accept();
  showWriteOutcome(over, spec, spec.successText, true);
  if (spec.reload && pageAlive) spec.reload();
  co_return true;
}

}  // namespace

QCoro::Task<bool> runWrite(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec) {
  QCoro::Task<bool> running = runWriteAs(page, std::move(change), std::move(spec), true);
  co_return co_await std::move(running);
}

QCoro::Task<bool> runWriteShown(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec,
                                QPointer<PageLoad> load) {
  const SnackWord word = std::exchange(spec.successText, SnackWord());
  // Where the word would have come: over the window a form was opened from, or the page.
  QPointer<QWidget> over =
      spec.dialog ? (spec.dialog->parentWidget() ? spec.dialog->parentWidget() : spec.dialog.data()) : page;
  auto reloaded = std::make_shared<bool>(false);
  spec.reload = [reload = std::move(spec.reload), reloaded] {
    *reloaded = true;
    if (reload) reload();
  };
  QCoro::Task<bool> running = runWrite(page, std::move(change), std::move(spec));
  const bool ok = co_await std::move(running);
  // No reload ran for a page or form gone meanwhile: there is nothing to say.
  if (!ok || !*reloaded) co_return ok;
  if (load) co_await load->shown();
  if (over) showWriteOutcome(over, WriteSpec(), word, true);
  co_return ok;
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
