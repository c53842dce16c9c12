/*
 * Lists accounts from profiles, creates student accounts, and previews and carries out the
 * deletion of an account. The preview and the deletion walk the same table of account references,
 * so the rows counted are found by the same test as the rows removed. Deletion first checks the
 * confirmation word, the account, its role and that it is not the caller's own, and then clears
 * the referring rows, the profile and the sign-in user in that order. The user lists have a
 * separate registration that can be called repeatedly.
 */
#include "localbackend/demo_admin_users.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"
#include "localbackend/storage_service.h"

#include <QRegularExpression>
#include <algorithm>

namespace lb {

namespace {

// The columns that point at an account, as the hosted schema's single-column foreign keys do.
struct AccountReference {
  // The column holds an account id, compared as text. The delete rule is only shown in the
  // preview; deleteAccountData does not consult it.
  const char* table;
  const char* column;
  const char* deleteRule;
};
// Both the preview and the deletion loop over these entries, so a new table that refers to
// accounts has to be added here to be counted and cleared. parent_students stands twice because an
// account may be on either side of the link, as the student or as the parent.
const AccountReference kAccountReferences[] = {
    {"students", "id", "CASCADE"},
    {"parent_students", "student_id", "CASCADE"},
    {"parent_students", "parent_id", "CASCADE"},
    {"enrollments", "student_id", "CASCADE"},
    {"courses", "teacher_id", "RESTRICT"},
    {"notifications", "user_id", "CASCADE"},
    {"teacher_permissions", "teacher_id", "CASCADE"},
    {"teacher_storage_usage", "teacher_id", "CASCADE"},
    {"exam_attempts", "student_id", "CASCADE"},
    {"assignment_submissions", "student_id", "CASCADE"},
    {"attendance_records", "student_id", "CASCADE"},
    {"support_tickets", "user_id", "CASCADE"},
};

// The buckets whose objects are kept under "<account id>/".
const char* const kAccountBuckets[] = {"avatars",        "course-materials", "assignment-files", "support-attachments",
                                       "payment-proofs", "teacher-files"};

// Gives null for an empty id, a missing profiles table or an unknown id; the preview and the
// deletion both turn that into a 404.
Json userProfile(LocalBackend& backend, const QString& id) {
  if (id.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  const JsonList rows = backend.db().rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

Reply userFunctionFailure(int status, const QString& message) {
  return Reply::json(status, Json{{"success", false}, {"message", tx::toStd(message)}});
}

// Only the row's text is lower-cased here, so the needle must arrive in lower case: "ali" finds
// "Ali Hassan", but "Ali" would not.
bool containsFolded(const Json& row, const char* key, const QString& needle) {
  return tx::textOf(row, key).toLower().contains(needle);
}

// A given onlyRole replaces p_role, so a caller of the teacher list cannot widen it by sending
// another role.
Reply listUsers(LocalBackend& backend, const Json& params, const QString& onlyRole = {}) {
  const QString q = tx::textOf(params, "p_q").trimmed().toLower();
  const QString role = onlyRole.isEmpty() ? tx::textOf(params, "p_role") : onlyRole;
  const QString status = tx::textOf(params, "p_status");
  JsonList rows = backend.db().rows(QStringLiteral("profiles"));
  // Newest first. The dates are compared as text, which follows time only while they share one
  // format with the year first. Rows without a date sort last, and rows with equal dates keep
  // their table order.
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return tx::textOf(a, "created_at") > tx::textOf(b, "created_at");
  });
  Json list = Json::array();
  for (const Json& row : rows) {
    // An empty value and "all" both switch a filter off, here and for the status below.
    if (!role.isEmpty() && role != QLatin1String("all") && tx::textOf(row, "role") != role) continue;
    if (!status.isEmpty() && status != QLatin1String("all") && tx::textOf(row, "status") != status) continue;
    // A row is dropped only when none of the three fields contains the search text; a part of the
    // name, the email or the phone is enough.
    if (!q.isEmpty() && !containsFolded(row, "full_name", q) && !containsFolded(row, "email", q) &&
        !containsFolded(row, "phone", q))
      continue;
    Json out = Json::object();
    for (const char* key :
         {"id", "full_name", "email", "phone", "role", "status", "city", "specialization", "created_at"})
      out[key] = tx::field(row, key);
    list.push_back(out);
    // The limit counts rows that passed the filters, and the sort came before it, so a longer
    // result is cut to its 500 newest accounts. The answer does not say that it was cut.
    if (list.size() >= 500) break;
  }
  return Reply::json(200, list);
}

bool refersTo(const Json& row, const char* column, const QString& id) { return tx::textOf(row, column) == id; }

// Counts what refers to the account without changing anything. Tables and buckets that are absent
// or hold nothing of the account are left out of the answer instead of being shown with zero.
Json deletionPreview(LocalBackend& backend, const QString& id, const Json& profile) {
  Json dependencies = Json::array();
  qint64 total = 0;
  for (const AccountReference& ref : kAccountReferences) {
    const QString table = QString::fromLatin1(ref.table);
    if (!backend.db().hasTable(table)) continue;
    qint64 count = 0;
    for (const Json& row : backend.db().rows(table)) count += refersTo(row, ref.column, id) ? 1 : 0;
    if (count == 0) continue;
    total += count;
    // The constraint name is put together from the entry, not read from a schema: enrollments and
    // student_id give "enrollments_student_id_fkey".
    dependencies.push_back(Json{{"schema", "public"},
                                {"table", ref.table},
                                {"column", ref.column},
                                {"rows", count},
                                {"delete_rule", ref.deleteRule},
                                {"constraint", std::string(ref.table) + "_" + ref.column + "_fkey"}});
  }
  Json byBucket = Json::object();
  qint64 objects = 0;
  // The closing slash keeps ids apart that start alike: "12/" does not match an object named
  // "123/photo.png".
  const QString prefix = id + QLatin1Char('/');
  for (const char* bucket : kAccountBuckets) {
    if (!backend.storage().hasBucket(QString::fromLatin1(bucket))) continue;
    qint64 count = 0;
    for (const QString& name : backend.storage().objectNames(QString::fromLatin1(bucket)))
      count += name.startsWith(prefix);
    if (count == 0) continue;
    byBucket[bucket] = count;
    objects += count;
  }
  Json account = Json::object();
  for (const char* key : {"id", "full_name", "email", "role", "status"}) account[key] = tx::field(profile, key);
  // The row total sums the referring tables only; the profile row itself is not part of it.
  return Json{{"account", account},
              {"direct_dependencies", dependencies},
              {"direct_fk_dependency_rows", total},
              {"storage", Json{{"total_objects", objects}, {"by_bucket", byBucket}}},
              {"limitations", Json::array({"لا تشمل المعاينة السجلات المرتبطة بشكل غير مباشر عبر جداول وسيطة.",
                                           "قد تتغير الأرقام إذا أضيفت بيانات جديدة قبل تنفيذ الحذف."})}};
}

// Checks neither role nor confirmation, so the caller must have done that first. Referring rows go
// before the profile they point at. Tables that a demo did not create are skipped.
void deleteAccountData(LocalBackend& backend, const QString& id) {
  for (const AccountReference& ref : kAccountReferences) {
    const QString table = QString::fromLatin1(ref.table);
    if (backend.db().hasTable(table))
      backend.db().remove(table, [&](const Json& row) { return refersTo(row, ref.column, id); });
  }
  // This table is not among the account references, so its row is removed by a step of its own.
  if (backend.db().hasTable(QStringLiteral("admin_assistants")))
    backend.db().remove(QStringLiteral("admin_assistants"),
                        [&](const Json& row) { return refersTo(row, "user_id", id); });
  backend.db().remove(QStringLiteral("profiles"), [&](const Json& row) { return refersTo(row, "id", id); });
  // The sign-in user goes too: it cannot sign in again and its tokens stop working.
  backend.auth().deleteUser(id);
}

}  // namespace

// The three names are registered together, so finding the first is enough to know that the others
// are there. Without this test a second area asking for the lists would register the same names
// again, which throws during the strict set-up.
void registerDemoUserLists(LocalBackend& backend) {
  // Several administration areas list accounts; the lists are registered with the first of them.
  if (backend.rpcNames().contains(QStringLiteral("admin_list_users"))) return;
  backend.registerRpc(QStringLiteral("admin_list_users"),
                      [&backend](const Json& params, const Caller&) { return listUsers(backend, params); });
  backend.registerRpc(QStringLiteral("admin_assistant_list_users"),
                      [&backend](const Json& params, const Caller&) { return listUsers(backend, params); });
  // The teacher accounts alone, for an assistant whose work needs them.
  backend.registerRpc(QStringLiteral("admin_assistant_list_teachers"), [&backend](const Json& params, const Caller&) {
    return listUsers(backend, params, QStringLiteral("teacher"));
  });
}

void registerDemoAdminUsers(LocalBackend& backend) {
  registerDemoUserLists(backend);
  backend.registerRpc(QStringLiteral("admin_preview_account_deletion"),
                      [&backend](const Json& params, const Caller&) {
                        const QString id = tx::textOf(params, "p_user_id").trimmed();
                        const Json profile = userProfile(backend, id);
                        // The preview answers for an account of whatever role; the limit to
                        // teachers and students is applied by the deletion.
                        if (profile.is_null())
                          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("account not found"));
                        return Reply::json(200, deletionPreview(backend, id, profile));
                      });

