#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Work over many rows that would hold the window still for longer than a frame (reading what a
// search needs of a hundred thousand rows, say) runs on the global thread pool; the coroutine that
// awaits it resumes on its own thread with the result, or with the exception the work threw.
// What the work reads must not change while it runs: hand it copies of implicitly shared lists.
namespace poolwork {

template <typename T>
QCoro::Task<T> run(std::function<T()> work) {
  // The result travels in a shared pointer: a future hands its results out by copy, and a copy of
  // a hundred thousand rows would cost what the work saved.
  auto promise = std::make_shared<QPromise<std::shared_ptr<T>>>();
  QFuture<std::shared_ptr<T>> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
    try {
      promise->addResult(std::make_shared<T>(work()));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  const std::shared_ptr<T> value = co_await future;
  co_return std::move(*value);
}

// Lets go of a value on the pool: freeing a hundred thousand rows takes longer than a frame. What
// the value shares with others (an implicitly shared list still held elsewhere) is freed by
// whichever holder lets go last, on its own thread.
template <typename T>
void release(T value) {
  QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { T gone = std::move(value); });
}

}  // namespace poolwork
