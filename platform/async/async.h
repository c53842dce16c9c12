#pragma once

#include "platform/failures/failures.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

namespace tx {

using std::chrono::milliseconds;

// ---- clock and time scale ---------------------------------------------------------------
// Wall-clock time and delays go through here so tests can move time instead of waiting for it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime nowUtc() const { return QDateTime::currentDateTimeUtc(); }
  static Clock& instance();
  // Replaces the process clock (nullptr restores the system clock); the caller keeps ownership.
  static void install(Clock* clock);
};

// A clock that tests set and move by hand.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime::currentDateTimeUtc()) : now_(std::move(start)) {}
  QDateTime nowUtc() const override { return now_; }
  void set(QDateTime t) { now_ = std::move(t); }
  void advance(milliseconds d) { now_ = now_.addMSecs(d.count()); }

 private:
  QDateTime now_;
};

// Every delay, period and time limit is multiplied by this factor (1 in the product, small in tests).
double timeScale();
void setTimeScale(double factor);
int scaled(milliseconds d);

// Waits the scaled delay.
QCoro::Task<> delay(milliseconds d);

// ---- completer ----------------------------------------------------------------------------
// A result that is handed over later, awaited by any number of coroutines.
template <typename T>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || error; }
    void wake() {
      auto w = std::move(waiters);
      waiters.clear();
      for (auto h : w) h.resume();
    }
  };

 public:
  Completer() : s_(std::make_shared<State>()) {}

  bool isCompleted() const { return s_->done(); }

  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U value) {
    if (s_->done()) return;
    s_->value = std::move(value);
    auto keep = s_;
    keep->wake();
  }
  template <typename U = T>
  requires std::is_void_v<U>
  void complete() {
    if (s_->done()) return;
    s_->value = std::monostate{};
    auto keep = s_;
    keep->wake();
  }
  void fail(std::exception_ptr error) {
    if (s_->done()) return;
    s_->error = std::move(error);
    auto keep = s_;
    keep->wake();
  }

  struct Awaiter {
    std::shared_ptr<State> s;
    bool await_ready() const noexcept { return s->done(); }
    void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
    T await_resume() const {
      if (s->error) std::rethrow_exception(s->error);
      if constexpr (!std::is_void_v<T>) return *s->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter{s_}; }

 private:
  std::shared_ptr<State> s_;
};

// ---- abort signal -------------------------------------------------------------------------
// One-shot: once aborted it stays aborted. Requests that take one give up when it fires.
class AbortSignal : public QObject {
  Q_OBJECT
 public:
  explicit AbortSignal(QObject* parent = nullptr) : QObject(parent) {}
  bool isAborted() const { return aborted_; }
  void abort() {
    if (aborted_) return;
    aborted_ = true;
    emit aborted();
  }
 signals:
  void aborted();

 private:
  bool aborted_ = false;
};

// ---- lifetime -----------------------------------------------------------------------------
// Held by a page; coroutines keep a Guard and test it after every wait.
class AliveToken {
 public:
  class Guard {
   public:
    explicit Guard(std::weak_ptr<int> w) : w_(std::move(w)) {}
    bool alive() const { return !w_.expired(); }
    explicit operator bool() const { return alive(); }

   private:
    std::weak_ptr<int> w_;
  };
  AliveToken() : p_(std::make_shared<int>(0)) {}
  AliveToken(const AliveToken&) = delete;
  AliveToken& operator=(const AliveToken&) = delete;
  Guard guard() const { return Guard(p_); }
  // Ends every guard handed out so far (for owners that outlive what they guard).
  void reset() { p_ = std::make_shared<int>(0); }

 private:
  std::shared_ptr<int> p_;
};

// Keeps overlapping loads apart: a load goes on only while its generation is the newest.
class Generation {
 public:
  quint64 next() { return ++current_; }
  quint64 current() const { return current_; }
  bool isCurrent(quint64 g) const { return g == current_; }

 private:
  quint64 current_ = 0;
};

