#pragma once

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

// Work over a few hundred items that the caller needs before it goes on (the widths of the texts a
// table measures, the rows it reads them from), shared out between this thread and whichever of
// the pool's threads are free to help: each takes the next `batch` items until none are left, so
// this thread waits at most for the batches a helper has in hand, never for a helper that has not
// started (the pool may be busy with a long read): it then does them all itself. `makePart` is
// called on this thread, once for each thread that may help and once for this one, so that each
// part holds what it must not share with another thread (a font of its own, say); a part runs
// `(from, to)` over its batches and may only write what is its own by index. What a batch throws
// is thrown here once every batch has ended.
using SharedPart = std::function<void(size_t from, size_t to)>;
inline void shareOut(size_t count, size_t batch, const std::function<SharedPart()>& makePart) {
  if (count == 0) return;
  batch = std::max<size_t>(batch, 1);
  struct Shared {
    size_t count = 0;
    size_t batch = 1;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable settled;
    size_t done = 0;
    std::exception_ptr failure;
    void run(const SharedPart& part) {
      for (;;) {
        const size_t from = next.fetch_add(batch);
        if (from >= count) return;
        const size_t to = std::min(count, from + batch);
        std::exception_ptr failed;
        try {
          part(from, to);
        } catch (...) {
          failed = std::current_exception();
        }
        {
          const std::lock_guard lock(mutex);
          done += to - from;
          if (failed && !failure) failure = failed;
        }
        settled.notify_all();
      }
    }
  };
  auto shared = std::make_shared<Shared>();
  shared->count = count;
  shared->batch = batch;
  const size_t batches = (count + batch - 1) / batch;
  const int helpers = int(std::min<size_t>(size_t(std::max(QThread::idealThreadCount() - 1, 0)), batches - 1));
  for (int h = 0; h < helpers; ++h)
    QThreadPool::globalInstance()->start([shared, part = makePart()] { shared->run(part); });
  shared->run(makePart());
  std::unique_lock lock(shared->mutex);
  shared->settled.wait(lock, [&] { return shared->done == count; });
  // A batch that failed fails the whole, on this thread, once no batch is running.
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace poolwork
