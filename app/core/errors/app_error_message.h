#pragma once

#include <QString>
#include <exception>
#include <optional>

// Turns any failure into a text a user may see: the network message for a lost connection, the
// refused message (or the backend's own words for its reader) for a refusal, and the generic
// message otherwise. A refusal is never told as a failure worth retrying: trying again cannot help.
// `ownText` is for the pages that show what went wrong in the failure's own words.
class AppErrorMessage {
 public:
  AppErrorMessage() = delete;
  static const QString networkMessage;
  static const QString genericMessage;
  // What a refusal says when the backend gives no words of its own for people.
  static const QString refusedMessage;

  static bool isNetworkError(const std::exception& error);
  static bool isNetworkError(const std::exception_ptr& error);
  // From the two texts every failure carries: its type name and what it prints.
  static bool isNetworkError(const QString& typeName, const QString& text);

  // The backend understood the request and will not do it for this user: a permission refusal
  // (HTTP 401/403, insufficient privilege), or a rule of a procedure that said why in Arabic.
  // Never a network failure. A failure whose text carries the refused message is one again.
  static bool isRefusal(const std::exception& error);
  static bool isRefusal(const std::exception_ptr& error);
  // What a refusal says to its reader: the backend's own words where it wrote them in Arabic,
  // else the refused message; none for a failure that is no refusal.
  static std::optional<QString> refusalText(const std::exception& error);

  static QString safeMessage(const std::exception& error);
  static QString safeMessage(const std::exception_ptr& error);

  // A failure in its own words, for the pages that show them: a finished message as it prints
  // itself ("Exception: " and the message), a backend's answer by the message it carries. Never
  // the wrapper a backend or transport failure prints ("PostgrestException(message: ...)"): a
  // refusal without words for people gives `refusedMessage`, a lost connection `networkMessage`,
  // an answer without a message `genericMessage`.
  static QString ownText(const std::exception& error);
  static QString ownText(const std::exception_ptr& error);
};
