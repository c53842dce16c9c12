/*
 * Turns backend calls and their JSON replies into either data or an exception whose text a page
 * can show. invokeValidated and invokePlain await the server function, then pass status and body
 * to a judge that sends nothing itself, so the same rule holds for a reply from elsewhere. The
 * result readers differ in strictness: some throw on the wrong shape, others give an empty value.
 * The two stamp makers each remember their last value for the life of the process.
 */
#include "backend_access.h"

#include "platform/async/async.h"

#include <QDateTime>
#include <chrono>

namespace BackendAccess {

QString currentUserId(tx::BackendClient& client) { return client.auth().currentUserId(); }

QString requireUserId(tx::BackendClient& client, const QString& signedOutText) {
  QString id = currentUserId(client);
  if (id.isEmpty()) throw tx::OperationFailure(signedOutText);
  return id;
}

QString requireUserIdOrStateError(tx::BackendClient& client, const QString& signedOutText) {
  QString id = currentUserId(client);
  if (id.isEmpty()) throw tx::StateError(signedOutText);
  return id;
}

// The emptiness test uses the trimmed text, but an object's value is returned with its spaces,
// while a plain body is returned trimmed. For {"message": " ", "error": "Full"} the result is the
// fallback, as the blank message is not null.
QString extractFunctionMessage(const Json& body, const QString& fallback) {
  if (body.is_object()) {
    for (const char* key : {"message", "error", "details"}) {
      const Json& v = tx::field(body, key);
      if (v.is_null()) continue;
      QString text = tx::textOf(v);
      return text.trimmed().isEmpty() ? fallback : text;
    }
    return fallback;
  }
  if (body.is_null()) return fallback;
  QString text = tx::textOf(body).trimmed();
  return text.isEmpty() ? fallback : text;
}

// A 2xx reply that is no object fails with invalidReplyText even when requireSuccess is false.
// With requireSuccess, the text "true" or the number 1 does not count as success; without it,
// {"success": false} is returned as data and the caller must look.
Json validateFunctionResponse(int status, const Json& body, const QString& fallback, bool requireSuccess) {
  if (status >= 200 && status < 300) {
    if (!body.is_object()) throw tx::OperationFailure(invalidReplyText);
    Json row = body;
    if (!requireSuccess) return row;
    const Json& success = tx::field(row, "success");
    if (success.is_boolean() && success.get<bool>()) return row;
    throw tx::OperationFailure(extractFunctionMessage(row, fallback));
  }
  throw tx::OperationFailure(extractFunctionMessage(body, fallback));
}

QCoro::Task<Json> invokeValidated(tx::BackendClient& client, QString function, Json body, QString fallback,
                                  QString unreachableFallback, bool requireSuccess) {
  tx::FunctionResponse response;
  try {
    response = co_await client.functions().invoke(function, std::move(body));
  } catch (const tx::FunctionException& e) {
    // Null details give unreachableFallback; the other fallback serves only calls that returned a
    // response.
    throw tx::OperationFailure(extractFunctionMessage(e.details(), unreachableFallback));
  }
  co_return validateFunctionResponse(response.status, response.data, fallback, requireSuccess);
}

// Stricter than the validated rule, as there is no way to waive success, and looser on messages: a
// blank first value is thrown as it stands instead of giving way to the fallback. A 200 with
// {"success": false, "error": "Full"} throws "Full".
Json plainFunctionResult(int status, const Json& body, const QString& fallback) {
  if (status >= 200 && status < 300 && body.is_object()) {
    const Json& success = tx::field(body, "success");
    if (success.is_boolean() && success.get<bool>()) return body;
  }
  if (body.is_object()) {
    for (const char* key : {"message", "error", "details"}) {
      const Json& v = tx::field(body, key);
      if (!v.is_null()) throw tx::OperationFailure(tx::textOf(v));
    }
    throw tx::OperationFailure(fallback);
  }
  if (!body.is_null()) throw tx::OperationFailure(tx::textOf(body));
  throw tx::OperationFailure(fallback);
}

QCoro::Task<Json> invokePlain(tx::BackendClient& client, QString function, Json body, QString fallback) {
  auto response = co_await client.functions().invoke(function, std::move(body));
  co_return plainFunctionResult(response.status, response.data, fallback);
}

Json objectResult(const Json& result, const QString& failureText) {
  if (!result.is_object()) throw tx::OperationFailure(failureText);
  return result;
}

JsonList listResult(const Json& result) { return tx::objectsOf(result); }

// Anything but a list gives an empty set, so a caller cannot tell a wrong shape from no items.
QSet<QString> textSetResult(const Json& result) {
  QSet<QString> out;
  if (!result.is_array()) return out;
  for (const auto& item : result) out.insert(tx::textOf(item));
  return out;
}

Json objectOrFirstObject(const Json& result) {
  if (result.is_object()) return result;
  // The emptiness test must come before front(), which has no defined result on an empty array.
  if (result.is_array() && !result.empty() && result.front().is_object()) return result.front();
  return Json::object();
}

// Items pass on unfiltered, unlike in listResult, so a caller may still meet entries that are no
// objects.
Json requiredListResult(const Json& result, const QString& failureText) {
  if (!result.is_array()) throw tx::OperationFailure(failureText);
  return result;
}

QStringList cleanIds(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& id : ids) {
    // For "a", "", "b", "a" the result is "a", "b": the set answers the repeat test while the list
    // keeps the order.
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out << id;
  }
  return out;
}

QStringList distinctTexts(const JsonList& rows, std::string_view key) {
  QStringList texts;
  texts.reserve(rows.size());
  for (const Json& row : rows) texts << tx::textOf(row, key);
  return cleanIds(texts);
}

QHash<QString, Json> rowsById(const JsonList& rows) {
  QHash<QString, Json> byId;
  for (const Json& row : rows) {
    const QString id = tx::textOf(row, "id");
    if (!id.isEmpty() && !byId.contains(id)) byId.insert(id, row);
  }
  return byId;
}

Json textOrNull(const QString& text) { return text.isEmpty() ? Json() : Json(tx::toStd(text)); }

qint64 uniqueMicros() {
  static qint64 last = 0;
  const qint64 now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Takes the clock unless it has not moved past the last stamp: with last at 500 and the clock at
  // 500 or set back to 480, the result is 501.
  last = std::max(now, last + 1);
  return last;
}

qint64 uniqueMillis() {
  static qint64 last = 0;
  // Counts apart from uniqueMicros and reads the replaceable tx::Clock, so a clock that stands
  // still gives stamps one apart.
  last = std::max(tx::Clock::instance().nowUtc().toMSecsSinceEpoch(), last + 1);
  return last;
}

}  // namespace BackendAccess
