#pragma once

#include "app/core/errors/app_error_message.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <utility>

// A task's answer, or what its failure says to a user (AppErrorMessage::safeMessage): the one way
// a page turns a failed read or write into its message, instead of a try block at every call.
template <class T>
struct Settled {
  std::optional<T> value{};
  // Empty when the task answered.
  QString failure{};
  bool ok() const { return value.has_value(); }
};

template <class T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task) {
  Settled<T> out;
  try {
    out.value.emplace(co_await std::move(task));
  } catch (const std::exception& e) {
    out.failure = AppErrorMessage::safeMessage(e);
  }
  co_return out;
}

// The same for a task without an answer: none when it succeeded.
inline QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    co_return AppErrorMessage::safeMessage(e);
  }
  co_return std::nullopt;
}
