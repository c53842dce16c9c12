#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <utility>

// Runs a coroutine task to its end inside a test, a local event loop turning meanwhile; a failure
// of the task is thrown here. Depends on nothing but Qt and QCoro, so that a test built for
// Windows uses it too.
namespace testing {

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::optional<T>& result,
                    std::exception_ptr& error) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
inline QCoro::Task<> driveVoid(QCoro::Task<> task, QEventLoop& loop, bool& done, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T>&& task) {
  QEventLoop loop;
  bool done = false;
  std::optional<T> result;
  std::exception_ptr error;
  auto runner = detail::drive<T>(std::move(task), loop, done, result, error);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
inline void await(QCoro::Task<>&& task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  auto runner = detail::driveVoid(std::move(task), loop, done, error);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

}  // namespace testing