// ---- combinators --------------------------------------------------------------------------
namespace detail {
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out,
                     std::shared_ptr<std::exception_ptr> err, Completer<void> done, std::shared_ptr<int> pending) {
  try {
    out->emplace(co_await std::move(task));
  } catch (...) {
    *err = std::current_exception();
  }
  if (--*pending == 0) done.complete();
}
inline QCoro::Task<> settleVoid(QCoro::Task<> task, std::shared_ptr<std::exception_ptr> err, Completer<void> done,
                                std::shared_ptr<int> pending) {
  try {
    co_await std::move(task);
  } catch (...) {
    *err = std::current_exception();
  }
  if (--*pending == 0) done.complete();
}
template <typename T>
QCoro::Task<> forward(QCoro::Task<T> task, Completer<T> target) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      target.complete();
    } else {
      target.complete(co_await std::move(task));
    }
  } catch (...) {
    target.fail(std::current_exception());
  }
}
}  // namespace detail

// Waits for every task (they already run side by side) and gives their results in order; when any
// failed, the first failure in argument order is thrown after all have settled.
template <typename... T>
QCoro::Task<std::tuple<T...>> whenAll(QCoro::Task<T>... tasks) {
  auto pending = std::make_shared<int>(int(sizeof...(T)));
  Completer<void> done;
  auto outs = std::make_tuple(std::make_shared<std::optional<T>>()...);
  std::array<std::shared_ptr<std::exception_ptr>, sizeof...(T)> errs;
  for (auto& e : errs) e = std::make_shared<std::exception_ptr>();
  std::vector<QCoro::Task<>> runners;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (runners.push_back(detail::settle(std::move(tasks), std::get<I>(outs), errs[I], done, pending)), ...);
  }
  (std::index_sequence_for<T...>{});
  co_await done;
  for (auto& e : errs)
    if (*e) std::rethrow_exception(*e);
  co_return std::apply([](auto&... o) { return std::tuple<T...>(std::move(**o)...); }, outs);
}

// Same for a list of tasks of one type.
template <typename T>
QCoro::Task<QList<T>> whenAllList(std::vector<QCoro::Task<T>> tasks) {
  if (tasks.empty()) co_return QList<T>{};
  auto pending = std::make_shared<int>(int(tasks.size()));
  Completer<void> done;
  std::vector<std::shared_ptr<std::optional<T>>> outs;
  std::vector<std::shared_ptr<std::exception_ptr>> errs;
  std::vector<QCoro::Task<>> runners;
  for (auto& t : tasks) {
    outs.push_back(std::make_shared<std::optional<T>>());
    errs.push_back(std::make_shared<std::exception_ptr>());
    runners.push_back(detail::settle(std::move(t), outs.back(), errs.back(), done, pending));
  }
  co_await done;
  for (auto& e : errs)
    if (*e) std::rethrow_exception(*e);
  QList<T> result;
  for (auto& o : outs) result.push_back(std::move(**o));
  co_return result;
}

QCoro::Task<> whenAllVoid(std::vector<QCoro::Task<>> tasks);

// Gives the task's result, or throws TimeoutException when the (scaled) limit passes first.
// The task itself goes on; only its result is no longer waited for.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, milliseconds limit, QString what = {}) {
  Completer<T> result;
  auto runner = detail::forward<T>(std::move(task), result);
  QTimer timer;
  if (!result.isCompleted()) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [result, limit, what]() mutable {
      result.fail(std::make_exception_ptr(TimeoutException(
          what.isEmpty() ? QStringLiteral("Future not completed after %1 ms").arg(limit.count()) : what)));
    });
    timer.start(scaled(limit));
  }
  if constexpr (std::is_void_v<T>) {
    co_await result;
  } else {
    co_return co_await result;
  }
}

// Starts a task whose result nobody waits for; a failure goes to the debug log.
void detach(QCoro::Task<> task, const char* context);

namespace detail {
template <typename T>
QCoro::Task<> dropValue(QCoro::Task<T> task) {
  co_await std::move(task);
}
}  // namespace detail

// The same for a task that answers a value nobody needs.
template <typename T>
requires(!std::is_void_v<T>) void detach(QCoro::Task<T> task, const char* context) {
  detach(detail::dropValue(std::move(task)), context);
}

}  // namespace tx
