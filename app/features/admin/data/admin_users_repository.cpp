/*
 * Lists accounts for an administrator or an assistant, fetches the preview of what a deletion
 * would remove, and deletes an account. Listing first settles whether the caller is an assistant
 * through AdminProcedures, then listUsers picks the procedure that fits that role and, for an
 * assistant, its permissions. A preview reply has to pass DeletionPreviewRow::check before it is
 * wrapped, and the row's accessors then turn it into texts ready to print. The repository keeps no
 * state but the client pointer, so showing the preview and asking for confirmation before
 * deleteAccount is up to the caller.
 */
#include "app/features/admin/data/admin_users_repository.h"

#include "app/core/data/backend_access.h"
#include "app/features/admin/data/admin_assistants_repository.h"
#include "app/features/admin/data/admin_procedures.h"
#include "platform/failures/failures.h"

using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {

const QString kMalformedPreview = QStringLiteral("استجابة معاينة الحذف غير صالحة.");
const QString kNoUserListPermission = QStringLiteral("لا تملك صلاحية عرض قائمة المستخدمين المطلوبة.");

// Assistant permissions that let an assistant see the teachers (but no other accounts).
const QStringList kTeacherListPermissions = {
    QStringLiteral("manage_teachers"), QStringLiteral("manage_courses"),       QStringLiteral("teacher_permissions"),
    QStringLiteral("subscriptions"),   QStringLiteral("subscription_finance"), QStringLiteral("storage_management"),
    QStringLiteral("storage_files")};

// The user list the caller may read: every account for an administrator or an assistant holding
// manage_users, the teachers alone for an assistant whose keys reach teachers; none for any other.
QCoro::Task<Json> listUsers(tx::BackendClient* client, bool assistant, QString roleFilter, QString statusFilter,
                            Json query) {
  QString procedure;
  Json params = Json::object();
  // The search goes along in all three forms, while the role filter goes only where the procedure
  // lists more than teachers.
  params["p_q"] = std::move(query);
  if (!assistant) {
    procedure = QStringLiteral("admin_list_users");
    params["p_role"] = tx::toJson(roleFilter);
    params["p_status"] = tx::toJson(statusFilter);
  } else {
    AdminAssistantsRepository assistants(*client);
    // Read afresh on each listing, so a permission granted or withdrawn takes effect at the next
    // load; a failure of this read fails the listing.
    const QSet<QString> permissions = co_await assistants.getMyPermissions();
    if (permissions.contains(QStringLiteral("manage_users"))) {
      procedure = QStringLiteral("admin_assistant_list_users");
      params["p_role"] = tx::toJson(roleFilter);
      params["p_status"] = tx::toJson(statusFilter);
    } else {
      bool seesTeachers = false;
      for (const QString& key : kTeacherListPermissions) seesTeachers = seesTeachers || permissions.contains(key);
      // Without manage_users, a teacher key allows the filters "all" and "teacher". "all" then
      // means all teachers, as no p_role is sent, while "student" is refused instead of quietly
      // answered with teachers.
      if (!seesTeachers || (roleFilter != QLatin1String("all") && roleFilter != QLatin1String("teacher")))
        throw tx::OperationFailure(kNoUserListPermission);
      procedure = QStringLiteral("admin_assistant_list_teachers");
      params["p_status"] = tx::toJson(statusFilter);
    }
  }
  co_return co_await client->rpc(procedure, std::move(params));
}

}  // namespace

QString AdminUsersRepository::deletionConfirmationWord() { return QStringLiteral("DELETE"); }

QCoro::Task<HeldRows<AdminProfileRow>> AdminUsersRepository::getAdminUsers(QString roleFilter, QString statusFilter, QString query) {
  const QString q = query.trimmed();
  // A search of spaces alone is sent as null, meaning no search, and not as an empty text.
  const Json qParam = q.isEmpty() ? Json() : tx::toJson(q);
  tx::BackendClient* client = client_;
  // Made before it is awaited: a lambda's captures as a temporary of the awaited expression are
  // destroyed twice by this compiler's coroutines.
  QCoro::Task<Json> listing = AdminProcedures(*client).asCaller(
      [client, roleFilter, statusFilter, qParam](bool assistant) {
        // listUsers takes its arguments by value, so its coroutine holds its own copies and does
        // not depend on the lambda's captures once it is suspended.
        return listUsers(client, assistant, roleFilter, statusFilter, qParam);
      },
      AdminProcedures::RoleUnknown::Fail);
  const Json result = co_await std::move(listing);
  co_return HeldRows<AdminProfileRow>(BA::listResult(result));
}

