/*
 * Loads the storage page's teachers with their figures, searches teachers, lists stored objects,
 * and sets quotas or deletes objects. The two teacher reads go through AdminProcedures::asCaller,
 * which tells a lambda whether the user is an assistant, and share teacherList for the request
 * itself. Object listing goes straight to the backend client, and deletion goes to a server
 * function. Replies are checked for shape before rows are built, and a wrong shape becomes an
 * OperationFailure with an Arabic text. Sizes pass through figureOf, so numbers and numeric texts
 * are read by one rule.
 */
#include "app/features/admin/data/admin_storage_repository.h"

#include "app/core/data/backend_access.h"
#include "app/features/admin/data/admin_procedures.h"
#include "platform/async/async.h"
#include "platform/backend/functions.h"
#include "platform/failures/failures.h"

#include <QHash>
#include <algorithm>
#include <cmath>

using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {

// Blank input becomes JSON null, not an empty string: "  " gives null and " ab " gives "ab".
Json storageTextOrNull(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? Json() : tx::toJson(trimmed);
}

// Passed wherever a storage operation depends on the role, so that a failed role question ends the
// operation instead of picking a form of the procedure.
constexpr AdminProcedures::RoleUnknown kStorageRoleUnknown = AdminProcedures::RoleUnknown::Fail;

// The teachers as the caller may list them: the administrator's user list kept to teachers, or the
// assistant's teacher list.
QCoro::Task<Json> teacherList(tx::BackendClient* client, bool assistant, Json query) {
  Json params = Json::object();
  params["p_q"] = std::move(query);
  if (!assistant) params["p_role"] = "teacher";
  params["p_status"] = "all";
  // Not a coroutine: the task from rpc is handed back as it is, and params is moved into the call
  // because nothing here needs it afterwards.
  return client->rpc(assistant ? QStringLiteral("admin_assistant_list_teachers") : QStringLiteral("admin_list_users"),
                     std::move(params));
}

// The teacher list and the storage figures, side by side: [list, figures].
QCoro::Task<Json> teachersAndUsage(tx::BackendClient* client, bool assistant) {
  // Both requests are created before the wait, so neither waits for the other's reply. The results
  // come back in argument order, teachers first.
  auto [teachers, usage] = co_await tx::whenAll(
      teacherList(client, assistant, Json()),
      client->rpc(AdminProcedures::nameFor(QStringLiteral("get_teacher_storage_usage"), assistant)));
  // The pair travels as one Json because the lambda given to asCaller returns a single value.
  // teacherStorage unpacks it by position, so this order must stay in step with at(0) and at(1)
  // there.
  Json both = Json::array();
  both.push_back(std::move(teachers));
  both.push_back(std::move(usage));
  co_return both;
}

}  // namespace

std::optional<qint64> AdminStorageRepository::figureOf(const Json& value) {
  // Integers are taken before the general number case, since a double cannot hold every integer
  // above 2^53 exactly.
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number()) {
    const double number = value.get<double>();
    // NaN, infinity and anything near the edge of qint64 (about 9.22e18) are turned away first,
    // because converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(number) || std::abs(number) >= 9.2e18) return std::nullopt;
    // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12.
    return qint64(std::trunc(number));
  }
  if (value.is_null()) return std::nullopt;
  bool ok = false;
  // The whole trimmed text must be an integer: " 2048 " gives 2048, while "12.5" and "" give none.
  const qint64 parsed = tx::textOf(value).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> StoredFileRow::fileSizeBytes() const {
  return AdminStorageRepository::figureOf(value("file_size_bytes"));
}

QCoro::Task<HeldRows<TeacherStorageRow>> AdminStorageRepository::teacherStorage() {
  // The lambda below captures this pointer by value, so it does not depend on `this`.
  tx::BackendClient* client = client_;
  QCoro::Task<Json> reading = AdminProcedures(*client).asCaller(
      [client](bool assistant) { return teachersAndUsage(client, assistant); }, kStorageRoleUnknown);
  const Json both = co_await std::move(reading);
  const Json& teachersReply = both.at(0);
  const Json& usageReply = both.at(1);
  const QString notAList = QStringLiteral("استجابة غير صالحة من خادم Supabase.");
  if (!teachersReply.is_array() || !usageReply.is_array()) throw tx::OperationFailure(notAList);

  QHash<QString, Json> usageByTeacher;
  // Inserting replaces an earlier entry, so when a teacher_id occurs twice the later figures
  // count.
  for (const Json& usage : tx::objectsOf(usageReply)) usageByTeacher.insert(tx::textOf(usage, "teacher_id"), usage);
  JsonList teachers = tx::objectsOf(teachersReply);
  // Names compare by character code, upper and lower case apart. The stable sort leaves equal
  // names in the order of the reply.
  std::stable_sort(teachers.begin(), teachers.end(), [](const Json& a, const Json& b) {
    return tx::textOf(a, "full_name") < tx::textOf(b, "full_name");
  });
  // Filled only after the sort, because figures and teachers are matched by position.
  QList<TeacherStorageFigures> figures;
  figures.reserve(teachers.size());
  for (const Json& teacher : teachers) {
    const Json usage = usageByTeacher.value(tx::textOf(teacher, "id"), Json::object());
    // An absent, null or unreadable figure takes its default separately: a usage row with
    // used_bytes "1024" and no quota_bytes gives 1024 used of 52428800.
    figures.append({.usedBytes = figureOf(tx::field(usage, "used_bytes")).value_or(0),
                    .quotaBytes = figureOf(tx::field(usage, "quota_bytes")).value_or(defaultQuotaBytes)});
  }
  co_return HeldRows<TeacherStorageRow>(std::move(teachers), std::move(figures));
}

