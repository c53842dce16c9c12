/*
 * Reads and changes assistant accounts through named backend procedures, one server function and
 * one table read, and turns the answers into rows, a set of keys or a yes or no. Both writers of
 * permissions pass their keys through the same local helper, so an account created with a set and
 * one edited later send the same form. No state is kept between calls but the client pointer, so
 * the client must outlive this object and its running tasks. Parameters are taken by value because
 * a coroutine may resume after the caller's own strings are gone.
 */
#include "admin_assistants_repository.h"

#include "admin_input.h"
#include "app/features/admin/data/admin_procedures.h"
#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {
// A permission set as the procedures take it: a list, first occurrence kept.
Json permissionList(QStringList keys) {
  keys.removeDuplicates();
  return tx::toJson(keys);
}
}  // namespace

QCoro::Task<HeldRows<AdminAssistantRow>> AdminAssistantsRepository::listAssistants() {
  const Json result = co_await client_->rpc(QStringLiteral("admin_assistant_list"));
  co_return HeldRows<AdminAssistantRow>(BA::listResult(result));
}

QCoro::Task<Json> AdminAssistantsRepository::createAssistant(QString email, QString fullName, QString password,
                                                             QStringList permissions) {
  // The helper takes the name before the e-mail, the reverse of this method's own order; both are
  // QString, so the compiler would not notice a swap.
  Json body = AdminInput::newAccountBody(fullName, email, password, QStringLiteral("يرجى إدخال اسم المدير المساعد."),
                                         QStringLiteral("البريد الإلكتروني غير صحيح."));
  body["permissions"] = permissionList(permissions);
  co_return co_await BA::invokePlain(*client_, QStringLiteral("admin-create-assistant"), std::move(body),
                                     QStringLiteral("تعذر إنشاء حساب المدير المساعد."));
}

QCoro::Task<> AdminAssistantsRepository::setActive(bool active, QString assistantId) {
  Json params = Json::object();
  params["p_assistant_id"] = tx::toJson(assistantId);
  params["p_is_active"] = active;
  co_await client_->rpc(QStringLiteral("admin_assistant_set_status"), params);
}

QCoro::Task<> AdminAssistantsRepository::setPermissions(QString assistantId, QStringList permissions) {
  Json params = Json::object();
  params["p_assistant_id"] = tx::toJson(assistantId);
  params["p_permissions"] = permissionList(permissions);
  co_await client_->rpc(QStringLiteral("admin_assistant_set_permissions"), params);
}

QCoro::Task<QSet<QString>> AdminAssistantsRepository::getMyPermissions() {
  const Json result = co_await client_->rpc(QStringLiteral("admin_assistant_my_permissions"));
  co_return BA::textSetResult(result);
}

QCoro::Task<bool> AdminAssistantsRepository::isAssistant() {
  return AdminProcedures(*client_).isAssistant(AdminProcedures::RoleUnknown::Fail);
}

QCoro::Task<bool> AdminAssistantsRepository::isPrimaryAdmin() {
  const QString userId = client_->auth().currentUserId();
  if (userId.isEmpty()) co_return false;
  const auto row =
      co_await TableRows::byId(*client_, QStringLiteral("profiles"), QStringLiteral("role,status"), userId);
  // A signed-in user without a profile row counts as not being the primary administrator; that is
  // an answer, not a failure.
  if (!row) co_return false;
  co_return tx::textOf(*row, "role") == QLatin1String("admin") && tx::textOf(*row, "status") == QLatin1String("active");
}