  // Only teachers' and students' accounts are deleted, and only with the confirmation word.
  backend.registerFunction(QStringLiteral("admin-delete-account"),
                           [&backend](const Request& request, const Caller& caller) {
                             const Json body = request.json();
                             // The word must match exactly, so "delete" is refused. It is tested
                             // before the account is looked up.
                             if (tx::textOf(body, "confirmation") != QLatin1String("DELETE"))
                               return userFunctionFailure(400, QStringLiteral("تأكيد الحذف غير صحيح."));
                             const QString id = tx::textOf(body, "userId").trimmed();
                             const Json profile = userProfile(backend, id);
                             if (profile.is_null())
                               return userFunctionFailure(404, QStringLiteral("الحساب غير موجود."));
                             const QString role = tx::textOf(profile, "role");
                             // The role is taken from the stored profile, not from the request.
                             if (role != QLatin1String("teacher") && role != QLatin1String("student"))
                               return userFunctionFailure(400, QStringLiteral("لا يمكن حذف هذا النوع من الحسابات."));
                             // Reached only for teacher and student accounts: administrators who
                             // name their own id are already turned away by the role test above,
                             // with its message.
                             if (id == caller.userId)
                               return userFunctionFailure(400, QStringLiteral("لا يمكنك حذف حسابك."));
                             deleteAccountData(backend, id);
                             return Reply::json(200, Json{{"success", true}, {"deletedUserId", tx::toStd(id)}});
                           });

