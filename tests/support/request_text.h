#pragma once

// What the repository tests read back from the local backend, as text a test can compare at a
// glance: the requests sent, the failure a call ended with, the ids of rows.

#include "app/core/data/held_rows.h"
#include "tests/support/test_support.h"

#include <QStringList>

namespace testing {

// The decoded query of a request as "name=value" items, in the order sent.
inline QStringList queryOf(const lb::Request& request) {
  QStringList out;
  for (const auto& [name, value] : request.query) out << name + QLatin1Char('=') + value;
  return out;
}
inline QString queryText(const lb::Request& request) { return queryOf(request).join(QLatin1Char('&')); }

// Requests to the tables, procedures, storage and functions (the auth service's are left out).
inline QList<lb::Request> dataRequests(const lb::LocalBackend& backend) {
  QList<lb::Request> out;
  for (const auto& r : backend.requests())
    if (!r.path.startsWith(QLatin1String("/auth/"))) out << r;
  return out;
}

// One request as "METHOD path?decoded query", with " [one]" when it asks for a single object.
inline QString describeRequest(const lb::Request& r) {
  QString out = r.method + QLatin1Char(' ') + r.path;
  const QStringList query = queryOf(r);
  if (!query.isEmpty()) out += QLatin1Char('?') + query.join(QLatin1Char('&'));
  if (r.header("accept") == "application/vnd.pgrst.object+json") out += QStringLiteral(" [one]");
  return out;
}
// The data requests sent so far, each described as above.
inline QStringList describedRequests(const lb::LocalBackend& backend) {
  QStringList out;
  for (const auto& r : dataRequests(backend)) out << describeRequest(r);
  return out;
}

// The reads of one table, in order.
inline QList<lb::Request> tableReads(const lb::LocalBackend& backend, const QString& table) {
  return backend.requestsTo(QStringLiteral("/rest/v1/") + table, QStringLiteral("GET"));
}
// The procedures called, by name, in order.
inline QStringList procedureNames(const lb::LocalBackend& backend) {
  static const QString prefix = QStringLiteral("/rest/v1/rpc/");
  QStringList names;
  for (const auto& r : backend.requestsTo(prefix)) names << r.path.mid(prefix.size());
  return names;
}
// The parameters of the one call of a procedure (null when it was not called exactly once).
inline tx::Json procedureParams(const lb::LocalBackend& backend, const QString& name) {
  const auto calls = backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name, QStringLiteral("POST"));
  return calls.size() == 1 ? calls.first().json() : tx::Json();
}

// "<type name>|<message>" of the failure a task ends with ("ok" when it succeeded), so that a
// test checks the kind of failure and its finished text at once.
template <typename T>
QString outcomeOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const tx::Failure& e) {
    return e.typeName() + QLatin1Char('|') + e.message();
  } catch (const std::exception& e) {
    return QStringLiteral("std::exception|") + QString::fromUtf8(e.what());
  }
  return QStringLiteral("ok");
}
// The type name alone ("ok" when it succeeded), for failures worded by the backend or transport.
template <typename T>
QString failureTypeOf(QCoro::Task<T>&& task) {
  return outcomeOf(std::move(task)).section(QLatin1Char('|'), 0, 0);
}
// The outcome of the data layer's own failure with this message.
inline QString operationFailure(const QString& message) { return QStringLiteral("_Exception|") + message; }

inline QStringList idsOf(const tx::JsonList& rows) {
  QStringList out;
  for (const auto& r : rows) out << tx::textOf(r, "id");
  return out;
}
inline QString idList(const tx::JsonList& rows) { return idsOf(rows).join(QLatin1Char(',')); }
template <class View>
QStringList idsOf(const HeldRows<View>& rows) {
  return idsOf(rows.replyRows());
}
template <class View>
QString idList(const HeldRows<View>& rows) {
  return idList(rows.replyRows());
}

// The stored row of a table with this id, or null.
inline tx::Json rowOf(const lb::LocalBackend& backend, const QString& table, const QString& id) {
  const auto rows =
      const_cast<lb::LocalBackend&>(backend).db().rowsWhere(table, QStringLiteral("id"), tx::Json(tx::toStd(id)));
  return rows.isEmpty() ? tx::Json() : rows.first();
}

}  // namespace testing