QCoro::Task<Held<DeletionPreviewRow>> AdminUsersRepository::previewAccountDeletion(QString userId) {
  Json params = Json::object();
  params["p_user_id"] = tx::toJson(userId);
  const Json result = co_await client_->rpc(QStringLiteral("admin_preview_account_deletion"), params);
  // The shape is checked before the row is wrapped, so a malformed reply fails here and the dialog
  // is never built from it.
  Json reply = BA::objectResult(result, kMalformedPreview);
  DeletionPreviewRow::check(reply);
  co_return Held<DeletionPreviewRow>(std::move(reply));
}

namespace {

// A value of the preview as its text: numbers without a decimal point, text as it is.
QString deletionValueText(const Json& value) {
  // Null, which is also how a missing field arrives here, prints as a dash, so it stays distinct
  // from a count of 0.
  if (value.is_null()) return QStringLiteral("—");
  if (value.is_string()) return tx::textOf(value);
  // The integer 12 gives "12" and true gives "true"; a nested list or object gives its compact
  // JSON.
  return QString::fromStdString(value.dump());
}

}  // namespace

void DeletionPreviewRow::check(const Json& reply) {
  if (!reply.is_object()) throw tx::OperationFailure(kMalformedPreview);
  // A missing key and a null count alike as not present. The contains test must come first,
  // because at() throws on a missing key.
  const auto present = [&](const char* key) { return reply.contains(key) && !reply.at(key).is_null(); };
  if (present("account") && !reply.at("account").is_object()) throw tx::OperationFailure(kMalformedPreview);
  if (present("direct_dependencies") && !reply.at("direct_dependencies").is_array())
    throw tx::OperationFailure(kMalformedPreview);
  if (present("storage") && !reply.at("storage").is_object()) throw tx::OperationFailure(kMalformedPreview);
  if (present("limitations") && !reply.at("limitations").is_array()) throw tx::OperationFailure(kMalformedPreview);
}

QString DeletionPreviewRow::accountFullName() const { return tx::textOf(value("account"), "full_name"); }

// None when the role is null, so the dialog can print a dash for it.
std::optional<QString> DeletionPreviewRow::accountRole() const {
  const Json& role = tx::field(value("account"), "role");
  if (role.is_null()) return std::nullopt;
  return tx::textOf(role);
}

QList<DeletionDependency> DeletionPreviewRow::dependencies() const {
  QList<DeletionDependency> out;
  const Json& list = value("direct_dependencies");
  // check lets a missing or null list through, so that case ends here as no dependencies.
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    const auto text = [&](const char* key) { return deletionValueText(tx::field(item, key)); };
    // The order must follow the members of DeletionDependency: all six are QString, so a swapped
    // pair would still compile and print under the wrong heading.
    out.append({text("schema"), text("table"), text("column"), text("rows"), text("delete_rule"), text("constraint")});
  }
  return out;
}

QString DeletionPreviewRow::directRows() const {
  return holds("direct_fk_dependency_rows") ? deletionValueText(value("direct_fk_dependency_rows")) : QStringLiteral("0");
}

QString DeletionPreviewRow::totalObjects() const {
  const Json& total = tx::field(value("storage"), "total_objects");
  return total.is_null() ? QStringLiteral("0") : deletionValueText(total);
}

QList<std::pair<QString, QString>> DeletionPreviewRow::byBucket() const {
  QList<std::pair<QString, QString>> out;
  const Json& buckets = tx::field(value("storage"), "by_bucket");
  if (!buckets.is_object()) return out;
  // Iterators are used because the bucket names are the object's keys, which a plain range loop
  // over the values would not give.
  for (auto it = buckets.begin(); it != buckets.end(); ++it)
    out.append({QString::fromStdString(it.key()), deletionValueText(it.value())});
  return out;
}

QStringList DeletionPreviewRow::limitations() const {
  QStringList out;
  const Json& list = value("limitations");
  if (!list.is_array()) return out;
  // Entries that are not text are kept in their JSON form, unlike in dependencies(), so no
  // limitation is dropped.
  for (const Json& item : list) out << deletionValueText(item);
  return out;
}

QCoro::Task<Json> AdminUsersRepository::deleteAccount(QString userId) {
  Json body = Json::object();
  body["userId"] = tx::toJson(userId);
  // The word is filled in here and is not what the user typed: the confirmation dialog asks for an
  // Arabic word of its own, while the server function gets "DELETE".
  body["confirmation"] = tx::toJson(deletionConfirmationWord());
  co_return co_await BA::invokePlain(*client_, QStringLiteral("admin-delete-account"), std::move(body),
                                     QStringLiteral("تعذر حذف الحساب."));
}