  // A new student account: the sign-in user, an active student profile and its students row.
  backend.registerFunction(
      QStringLiteral("admin-create-student"), [&backend](const Request& request, const Caller&) {
        const Json body = request.json();
        const QString email = tx::textOf(body, "email").trimmed().toLower();
        const QString name = tx::textOf(body, "fullName").trimmed();
        const QString password = tx::textOf(body, "password");
        const QString number = tx::textOf(body, "studentNumber").trimmed();
        const QString grade = tx::textOf(body, "grade").trimmed();
        static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        // The student number and the grade are required along with the sign-in data because the
        // students row below is written with them; the school name is optional.
        if (name.isEmpty() || !emailPattern.match(email).hasMatch() || password.size() < 8 || number.isEmpty() ||
            grade.isEmpty())
          return userFunctionFailure(400, QStringLiteral("بيانات الطالب غير مكتملة."));
        // Tested before createUser, so a taken address leaves no half-made account behind.
        if (!backend.auth().userByEmail(email).is_null())
          return userFunctionFailure(409, QStringLiteral("البريد الإلكتروني مستخدم لحساب آخر."));
        // The new id links the sign-in user, the profile and the students row, so this call has to
        // come before both inserts.
        const QString id = backend.auth().createUser(email, password, Json{{"full_name", tx::toStd(name)}});
        backend.db().insert(QStringLiteral("profiles"), Json{{"id", tx::toStd(id)},
                                                             {"email", tx::toStd(email)},
                                                             {"full_name", tx::toStd(name)},
                                                             {"role", "student"},
                                                             {"status", "active"}});
        // A blank school name is stored as null.
        const QString school = tx::textOf(body, "schoolName").trimmed();
        backend.db().insert(QStringLiteral("students"),
                            Json{{"id", tx::toStd(id)},
                                 {"student_number", tx::toStd(number)},
                                 {"grade", tx::toStd(grade)},
                                 {"school_name", school.isEmpty() ? Json() : Json(tx::toStd(school))}});
        return Reply::json(200, Json{{"success", true}, {"studentId", tx::toStd(id)}});
      });
}

}  // namespace lb
