#pragma once

#include "platform/async/async.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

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
  // Loads finished (applied or failed) so far; tests wait on this.
  int finishedCount() const { return finished_; }

 signals:
  void busyChanged(bool busy);
  void finished();

 private:
  quint64 begin();
  bool stillWanted(quint64 token) const { return page_ && generation_.isCurrent(token); }
  void end();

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
};

// The part of a render that is the same on every page: the loading view while the load runs, the
// error view after it failed (its retry runs `retry`). False when neither shows, and the content is
// to be brought in line.
bool showLoadOrError(PageBody* body, const PageLoad& load, const std::optional<QString>& error,
                     const QString& errorTitle, std::function<void()> retry,
                     std::optional<AppIcon> icon = std::nullopt);
