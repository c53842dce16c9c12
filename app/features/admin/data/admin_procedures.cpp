/*
 * Routes a request by the caller's role: call wraps a procedure name and its parameters as a
 * request, and asCaller awaits isAssistant and then runs that request with the answer.
 */
#include "app/features/admin/data/admin_procedures.h"

#include "app/core/data/table_rows.h"
#include "app/features/admin/data/admin_repository_internal.h"
#include "platform/failures/failures.h"

using tx::Json;

QString AdminProcedures::nameFor(const QString& suffix, bool assistant) {
  return (assistant ? QStringLiteral("admin_assistant_") : QStringLiteral("admin_")) + suffix;
}

QCoro::Task<bool> AdminProcedures::isAssistant(RoleUnknown onFailure) {
  tx::BackendClient* client = client_;
  const QString userId = client->auth().currentUserId();
  if (userId.isEmpty()) co_return false;
  try {
    const auto row = co_await TableRows::oneWhere(*client, QStringLiteral("admin_assistants"),
                                                  QStringLiteral("user_id,is_active"), QStringLiteral("user_id"), userId);
    co_return row && tx::field(*row, "is_active").is_boolean() && tx::field(*row, "is_active").get<bool>();
  } catch (...) {
    // With Fail the error ends the operation before its request is made. With AdminForm it is only
    // logged, and control falls through to the false below, which selects the administrator's
    // form.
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
  // The caller may use a temporary, as publishRelease does, which is gone once this coroutine has
  // suspended. The copy keeps the object that isAssistant runs on alive until the end.
  AdminProcedures self = *this;
  const bool assistant = co_await self.isAssistant(onFailure);
  co_return co_await make(assistant);
}
