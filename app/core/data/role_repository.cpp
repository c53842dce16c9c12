/*
 * Answers who is signed in and what standing a user has. Session questions are answered at once
 * from the auth client, while role, assistant and portal questions go to the backend under the
 * caller's time limit. The two row reads share userRowWithin, and profileStanding and
 * isActiveAssistant turn their raw rows into typed answers.
 */
#include "app/core/data/role_repository.h"

#include "app/core/data/role_rows.h"

namespace {

// The user's row of a table the guard reads before a page opens, within the guard's time limit;
// none when there is no such row.
QCoro::Task<std::optional<tx::Json>> userRowWithin(tx::BackendClient* client, QString table, QString columns,
                                                   QString userColumn, QString userId, tx::milliseconds limit) {
  // The strings are held by value in the coroutine's frame while the request is out; the client is
  // a bare pointer and has to outlive the task.
  co_return co_await tx::withTimeout(client->from(table).select(columns).eq(userColumn, userId).maybeSingle(), limit);
}

}  // namespace

bool RoleRepository::isSignedIn() const {
  tx::AuthClient& auth = client_.auth();
  // Both must hold: a session whose user is null does not count as signed in.
  return auth.currentSession().has_value() && !auth.currentUser().is_null();
}

QString RoleRepository::currentUserId() const { return client_.auth().currentUserId(); }

QString RoleRepository::currentEmail() const {
  const auto& session = client_.auth().currentSession();
  return session ? tx::textOf(session->user, "email") : QString();
}

QMetaObject::Connection RoleRepository::watchAuth(QObject* context,
                                                  std::function<void(tx::AuthClient::Event)> handler) const {
  // Qt drops the connection when the context object is destroyed; the returned handle lets a
  // caller disconnect earlier.
  return QObject::connect(&client_.auth(), &tx::AuthClient::authStateChanged, context, std::move(handler));
}

QMetaObject::Connection RoleRepository::watchAuthFailures(QObject* context,
                                                          std::function<void(const tx::FailureInfo&)> handler) const {
  return QObject::connect(&client_.auth(), &tx::AuthClient::authStateFailed, context, std::move(handler));
}

QCoro::Task<> RoleRepository::signOut() { co_await client_.auth().signOut(); }

QCoro::Task<std::optional<tx::Json>> RoleRepository::fetchProfileRole(QString userId, tx::milliseconds limit) {
  co_return co_await userRowWithin(&client_, QStringLiteral("profiles"), QStringLiteral("role,status"),
                                   QStringLiteral("id"), userId, limit);
}

QCoro::Task<bool> RoleRepository::studentCanAccessPortal(tx::milliseconds limit) {
  const tx::Json allowed = co_await tx::withTimeout(client_.rpc(QStringLiteral("student_can_access_portal")), limit);
  // Only a JSON true grants access: null, 1 or the text "true" all give false. A failed call
  // throws instead of answering false.
  co_return allowed.is_boolean() && allowed.get<bool>();
}

QCoro::Task<std::optional<tx::Json>> RoleRepository::fetchAssistant(QString userId, tx::milliseconds limit) {
  co_return co_await userRowWithin(&client_, QStringLiteral("admin_assistants"), QStringLiteral("is_active"),
                                   QStringLiteral("user_id"), userId, limit);
}

QCoro::Task<std::optional<RoleRepository::RoleStanding>> RoleRepository::profileStanding(QString userId,
                                                                                         tx::milliseconds limit) {
  const std::optional<tx::Json> row = co_await fetchProfileRole(userId, limit);
  if (!row) co_return std::nullopt;
  // The view reads from the row it was given, so the row stays a named local until RoleStanding is
  // filled.
  const RoleProfileRow profile(*row);
  co_return RoleStanding{profile.role(), profile.status()};
}

QCoro::Task<bool> RoleRepository::isActiveAssistant(QString userId, tx::milliseconds limit) {
  const std::optional<tx::Json> row = co_await fetchAssistant(userId, limit);
  // No row and an inactive one both give false; the left test keeps an empty optional from being
  // dereferenced.
  co_return row&& AssistantStandingRow(*row).isActive();
}

QCoro::Task<tx::Json> RoleRepository::myAssistantPermissions() {
  co_return co_await client_.rpc(QStringLiteral("admin_assistant_my_permissions"));
}
