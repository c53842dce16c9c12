#include "app/features/admin/data/admin_users_repository.h"

#include "app/core/data/backend_access.h"
#include "app/features/admin/data/admin_assistants_repository.h"

using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {

const QString kNoUserListPermission = QStringLiteral("لا تملك صلاحية عرض قائمة المستخدمين المطلوبة.");

// Assistant permissions that let an assistant see the teachers (but no other accounts).
const QStringList kTeacherListPermissions = {
    QStringLiteral("manage_teachers"), QStringLiteral("manage_courses"),       QStringLiteral("teacher_permissions"),
    QStringLiteral("subscriptions"),   QStringLiteral("subscription_finance"), QStringLiteral("storage_management"),
    QStringLiteral("storage_files")};

}  // namespace

QString AdminUsersRepository::deletionConfirmationWord() { return QStringLiteral("DELETE"); }

QCoro::Task<JsonList> AdminUsersRepository::getAdminUsers(QString roleFilter, QString statusFilter, QString query) {
  const QString q = query.trimmed();
  const Json qParam = q.isEmpty() ? Json() : tx::toJson(q);
  AdminAssistantsRepository assistants(*client_);
  const bool assistant = co_await assistants.isAssistant();

  QString procedure;
  Json params = Json::object();
  params["p_q"] = qParam;
  if (!assistant) {
    procedure = QStringLiteral("admin_list_users");
    params["p_role"] = tx::toJson(roleFilter);
    params["p_status"] = tx::toJson(statusFilter);
  } else {
    const QSet<QString> permissions = co_await assistants.getMyPermissions();
    if (permissions.contains(QStringLiteral("manage_users"))) {
      procedure = QStringLiteral("admin_assistant_list_users");
      params["p_role"] = tx::toJson(roleFilter);
      params["p_status"] = tx::toJson(statusFilter);
    } else {
      bool seesTeachers = false;
      for (const QString& key : kTeacherListPermissions) seesTeachers = seesTeachers || permissions.contains(key);
      if (!seesTeachers || (roleFilter != QLatin1String("all") && roleFilter != QLatin1String("teacher")))
        throw tx::OperationFailure(kNoUserListPermission);
      procedure = QStringLiteral("admin_assistant_list_teachers");
      params["p_status"] = tx::toJson(statusFilter);
    }
  }
  const Json result = co_await client_->rpc(procedure, params);
  co_return BA::listResult(result);
}

QCoro::Task<Json> AdminUsersRepository::previewAccountDeletion(QString userId) {
  Json params = Json::object();
  params["p_user_id"] = tx::toJson(userId);
  const Json result = co_await client_->rpc(QStringLiteral("admin_preview_account_deletion"), params);
  co_return BA::objectResult(result, QStringLiteral("استجابة معاينة الحذف غير صالحة."));
}

QCoro::Task<Json> AdminUsersRepository::deleteAccount(QString userId) {
  Json body = Json::object();
  body["userId"] = tx::toJson(userId);
  body["confirmation"] = tx::toJson(deletionConfirmationWord());
  co_return co_await BA::invokePlain(*client_, QStringLiteral("admin-delete-account"), std::move(body),
                                     QStringLiteral("تعذر حذف الحساب."));
}
