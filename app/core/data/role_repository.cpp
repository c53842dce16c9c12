#include "app/core/data/role_repository.h"

bool RoleRepository::isSignedIn() const {
  tx::AuthClient& auth = client_.auth();
  return auth.currentSession().has_value() && !auth.currentUser().is_null();
}

QString RoleRepository::currentUserId() const { return client_.auth().currentUserId(); }

QMetaObject::Connection RoleRepository::watchAuth(QObject* context,
                                                  std::function<void(tx::AuthClient::Event)> handler) const {
  return QObject::connect(&client_.auth(), &tx::AuthClient::authStateChanged, context, std::move(handler));
}

QMetaObject::Connection RoleRepository::watchAuthFailures(QObject* context,
                                                          std::function<void(const tx::FailureInfo&)> handler) const {
  return QObject::connect(&client_.auth(), &tx::AuthClient::authStateFailed, context, std::move(handler));
}

QCoro::Task<> RoleRepository::signOut() { co_await client_.auth().signOut(); }

QCoro::Task<std::optional<tx::Json>> RoleRepository::fetchProfileRole(QString userId, tx::milliseconds limit) {
  co_return co_await tx::withTimeout(client_.from(QStringLiteral("profiles"))
                                         .select(QStringLiteral("role,status"))
                                         .eq(QStringLiteral("id"), userId)
                                         .maybeSingle(),
                                     limit);
}

QCoro::Task<bool> RoleRepository::studentCanAccessPortal(tx::milliseconds limit) {
  const tx::Json allowed = co_await tx::withTimeout(client_.rpc(QStringLiteral("student_can_access_portal")), limit);
  co_return allowed.is_boolean() && allowed.get<bool>();
}

QCoro::Task<std::optional<tx::Json>> RoleRepository::fetchAssistant(QString userId, tx::milliseconds limit) {
  co_return co_await tx::withTimeout(client_.from(QStringLiteral("admin_assistants"))
                                         .select(QStringLiteral("is_active"))
                                         .eq(QStringLiteral("user_id"), userId)
                                         .maybeSingle(),
                                     limit);
}

QCoro::Task<tx::Json> RoleRepository::myAssistantPermissions() {
  co_return co_await client_.rpc(QStringLiteral("admin_assistant_my_permissions"));
}
