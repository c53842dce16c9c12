#pragma once

// A local backend laid out like the administration's share of the hosted project, with an
// administrator and an assistant account, and helpers to read back the procedures called.

#include "tests/support/test_support.h"

#include <QTcpServer>

namespace admintest {

using tx::Json;
using tx::JsonList;

inline const QString kPassword = QStringLiteral("correct-horse-1");
inline const QString kAdminEmail = QStringLiteral("admin@talvorix.test");
inline const QString kAssistantEmail = QStringLiteral("assistant@talvorix.test");

// The two texts of the safe message.
inline const QString kNetworkText = QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");
inline const QString kGenericText = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");

struct AdminBackend {
  testing::BackendFixture fx;
  lb::LocalBackend& backend = fx.backend;
  lb::Database& db = fx.backend.db();
  tx::BackendClient& client = *fx.client;
  QString adminId;
  QString assistantId;

  AdminBackend() {
    adminId = backend.auth().createUser(kAdminEmail, kPassword);
    assistantId = backend.auth().createUser(kAssistantEmail, kPassword);
    db.createTable("admin_assistants", {"user_id"}, Json::object(), {"user_id", "is_active"});
    db.createTable("profiles", {"id"}, Json::object(),
                   {"id", "full_name", "email", "phone", "avatar_url", "address", "city", "governorate",
                    "specialization", "role", "status"});
    db.createTable("courses", {"id"}, Json::object(), {"id", "title", "teacher_id"});
    db.createTable("enrollments", {"id"}, Json::object(), {"id", "course_id", "student_id", "status"});
    db.createTable("students", {"id"}, Json::object(), {"id", "student_number", "grade", "school_name"});
    db.createTable("teacher_applications", {"id"}, Json::object(),
                   {"id", "user_id", "full_name", "email", "phone", "city", "specialization", "stage", "experience",
                    "notes", "status", "admin_notes", "reviewed_at", "created_at"});
    db.createTable("teacher_subscription_requests", {"id"}, Json::object(),
                   {"id", "teacher_id", "plan_name", "amount", "currency", "duration_days", "payment_method",
                    "payment_reference", "proof_path", "status", "teacher_note", "admin_note", "created_at"});
    db.createTable("app_releases", {"id"}, Json{{"id", "gen_random_uuid()"}},
                   {"id", "platform", "version", "release_notes", "storage_path", "file_size_bytes", "is_active",
                    "released_at", "created_at"});
  }

  void signIn(const QString& email) { testing::await(client.auth().signInWithPassword(email, kPassword)); }
  void signInAsAdmin() { signIn(kAdminEmail); }
  // Signs in as the assistant account, whose admin_assistants row has this is_active value
  // (no row at all without one).
  void signInAsAssistant(std::optional<Json> isActive = Json(true)) {
    if (isActive) db.insert("admin_assistants", Json{{"user_id", tx::toStd(assistantId)}, {"is_active", *isActive}});
    signIn(kAssistantEmail);
  }
  // The assistant table can no longer be read (its is_active column is gone).
  void breakAssistantTable() { db.createTable("admin_assistants", {"user_id"}, Json::object(), {"user_id"}); }
  // Signs in as one kind of caller: "administrator"; "active assistant", "inactive assistant",
  // "is_active null", "is_active as text" (the assistant account with that admin_assistants row);
  // "assistant test fails" (an administrator whose assistant read is refused); anything else,
  // such as "signed out", signs nobody in.
  void signInAs(const QString& caller) {
    if (caller == "administrator") signInAsAdmin();
    else if (caller == "active assistant") signInAsAssistant(Json(true));
    else if (caller == "inactive assistant") signInAsAssistant(Json(false));
    else if (caller == "is_active null") signInAsAssistant(Json());
    else if (caller == "is_active as text") signInAsAssistant(Json("true"));
    else if (caller == "assistant test fails") {
      breakAssistantTable();
      signInAsAdmin();
    }
  }

  // A procedure answering 200 with the result, under both its names.
  void answerBoth(const QString& suffix, const Json& result) {
    backend.registerRpcResult("admin_" + suffix, result);
    backend.registerRpcResult("admin_assistant_" + suffix, result);
  }
  void failRpc(const QString& name) {
    backend.registerRpc(name, [](const Json&, const lb::Caller&) {
      return lb::postgrestError(500, "XX000", "procedure blew up");
    });
  }

  QList<lb::Request> rpcCalls() const { return backend.requestsTo("/rest/v1/rpc/"); }
  QStringList rpcNames() const {
    QStringList names;
    for (const auto& r : rpcCalls()) names << r.path.mid(13);
    return names;
  }
  // The body of the one call of a procedure (null when it was not called exactly once).
  Json rpcParams(const QString& name) const {
    const auto calls = backend.requestsTo("/rest/v1/rpc/" + name, "POST");
    return calls.size() == 1 ? calls.first().json() : Json();
  }
  QList<lb::Request> tableReads(const QString& table) const { return backend.requestsTo("/rest/v1/" + table, "GET"); }
  QList<lb::Request> functionCalls(const QString& name) const { return backend.requestsTo("/functions/v1/" + name); }
};

// The decoded query of a request as "name=value" items joined by "&", in the order sent.
inline QString queryOf(const lb::Request& r) {
  QStringList parts;
  for (const auto& [name, value] : r.query) parts << name + "=" + value;
  return parts.join("&");
}

inline QString idsOf(const JsonList& rows) {
  QStringList ids;
  for (const Json& row : rows) ids << tx::textOf(row, "id");
  return ids.join(",");
}

// A client of a port where nothing listens: every request fails in transport.
struct OfflineClient {
  tx::MemorySecureStore store;
  std::unique_ptr<tx::BackendClient> client;
  OfflineClient() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    client = std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:%1").arg(port), "k", store);
  }
};

// What a task ends with: "ok"; for the data layer's own failures their type and message
// ("_Exception: text", "ArgumentError: text"); for any other failure its type name alone.
template <typename T>
QString outcome(QCoro::Task<T>&& task) {
  try {
    testing::await(std::move(task));
    return QStringLiteral("ok");
  } catch (const tx::OperationFailure& e) {
    return e.typeName() + QStringLiteral(": ") + e.message();
  } catch (const tx::ArgumentError& e) {
    return e.typeName() + QStringLiteral(": ") + e.message();
  } catch (const tx::Failure& e) {
    return e.typeName();
  }
}

inline QString operationFailure(const QString& text) { return QStringLiteral("_Exception: ") + text; }
inline QString argumentError(const QString& text) { return QStringLiteral("ArgumentError: ") + text; }

}  // namespace admintest
