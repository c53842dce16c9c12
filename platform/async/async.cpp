/*
 * Holds the process-wide clock pointer and time factor, plus the coroutine helpers that need no
 * template. Waits pass through scaled() before they reach a QTimer. whenAllVoid() wraps its tasks
 * so that they count down one shared counter, and the last one wakes the waiter.
 */
#include "async.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcAsync, "talvorix.async")

namespace tx {

namespace {
Clock systemClock;
Clock* currentClock = &systemClock;
double currentScale = 1.0;

QCoro::Task<> runDetached(QCoro::Task<> task, const char* context) {
  try {
    co_await std::move(task);
  } catch (...) {
    auto info = describe(std::current_exception());
    qCWarning(lcAsync) << context << "failed:" << info.typeName;
  }
}
}  // namespace

Clock& Clock::instance() { return *currentClock; }
void Clock::install(Clock* clock) { currentClock = clock ? clock : &systemClock; }

double timeScale() { return currentScale; }
void setTimeScale(double factor) { currentScale = factor > 0 ? factor : 1.0; }
int scaled(milliseconds d) {
  double v = std::round(double(d.count()) * currentScale);
  // Clamped before the cast, since converting an out-of-range double to int is undefined. With a
  // factor of 0.5, 25 ms gives round(12.5) = 13.
  return v < 0 ? 0 : (v > 2e9 ? 2000000000 : int(v));
}

QCoro::Task<> delay(milliseconds d) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(scaled(d));
  co_await qCoro(timer).waitForTimeout();
}

QCoro::Task<> whenAllVoid(std::vector<QCoro::Task<>> tasks) {
  // With no tasks nothing would complete done, and the wait below would not end.
  if (tasks.empty()) co_return;
  auto pending = std::make_shared<int>(int(tasks.size()));
  Completer<void> done;
  std::vector<std::shared_ptr<std::exception_ptr>> errs;
  std::vector<QCoro::Task<>> runners;
  for (auto& t : tasks) {
    errs.push_back(std::make_shared<std::exception_ptr>());
    runners.push_back(detail::settleVoid(std::move(t), errs.back(), done, pending));
  }
  co_await done;
  for (auto& e : errs)
    if (*e) std::rethrow_exception(*e);
}

void detach(QCoro::Task<> task, const char* context) { runDetached(std::move(task), context); }

}  // namespace tx
