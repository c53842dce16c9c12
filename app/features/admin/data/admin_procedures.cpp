#include "app/features/admin/data/admin_procedures.h"

#include "app/core/data/table_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/features/admin/data/admin_repository_internal.h"
#include "platform/failures/failures.h"

#include <QObject>
#include <QVariant>
#include <exception>

using tx::Json;

namespace {

const char* const kRoleUser = "userId";
const char* const kRoleAssistant = "assistant";

// The role read for the signed-in user, kept on a child of the client's auth (one for every
// repository over that client, gone with it), and dropped at every sign-in and sign-out.
QObject* roleMemoOf(tx::AuthClient& auth) {
  static const QString name = QStringLiteral("adminRoleMemo");
  if (auto* memo = auth.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return memo;
  auto* memo = new QObject(&auth);
  memo->setObjectName(name);
  QObject::connect(&auth, &tx::AuthClient::authStateChanged, memo, [memo](tx::AuthClient::Event event) {
    using Event = tx::AuthClient::Event;
    if (event == Event::SignedIn || event == Event::SignedOut || event == Event::InitialSession)
      memo->setProperty(kRoleUser, QVariant());
  });
  return memo;
}

}  // namespace

QString AdminProcedures::nameFor(const QString& suffix, bool assistant) {
  return (assistant ? QStringLiteral("admin_assistant_") : QStringLiteral("admin_")) + suffix;
}

QCoro::Task<bool> AdminProcedures::readRole() {
  tx::BackendClient* client = client_;
  const QString userId = client->auth().currentUserId();
  const auto row = co_await TableRows::oneWhere(*client, QStringLiteral("admin_assistants"),
                                                QStringLiteral("user_id,is_active"), QStringLiteral("user_id"), userId);
  const bool assistant = row && tx::field(*row, "is_active").is_boolean() && tx::field(*row, "is_active").get<bool>();
  // Kept only for the user it was read for.
  if (client->auth().currentUserId() == userId) {
    QObject* memo = roleMemoOf(client->auth());
    memo->setProperty(kRoleUser, userId);
    memo->setProperty(kRoleAssistant, assistant);
  }
  co_return assistant;
}

QCoro::Task<bool> AdminProcedures::isAssistant(RoleUnknown onFailure) {
  AdminProcedures self = *this;
  const QString userId = self.client_->auth().currentUserId();
  if (userId.isEmpty()) co_return false;
  const QObject* memo = roleMemoOf(self.client_->auth());
  if (memo->property(kRoleUser).toString() == userId) co_return memo->property(kRoleAssistant).toBool();
  try {
    co_return co_await self.readRole();
  } catch (...) {
    if (onFailure == RoleUnknown::Fail) throw;
    qCDebug(lcAdminData) << "Assistant check failed; the administrator procedure is used:"
                         << tx::describe(std::current_exception()).typeName;
  }
  co_return false;
}

QCoro::Task<Json> AdminProcedures::call(QString suffix, Json params, RoleUnknown onFailure) {
  tx::BackendClient* client = client_;
  return asCaller([client, suffix = std::move(suffix), params = std::move(params)](
                      bool assistant) { return client->rpc(nameFor(suffix, assistant), params); },
                  onFailure);
}

QCoro::Task<Json> AdminProcedures::asCaller(Request make, RoleUnknown onFailure) {
  AdminProcedures self = *this;
  const bool assistant = co_await self.isAssistant(onFailure);
  std::exception_ptr refusal;
  try {
    co_return co_await make(assistant);
  } catch (...) {
    if (!AppErrorMessage::isRefusal(std::current_exception())) throw;
    refusal = std::current_exception();
  }
  // The role may have changed since it was read: read it again, and ask once more only as the
  // other role. A read that fails leaves the refusal as the answer.
  const QString userId = self.client_->auth().currentUserId();
  if (userId.isEmpty()) std::rethrow_exception(refusal);
  roleMemoOf(self.client_->auth())->setProperty(kRoleUser, QVariant());
  bool now = assistant;
  try {
    now = co_await self.readRole();
  } catch (...) {
    now = assistant;
  }
  if (now == assistant) std::rethrow_exception(refusal);
  co_return co_await make(now);
}
