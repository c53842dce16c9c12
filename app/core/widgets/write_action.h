#pragma once

#include "app/core/widgets/busy_keys.h"
#include "app/core/widgets/confirm_dialog.h"
#include "platform/async/async.h"
#include "platform/ui/snack_bar.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FormDialog;
class PageLoad;

// A word the change says in a snack bar, with the bar's background (invalid keeps the theme's
// look). Written as a plain text where the theme's look will do.
struct SnackWord {
  QString text{};
  QColor color{};
  SnackWord() = default;
  SnackWord(QString words, QColor ground = {}) : text(std::move(words)), color(std::move(ground)) {}
};

// The row a change concerns: its key is held in `keys` while the change runs, and a change of a
// row whose key is held is refused.
struct BusyRow {
  QPointer<BusyKeys> keys{};
  QString key{};
};

// One change a page makes (save, delete, approve, toggle), in one shape: an optional question
// first, then the change while what started it shows that it runs and cannot start it again, then
// the outcome where the page shows it (a snack bar, or the form dialog the change was typed in)
// and, when it went through, a reload of what it concerns. A page (or dialog) that has gone
// meanwhile is left alone; the change itself still completes.
//
// A page whose change has more steps than that (a reload it waits for, a word that depends on the
// answer, a dialog of its own) writes them as one coroutine: the change runs them in order, and
// what the change keeps busy stays so until the last has ended.
struct WriteSpec {
  // An IconButton turns busy with busyText; any other widget is disabled while the change runs.
  QPointer<QWidget> control{};
  QString busyText{};
  // Shown when the change went through; none when empty.
  SnackWord successText{};
  // Shown before the failure's safe message when it did not. A coloured one shows in a snack bar
  // also for a change typed in a form, instead of on the form.
  SnackWord failureLead{};
  // Runs after a change that went through, while the page is still there.
  std::function<void()> reload{};
  // Words the failure after the lead in place of the safe message (a page that shows the
  // failure's own text, or words each kind of failure its own way: see byFailureKind); none
  // gives the safe message. Asked only while the page (or form) is there, once what the change
  // kept busy is let go: a page that tells a failure its own way (an error dialog, its own line)
  // tells it here and answers empty, with no lead, so that nothing else is shown.
  std::function<QString(const std::exception&)> failureText{};
  BusyRow row{};
  // Asked before anything runs; a declined question runs nothing.
  std::optional<ConfirmSpec> confirm{};
  // The change was typed in this form: it shows its saving state (busyText on its save button,
  // its inputs locked) while the change runs, a failure is told over the window it was opened
  // from with what was typed left in place, and a success closes it with yes.
  QPointer<FormDialog> dialog{};
  // The page shows the change running its own way (its whole list locked, say): told true as the
  // change starts and false as it ends, while the page is still there.
  std::function<void(bool running)> running{};
};

// Words a failure by its kind: a network failure as `network` (the safe network text when empty)
// and any other as `other` (the safe message when empty).
std::function<QString(const std::exception&)> byFailureKind(QString network, QString other);

// Words a failure for a page that tells it its own way (an error dialog, its own snack bar):
// `tell` is handed the lead and the safe message, and the kit shows nothing more.
std::function<QString(const std::exception&)> toldBy(QString lead, std::function<void(const QString&)> tell);

// Runs the change the factory starts, as `spec` says; the factory is called only once the
// question was answered yes and nothing refused the start. True when the change went through.
// Refused (false, nothing run): the control, the row or the dialog is busy with a change already,
// or the page (or dialog) went before the question was answered.
QCoro::Task<bool> runWrite(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec);

// The same for a change whose word waits until the page shows what it says: the success text comes
// once `load`, which the change's reload starts, has finished.
QCoro::Task<bool> runWriteShown(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec,
                                QPointer<PageLoad> load);

// The same for a change already started by the caller: it has been sent, so there is no question
// to ask and nothing to refuse; its outcome shows as any other's. Where a second start must be
// refused, pass the factory instead.
QCoro::Task<bool> runWrite(QWidget* page, QCoro::Task<> change, WriteSpec spec);

// The kit's write action with the dialog as where its outcome shows (see WriteSpec::dialog).
// Runs the dialog's write while it shows its saving state (busyText on the save button): closes it
// with yes on success and answers true, or shows the lead and the safe message, lets it be edited
// again and answers false. A dialog closed meanwhile is left alone; the write still completes.
QCoro::Task<bool> saveWithin(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                             QString lead);

// The same, for writes whose failures carry a finished text meant for the user (a form check of
// the repository, a server function's own message): the failure is told as `failureText` words it.
QCoro::Task<bool> saveWithinTelling(QPointer<FormDialog> dialog, std::function<QCoro::Task<>()> write, QString busyText,
                                    std::function<QString(const std::exception&)> failureText);

// The steps of a change that come after its write, written in order as the change itself, so that
// what the change keeps busy stays so until the last has ended:

// The write, then the page's own showing of its outcome (a message dialog its form stays busy
// under): `seen` is handed the failure (none when the write went through) while `page` is still
// there. The change itself never fails: the page has told the failure.
QCoro::Task<> thenSeen(QPointer<QObject> page, QCoro::Task<> write,
                       std::function<QCoro::Task<>(std::exception_ptr failure)> seen);

// The write, then (while `load`, and so its page, is still there) `after`, which says what the
// page says and starts the reload `load` runs; the change ends once that load has finished, so
// that nothing starts again from rows about to be replaced. A failed write fails the change.
QCoro::Task<> thenReloaded(QCoro::Task<> write, QPointer<PageLoad> load, std::function<void()> after);

// True while a change started through runWrite keeps this control busy.
bool isWriting(const QWidget* control);

// A repository call that answers a value, run as a change whose value nobody needs.
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// A repository call whose answer the page takes once the change went through (in its reload,
// which runs only while the page is there): the answer lands in `into`, shared with the page
// (a plain value, or an optional that stays empty when the change failed).
template <typename Into, typename T>
QCoro::Task<> keepResult(std::shared_ptr<Into> into, QCoro::Task<T> task) {
  *into = co_await std::move(task);
}

// A call of an object that must outlive it (a repository the page shares): the object is kept
// until the call has answered, even when the page that made it has gone.
template <typename T, typename Owner>
QCoro::Task<T> keepAlive(std::shared_ptr<Owner> owner, QCoro::Task<T> task) {
  co_return co_await std::move(task);
}
template <typename Owner>
QCoro::Task<> keepAlive(std::shared_ptr<Owner> owner, QCoro::Task<> task) {
  co_await std::move(task);
}