QCoro::Task<> AdminStorageRepository::setTeacherQuota(QString teacherId, qint64 quotaBytes) {
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(teacherId);
  params["p_quota_bytes"] = quotaBytes;
  // The reply's content is not read; completing without an exception is the sign of success.
  co_await AdminProcedures(*client_).call(QStringLiteral("set_teacher_storage_quota"), std::move(params),
                                          kStorageRoleUnknown);
}

QCoro::Task<HeldRows<StoredFileRow>> AdminStorageRepository::listObjects(ObjectFilter filter) {
  Json params = Json::object();
  params["p_bucket"] = filter.bucket == QLatin1String("all") ? Json() : storageTextOrNull(filter.bucket);
  params["p_query"] = storageTextOrNull(filter.query);
  params["p_owner_id"] = storageTextOrNull(filter.ownerId);
  params["p_limit"] = objectListLimit;
  params["p_offset"] = 0;
  // One form serves this listing, so no role question comes before it.
  const Json reply = co_await client_->rpc(QStringLiteral("admin_list_storage_objects"), params);
  if (!reply.is_array()) throw tx::OperationFailure(invalidListingText);
  co_return HeldRows<StoredFileRow>(tx::objectsOf(reply));
}

QCoro::Task<HeldRows<AdminProfileRow>> AdminStorageRepository::findTeachers(QString text) {
  tx::BackendClient* client = client_;
  const Json query = tx::toJson(text.trimmed());
  QCoro::Task<Json> finding = AdminProcedures(*client).asCaller(
      [client, query](bool assistant) { return teacherList(client, assistant, query); }, kStorageRoleUnknown);
  const Json reply = co_await std::move(finding);
  if (!reply.is_array()) throw tx::OperationFailure(invalidTeacherSearchText);
  JsonList teachers;
  for (const Json& row : tx::objectsOf(reply))
    if (!tx::textOf(row, "id").isEmpty()) teachers.append(row);
  co_return HeldRows<AdminProfileRow>(std::move(teachers));
}

QString AdminStorageRepository::deleteReplyMessage(const Json& body) {
  QString message;
  if (body.is_object()) {
    // `details` is looked at only when `message` is null. A blank `message` therefore leads to the
    // fallback text, even beside a filled `details`.
    const Json& first = tx::field(body, "message");
    message = tx::textOf(first.is_null() ? tx::field(body, "details") : first);
  } else if (!body.is_null()) {
    message = tx::textOf(body);
  }
  // Trimming serves the test only; a message that has text is returned with its spaces.
  return message.trimmed().isEmpty() ? deleteFallbackText : message;
}

QCoro::Task<> AdminStorageRepository::deleteObject(QString bucketId, QString objectName) {
  Json body = Json::object();
  body["bucketId"] = tx::toJson(bucketId);
  body["objectName"] = tx::toJson(objectName);
  Json reply;
  try {
    const tx::FunctionResponse response =
        co_await client_->functions().invoke(QStringLiteral("admin-delete-storage-object"), std::move(body));
    reply = response.data;
  } catch (const tx::FunctionException& failure) {
    // A reply outside 2xx is a refusal like any other: its body says why. Without one (the
    // function was not reached) the failure itself is the reason.
    if (failure.status() == 0) throw;
    throw tx::OperationFailure(deleteReplyMessage(failure.details()));
  }
  // A 2xx reply can still be a refusal. Only the boolean true counts as success, so "true" or 1
  // ends in the failure below.
  const Json& success = tx::field(reply, "success");
  if (reply.is_object() && success.is_boolean() && success.get<bool>()) co_return;
  throw tx::OperationFailure(deleteReplyMessage(reply));
}
