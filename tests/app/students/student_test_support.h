#pragma once

#include "tests/support/test_support.h"

#include <QStringList>

// Small helpers shared by the student-side repository tests.
namespace studenttest {

inline const QString kPassword = QStringLiteral("secret-pass-1");

// Adds a user with a fixed id and signs the fixture's client in as that user; the sign-in's own
// requests are forgotten so that a test sees only what the repository sends.
inline void signInAs(testing::BackendFixture& fx, const QString& id, const QString& email) {
  fx.backend.auth().createUser(email, kPassword, tx::Json::object(), tx::Json::object(), id);
  testing::await(fx.client->auth().signInWithPassword(email, kPassword));
  fx.backend.clearRequests();
}

// The decoded query of a request as "name=value" items, in the order sent.
inline QStringList queryOf(const lb::Request& request) {
  QStringList out;
  for (const auto& [name, value] : request.query) out << name + QLatin1Char('=') + value;
  return out;
}

// Requests to the tables, procedures, storage and functions (the auth service's are left out).
inline QList<lb::Request> dataRequests(const lb::LocalBackend& backend) {
  QList<lb::Request> out;
  for (const auto& r : backend.requests())
    if (!r.path.startsWith(QLatin1String("/auth/"))) out << r;
  return out;
}

// "<type name>|<message>" of the failure a task ends with ("ok" when it succeeded), so that a
// test checks the kind of failure and its finished text at once.
template <typename T>
QString outcomeOf(QCoro::Task<T>&& task) {
  try {
    testing::await(std::move(task));
  } catch (const tx::Failure& e) {
    return e.typeName() + QLatin1Char('|') + e.message();
  } catch (const std::exception& e) {
    return QStringLiteral("std::exception|") + QString::fromUtf8(e.what());
  }
  return QStringLiteral("ok");
}

inline QString operationFailure(const QString& message) { return QStringLiteral("_Exception|") + message; }

inline QStringList idsOf(const tx::JsonList& rows) {
  QStringList out;
  for (const auto& r : rows) out << tx::textOf(r, "id");
  return out;
}
inline QString idList(const tx::JsonList& rows) { return idsOf(rows).join(QLatin1Char(',')); }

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

}  // namespace studenttest
