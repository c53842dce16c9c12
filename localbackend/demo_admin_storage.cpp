/*
 * Lists stored objects with what can be worked out about their owner and course, and deletes one
 * when no row is found to mention it. Owner, owner type and course are derived on each call from
 * the bucket and the folders of the object's name, with the profiles and courses tables helping to
 * recognise ids. The listing filters, sorts and only then cuts the page. Deletion searches the
 * tables for the name before it touches storage. Both handlers hold the backend by reference, so
 * it must outlive them.
 */
#include "localbackend/demo_admin_storage.h"
#include "localbackend/demo_admin_users.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"

#include <QRegularExpression>
#include <algorithm>

namespace lb {

namespace {

// Tables whose rows may name a stored object; such an object is not deleted.
const char* const kStorageReferringTables[] = {"materials",
                                               "assignment_submissions",
                                               "course_student_post_attachments",
                                               "course_chat_messages",
                                               "app_releases",
                                               "teacher_subscription_requests",
                                               "support_messages",
                                               "questions",
                                               "question_bank",
                                               "profiles"};

// Gives null when the id is empty, the table is missing or no row matches, so a caller recognises
// an unknown account by is_null().
Json storageProfile(LocalBackend& backend, const QString& id) {
  if (id.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  const JsonList rows = backend.db().rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

// Null and blank parameters both end as an empty text, which the listing takes as "no filter".
QString storageParamText(const Json& params, const char* key) {
  const Json& value = tx::field(params, key);
  return value.is_null() ? QString() : tx::textOf(value).trimmed();
}

// Tests the shape alone, hexadecimal digits in groups of 8-4-4-4-12; it does not ask whether the
// id exists.
bool looksLikeId(const QString& text) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return uuid.match(text).hasMatch();
}

// Who an object belongs to, read from its bucket and its first folder (an account's id) as the
// upload kinds name them.
std::pair<Json, Json> storageOwnerOf(LocalBackend& backend, const QString& bucket, const QString& name) {
  const QString first = name.section(QLatin1Char('/'), 0, 0);
  // A UUID-shaped folder counts as an account even without a profile; an id of another shape
  // counts only when a profile has it. For "u1/photo.png" the owner is "u1" if that profile exists
  // and null otherwise.
  const bool account = looksLikeId(first) || !storageProfile(backend, first).is_null();
  const Json owner = account ? Json(tx::toStd(first)) : Json();
  QString type;
  if (bucket == QLatin1String("course-materials") || bucket == QLatin1String("question-media") ||
      bucket == QLatin1String("teacher-payment-proofs"))
    type = QStringLiteral("teacher");
  else if (bucket == QLatin1String("assignment-submissions")) type = QStringLiteral("student");
  else if (bucket == QLatin1String("course-chat-files")) type = QStringLiteral("uploader");
  else if (bucket == QLatin1String("course-student-post-files")) type = QStringLiteral("student_or_author");
  else if (bucket == QLatin1String("support-attachments"))
    type = owner.is_null() ? QStringLiteral("support_ticket_unresolved") : QStringLiteral("support_uploader");
  else if (bucket == QLatin1String("course-materials-watermarked"))
    type = QStringLiteral("watermarked_owner_unresolved");
  // A bucket outside the list above still reports its owner, with a null type.
  if (type.isEmpty()) return {owner, Json()};
  return {owner, Json(tx::toStd(type))};
}

// The course an object's name holds in one of its folders, when that is a known course.
Json storageCourseOf(LocalBackend& backend, const QString& name) {
  if (!backend.db().hasTable(QStringLiteral("courses"))) return Json();
  const QStringList parts = name.split(QLatin1Char('/'));
  // Starts after the first folder and stops before the file name: for "a/b/c/file.pdf" only "b"
  // and "c" are tried, and the first known course wins.
  for (qsizetype i = 1; i + 1 < parts.size(); ++i)
    if (!backend.db().rowsWhere(QStringLiteral("courses"), QStringLiteral("id"), Json(tx::toStd(parts[i]))).isEmpty())
      return Json(tx::toStd(parts[i]));
  return Json();
}

// Looks for the name anywhere inside a text value, so a longer path or link that contains it
// counts too. The bucket is not compared, so a mention of the same name in another bucket also
// blocks deletion. A new table that names stored objects has to be added to
// kStorageReferringTables to be searched.
bool storageReferenced(LocalBackend& backend, const QString& name) {
  for (const char* table : kStorageReferringTables) {
    const QString tableName = QString::fromLatin1(table);
    if (!backend.db().hasTable(tableName)) continue;
    for (const Json& row : backend.db().rows(tableName))
      for (const auto& [column, value] : row.items())
        if (value.is_string() && tx::textOf(value).contains(name)) return true;
  }
  return false;
}

Reply storageFunctionReply(int status, bool success, const QString& message) {
  return Reply::json(status, Json{{"success", success}, {"message", tx::toStd(message)}});
}

}  // namespace

void registerDemoAdminStorage(LocalBackend& backend) {
  registerDemoUserLists(backend);

  // The stored objects of every bucket, newest first, narrowed by bucket, by a piece of the name
  // and by owner, one page at a time.
  backend.registerRpc(
      QStringLiteral("admin_list_storage_objects"), [&backend](const Json& params, const Caller&) {
        const QString bucketFilter = storageParamText(params, "p_bucket");
        const QString query = storageParamText(params, "p_query").toLower();
        const QString ownerFilter = storageParamText(params, "p_owner_id");
        // The default page holds 100 objects; a request for 5000 gets 1000, and a negative limit
        // or offset becomes 0. A limit of 0 or an offset past the end gives an empty page.
        const qint64 limit = std::clamp<qint64>(tx::intOr(tx::field(params, "p_limit"), 100), 0, 1000);
        const qint64 offset = std::max<qint64>(tx::intOr(tx::field(params, "p_offset"), 0), 0);
        StorageService& storage = backend.storage();
        JsonList found;
        for (const QString& bucket : storage.bucketNames()) {
          if (!bucketFilter.isEmpty() && bucket != bucketFilter) continue;
          for (const QString& name : storage.objectNames(bucket)) {
            if (!query.isEmpty() && !name.toLower().contains(query)) continue;
            const auto [owner, type] = storageOwnerOf(backend, bucket, name);
            if (!ownerFilter.isEmpty() && tx::textOf(owner) != ownerFilter) continue;
            const auto object = storage.object(bucket, name);
            found.append(Json{{"bucket_id", tx::toStd(bucket)},
                              {"object_name", tx::toStd(name)},
                              {"owner_id", owner},
                              {"owner_type", type},
                              {"course_id", storageCourseOf(backend, name)},
                              {"created_at", tx::toStd(object->createdAt.toUTC().toString(Qt::ISODateWithMs))},
                              {"file_size_bytes", qint64(object->bytes.size())}});
          }
        }
        // The timestamps are UTC text in one form, so comparing them as text orders them by time.
        // The stable sort leaves objects of the same millisecond in the order they were collected.
        std::stable_sort(found.begin(), found.end(), [](const Json& a, const Json& b) {
          return tx::textOf(a, "created_at") > tx::textOf(b, "created_at");
        });
        return Reply::json(200, tx::toArray(found.mid(offset, limit)));
      });

  // Deletes one stored object, unless a row still refers to it.
  backend.registerFunction(
      QStringLiteral("admin-delete-storage-object"), [&backend](const Request& request, const Caller&) {
        const Json body = request.json();
        const QString bucket = tx::textOf(body, "bucketId").trimmed();
        const QString name = tx::textOf(body, "objectName").trimmed();
        if (bucket.isEmpty() || name.isEmpty())
          return storageFunctionReply(400, false, QStringLiteral("المخزن واسم الملف مطلوبان."));
        if (!backend.storage().object(bucket, name))
          return storageFunctionReply(404, false, QStringLiteral("الملف غير موجود."));
        // This has to stay ahead of removeObject, or a row could be left naming an object that is
        // gone. The refusal carries its text in "details" instead of "message".
        if (storageReferenced(backend, name))
          return Reply::json(
              409, Json{{"success", false}, {"details", "الملف مرتبط بسجل في قاعدة البيانات ولا يمكن حذفه."}});
        backend.storage().removeObject(bucket, name);
        return storageFunctionReply(200, true, QStringLiteral("تم حذف الملف."));
      });
}

}  // namespace lb
