#pragma once

#include <QString>
#include <exception>

// Turns any failure into one of two fixed texts a user may see; never the failure's own text.
class AppErrorMessage {
 public:
  AppErrorMessage() = delete;
  static const QString networkMessage;
  static const QString genericMessage;

  static bool isNetworkError(const std::exception& error);
  static bool isNetworkError(const std::exception_ptr& error);
  // From the two texts every failure carries: its type name and what it prints.
  static bool isNetworkError(const QString& typeName, const QString& text);

  static QString safeMessage(const std::exception& error);
  static QString safeMessage(const std::exception_ptr& error);
};
