#pragma once

#include <QString>
#include <exception>

// Turns any failure into one of two fixed texts a user may see; never the failure's own text.
// `ownText` is for the pages that show what went wrong in the failure's own words.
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

  // What the backend says when it refuses a call and gives no words of its own for people.
  static const QString refusedMessage;
  // A failure in its own words, for the pages that show them: a finished message as it prints
  // itself ("Exception: " and the message), a backend's answer by the message it carries. Never
  // the wrapper a backend or transport failure prints ("PostgrestException(message: ...)"): a
  // refusal without words for people gives `refusedMessage`, a lost connection `networkMessage`,
  // an answer without a message `genericMessage`.
  static QString ownText(const std::exception& error);
  static QString ownText(const std::exception_ptr& error);
};
