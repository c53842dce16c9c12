/*
 * Runs a page's asynchronous loads so that a newer load or a cancel supersedes the one under way.
 * Starting a load takes a token from a shared generation counter, and the task's outcome is
 * applied only if that token is still wanted when it ends. Coroutines waiting for the result get
 * true when a load settles, even by failing, and false when it is superseded, cancelled or
 * destroyed. Two helpers turn load state into a body view and run a read behind a busy dialog.
 */
#include "app/core/widgets/page_load.h"

#include "app/core/widgets/busy_dialog.h"
#include "app/core/widgets/page_kit.h"

#include <QCoreApplication>

PageLoad::PageLoad(QWidget* page, Render render) : QObject(page), page_(page), render_(std::move(render)) {}

PageLoad::~PageLoad() { dropWaiters(); }

quint64 PageLoad::begin() {
  // Whoever waited on the previous load gets false, even though a new one follows at once.
  dropWaiters();
  const quint64 token = generation_.next();
  // Starting B while A runs emits nothing here: listeners see one true for A and one false when B
  // settles.
  if (!busy_) {
    busy_ = true;
    emit busyChanged(true);
  }
  if (render_) render_();
  return token;
}

void PageLoad::start(QCoro::Task<> task, std::function<void()> apply, std::function<void(const std::exception&)> fail) {
  const quint64 token = begin();
  tx::detach(runVoid(std::move(task), token, std::move(apply), std::move(fail)), "page load");
}

QCoro::Task<> PageLoad::runVoid(QCoro::Task<> task, quint64 token, std::function<void()> apply,
                                std::function<void(const std::exception&)> fail) {
  // The task can outlive this object, so members are touched only after this pointer is checked.
  QPointer<PageLoad> self(this);
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || !stillWanted(token)) co_return;
  settle(error, apply, fail);
}

void PageLoad::settle(std::exception_ptr error, const std::function<void()>& apply,
                      const std::function<void(const std::exception&)>& fail) {
  // Cleared before the callbacks, so apply and fail already see isBusy() as false; listeners hear
  // of it in end().
  busy_ = false;
  if (!error) {
    if (apply) apply();
  } else {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      if (fail) fail(e);
    } catch (...) {
      if (fail) fail(tx::StateError(QStringLiteral("unknown failure")));
    }
  }
  end();
}

void PageLoad::end() {
  ++finished_;
  emit busyChanged(false);
  if (render_) render_();
  emit finished();
  // A waiter may start the next load at once: it finds the list it is not in.
  std::vector<tx::Completer<bool>> done = std::move(waiters_);
  waiters_.clear();
  for (tx::Completer<bool>& waiter : done) waiter.complete(true);
}

// The task itself runs on and only its outcome is ignored; neither render_ nor finished fires.
void PageLoad::cancel() {
  dropWaiters();
  generation_.next();
  if (busy_) {
    busy_ = false;
    emit busyChanged(false);
  }
}

// Fires after a failed load too, but a cancelled one leaves it armed for the next that settles.
void PageLoad::afterNext(std::function<void()> then) {
  connect(this, &PageLoad::finished, this, std::move(then), Qt::SingleShotConnection);
}

QCoro::Task<bool> PageLoad::shown() {
  // Nothing running: the load asked for has finished already, or was never started.
  if (!busy_) co_return true;
  tx::Completer<bool> done;
  waiters_.push_back(done);
  co_return co_await done;
}

void PageLoad::dropWaiters() {
  if (waiters_.empty()) return;
  // Queued, so waiting coroutines resume from the event loop and not inside begin(), cancel() or
  // the destructor.
  QMetaObject::invokeMethod(
      qApp,
      [dropped = std::move(waiters_)]() mutable {
        for (tx::Completer<bool>& waiter : dropped) waiter.complete(false);
      },
      Qt::QueuedConnection);
  waiters_.clear();
}

bool showLoadOrError(PageBody* body, const PageLoad& load, const std::optional<QString>& error,
                     const QString& errorTitle, std::function<void()> retry, std::optional<AppIcon> icon) {
  // Loading wins over an error left from an earlier load; false tells the caller to show its
  // content.
  if (load.isBusy()) {
    body->showLoading();
    return true;
  }
  if (!error) return false;
  if (icon) body->showError(errorTitle, *error, std::move(retry), *icon);
  else body->showError(errorTitle, *error, std::move(retry));
  return true;
}

QCoro::Task<bool> readBehindBusy(QWidget* page, QCoro::Task<> read, QString busyName,
                                 std::function<void(const std::exception&)> fail) {
  QPointer<QWidget> owner(page);
  if (!owner) co_return false;
  QPointer<BusyDialog> busy = BusyDialog::showOver(page, busyName);
  std::exception_ptr failure;
  try {
    co_await std::move(read);
  } catch (...) {
    failure = std::current_exception();
  }
  // With the page gone, fail is not called, as it may refer to the page.
  if (!owner) co_return false;
  if (busy) busy->finish();
  if (!failure) co_return true;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    if (fail) fail(e);
  } catch (...) {
  }
  co_return false;
}
