#pragma once

#include "platform/async/async.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PageBody;
enum class AppIcon;

// One load of a page's data: the guard (nothing touches the page after it has gone), the
// generation (an older load that answers after a newer one started is dropped), the busy state
// and the render that brings the widgets in line once the answer is in. A page owns one per kind
// of load and never rebuilds what a load does not concern.
class PageLoad : public QObject {
  Q_OBJECT
 public:
  using Render = std::function<void()>;
  explicit PageLoad(QWidget* page, Render render = {});
  ~PageLoad() override;

  // Starts a load; `apply` stores the answer in the page's state, `fail` the failure. The render
  // runs after either, and after the start (so the busy state shows). An older load still running
  // is dropped when it answers.
  template <typename T>
  void start(QCoro::Task<T> task, std::function<void(T)> apply, std::function<void(const std::exception&)> fail) {
    const quint64 token = begin();
    tx::detach(runTyped<T>(std::move(task), token, std::move(apply), std::move(fail)), "page load");
  }
  void start(QCoro::Task<> task, std::function<void()> apply, std::function<void(const std::exception&)> fail);

  // Ends every load in flight without applying it (the page leaves the state they would change).
  void cancel();
  bool isBusy() const { return busy_; }
  // Runs `then` once, after the next load that finishes (applied or failed): for the word a change
  // says once the page shows what it did.
  void afterNext(std::function<void()> then);
  // Answers true once the load started last has finished (applied or failed); false when a newer
  // load or a cancel dropped it first, or the page went. A change that waits until the page shows
  // what it did awaits this right after starting its reload, and stops where it stands on false.
  QCoro::Task<bool> shown();
  // Loads finished (applied or failed) so far; tests wait on this.
  int finishedCount() const { return finished_; }

 signals:
  void busyChanged(bool busy);
  void finished();

 private:
  quint64 begin();
  bool stillWanted(quint64 token) const { return page_ && generation_.isCurrent(token); }
  void end();
  // Answers the waiters of shown() false, after the current event: they may be resumed from a
  // page's own call or its destruction, and must find the page whole or gone.
  void dropWaiters();

  template <typename T>
  QCoro::Task<> runTyped(QCoro::Task<T> task, quint64 token, std::function<void(T)> apply,
                         std::function<void(const std::exception&)> fail) {
    QPointer<PageLoad> self(this);
    std::exception_ptr error;
    std::optional<T> value;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    if (!self || !stillWanted(token)) co_return;
    settle(
        error, [&] { apply(std::move(*value)); }, fail);
  }
  QCoro::Task<> runVoid(QCoro::Task<> task, quint64 token, std::function<void()> apply,
                        std::function<void(const std::exception&)> fail);
  void settle(std::exception_ptr error, const std::function<void()>& apply,
              const std::function<void(const std::exception&)>& fail);

  QPointer<QWidget> page_;
  Render render_;
  tx::Generation generation_;
  bool busy_ = false;
  int finished_ = 0;
  std::vector<tx::Completer<bool>> waiters_;
};

// The part of a render that is the same on every page: the loading view while the load runs, the
// error view after it failed (its retry runs `retry`). False when neither shows, and the content is
// to be brought in line.
bool showLoadOrError(PageBody* body, const PageLoad& load, const std::optional<QString>& error,
                     const QString& errorTitle, std::function<void()> retry,
                     std::optional<AppIcon> icon = std::nullopt);

// What a dialog needs before it opens, read while a busy dialog (named `busyName`) covers the page:
// true once it has been read. A failure is told by `fail` once the busy dialog has gone, while the
// page is there; a page gone meanwhile is told nothing and answers false.
QCoro::Task<bool> readBehindBusy(QWidget* page, QCoro::Task<> read, QString busyName,
                                 std::function<void(const std::exception&)> fail);

namespace pageload_detail {
template <typename T>
QCoro::Task<> landIn(std::shared_ptr<std::optional<T>> into, QCoro::Task<T> task) {
  into->emplace(co_await std::move(task));
}
}  // namespace pageload_detail

// The same for a read that answers a value: the value, or none as readBehindBusy answers false.
template <typename T>
QCoro::Task<std::optional<T>> readBeforeDialog(QWidget* page, QCoro::Task<T> read, QString busyName,
                                               std::function<void(const std::exception&)> fail) {
  auto value = std::make_shared<std::optional<T>>();
  QCoro::Task<> landing = pageload_detail::landIn(value, std::move(read));
  QCoro::Task<bool> reading = readBehindBusy(page, std::move(landing), std::move(busyName), std::move(fail));
  if (!co_await std::move(reading)) co_return std::nullopt;
  co_return std::move(*value);
}
