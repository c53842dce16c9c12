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
class QLabel;

// One change a page makes (save, delete, approve, toggle), in one shape: an optional question
// first, then the change while what started it shows that it runs and cannot start it again, then
// the outcome where the page shows it (a snack bar, a line of the page, or the form dialog the
// change was typed in) and, when it went through, a reload of what it concerns. A page (or
// dialog) that has gone meanwhile is left alone; the change itself still completes.
struct WriteSpec {
  // An IconButton turns busy with busyText; any other widget is disabled while the change runs.
  QPointer<QWidget> control{};
  QString busyText{};
  // Shown when the change went through; none when empty.
  QString successText{};
  // Shown before the failure's safe message when it did not.
  QString failureLead{};
  // Runs after a change that went through, while the page is still there.
  std::function<void()> reload{};
  // The snack bar's background for each outcome; invalid keeps the theme's look.
  QColor successColor{};
  QColor failureColor{};
  // Words the failure after the lead in place of the safe message (a page that shows the
  // failure's own text, or words each kind of failure its own way: see byFailureKind); none
  // gives the safe message.
  std::function<QString(const std::exception&)> failureText{};

  // The row the change concerns: its key is held in `rows` while the change runs, and a change
  // of a row whose key is held is refused.
  QPointer<BusyKeys> rows{};
  QString rowKey{};
  // Asked before anything runs; a declined question runs nothing.
  std::optional<ConfirmSpec> confirm{};
  // The outcome shows on this line of the page instead of a snack bar (hidden while it runs and
  // after a success without successText).
  QPointer<QLabel> inlineLabel{};
  // The change was typed in this form: it shows its saving state (busyText on its save button,
  // its inputs locked) while the change runs, a failure is told over the window it was opened
  // from with what was typed left in place, and a success closes it with yes.
  QPointer<FormDialog> dialog{};
  // The page tells a failure its own way (an error dialog, say) instead of a snack bar or line:
  // handed the lead and the worded failure, while the page (or dialog) is still there.
  std::function<void(const QString&)> tellFailure{};
  tx::milliseconds successDuration = tx::SnackBar::defaultDuration;
  tx::milliseconds failureDuration = tx::SnackBar::defaultDuration;
  // The page shows the change running its own way (its whole list locked, say): told true as the
  // change starts and false as it ends, while the page is still there.
  std::function<void(bool running)> running{};
  // A change that went through keeps what it holds busy (its control, its row, `running`) until
  // this load, which `reload` starts, has finished: nothing starts again from rows about to be
  // replaced.
  QPointer<PageLoad> heldUntilLoaded{};
  // The load that shows the change: the success text waits until its next run (which `reload`
  // starts) has finished, so that the word comes once the page shows what it says.
  QPointer<PageLoad> shownBy{};
  // Words the success once the change went through, in place of successText, for a change whose
  // steps decide what there is to say (a step that may fail on its own, nothing found to act on);
  // empty says nothing. Asked only while the page is there.
  std::function<QString()> successWording{};
  // The page shows the outcome itself and waits on it (a message dialog its form stays busy
  // under): handed the failure, none when the change went through, in place of the snack bar,
  // line or form. What the change keeps busy stays so until this has ended; it is not started
  // for a page gone meanwhile.
  std::function<QCoro::Task<>(std::exception_ptr failure)> seenOutcome{};
  // The control does not refuse a second start of this change (two taps that must both run): the
  // starts run side by side and the control stays busy until the last has ended. The row and
  // the form still refuse.
  bool startsBeside = false;
  // The page takes a change that went through into what it holds and shows, before the word of
  // its success comes (and before `reload`), while the page is still there.
  std::function<void()> applied{};
};

// Words a failure by its kind: a network failure as `network` (the safe network text when empty)
// and any other as `other` (the safe message when empty).
std::function<QString(const std::exception&)> byFailureKind(QString network, QString other);

// Runs the change the factory starts, as `spec` says; the factory is called only once the
// question was answered yes and nothing refused the start. True when the change went through.
// Refused (false, nothing run): the control, the row or the dialog is busy with a change already,
// or the page (or dialog) went before the question was answered.
QCoro::Task<bool> runWrite(QWidget* page, std::function<QCoro::Task<>()> change, WriteSpec spec);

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
