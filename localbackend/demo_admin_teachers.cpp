/*
 * Answers the administration's calls about teachers from the seeded tables. Most changes name the
 * teacher by id, check the role in profiles, and take the number of rows an update touched as the
 * sign of whether the target exists. Quota and permission rows are made on first use, when that
 * update touches nothing. The two server functions also work on the sign-in users: one creates the
 * user first and then the rows that share its id, the other sets a password. Procedures report
 * most refusals as database-style errors, server functions as a success flag with a message.
 */
#include "localbackend/demo_admin_teachers.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QRegularExpression>

namespace lb {

namespace {

// 50 * 1024 * 1024 bytes, that is 50 MiB. It applies when the request for a new teacher gives no
// usable storageQuotaBytes.
constexpr qint64 kTeacherDefaultQuota = 52428800;

// Each entry is a column of teacher_permissions and, with "p_" in front, the parameter that sets
// it: can_add_payment is read from p_can_add_payment. A name added here therefore needs both.
// can_use_private_messaging is left out on purpose of the loop, since it has a procedure of its
// own and a permissions update must not touch it.
const char* const kTeacherFlags[] = {
    "can_manage_courses",     "can_manage_students",      "can_manage_enrollments",      "can_manage_financial",
    "can_add_payment",        "can_edit_payment",         "can_delete_payment",          "can_manage_assignments",
    "can_manage_exams",       "can_manage_question_bank", "can_change_student_password", "can_view_student_details",
    "can_manage_course_chat", "can_manage_notes"};

// Gives null for an empty id, a missing profiles table or an unknown id. Callers pass the result
// straight to isTeacherProfile, so an unknown account and an account with another role end in the
// same refusal.
Json teacherAdminProfile(LocalBackend& backend, const QString& id) {
  if (id.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  const JsonList rows = backend.db().rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

bool isTeacherProfile(const Json& row) { return tx::textOf(row, "role") == QLatin1String("teacher"); }

// Stores a field left blank in a form as null instead of empty text, and trims the rest: "  Cairo
// " becomes "Cairo", while "   " becomes null.
Json nullWhenBlank(const Json& value) {
  const QString text = tx::textOf(value).trimmed();
  return text.isEmpty() ? Json() : Json(tx::toStd(text));
}

// Registers a procedure under its administrator and its assistant name (who may call which is
// in access_rules.cpp).
void registerTeacherProcedure(LocalBackend& backend, const QString& suffix,
                              std::function<Reply(const Json& params, const Caller& caller)> answer) {
  // The suffix "transfer_course" gives admin_transfer_course and admin_assistant_transfer_course.
  // Both names get the same answer, so a difference between the two callers can only come from the
  // access rules.
  for (const char* prefix : {"admin_", "admin_assistant_"})
    backend.registerRpc(QLatin1String(prefix) + suffix, answer);
}

// The failure body of the server functions: the reason is in the message, and the HTTP status is
// set beside it.
Reply teacherFunctionFailure(int status, const QString& message) {
  return Reply::json(status, Json{{"success", false}, {"message", tx::toStd(message)}});
}

}  // namespace

// The handlers hold the backend by reference and ask for its database at each call, not at
// registration. Registering therefore reads no table, but the backend has to outlive the handlers.
void registerDemoAdminTeachers(LocalBackend& backend) {
  registerTeacherProcedure(backend, QStringLiteral("get_active_teachers"), [&backend](const Json&, const Caller&) {
    // Suspended teachers are listed too, so that they can be reactivated.
    Json list = Json::array();
    for (const Json& row : backend.db().rows(QStringLiteral("profiles"))) {
      if (!isTeacherProfile(row)) continue;
      // The row is copied field by field, so other profile columns, such as address or city, do
      // not go out with the list.
      list.push_back(Json{{"id", tx::field(row, "id")},
                          {"full_name", tx::field(row, "full_name")},
                          {"email", tx::field(row, "email")},
                          {"phone", tx::field(row, "phone")},
                          {"status", tx::field(row, "status")},
                          {"role", tx::field(row, "role")},
                          {"avatar_url", tx::field(row, "avatar_url")}});
    }
    return Reply::json(200, list);
  });
  registerTeacherProcedure(backend, QStringLiteral("get_teacher_storage_usage"),
                           [&backend](const Json&, const Caller&) {
                             // A backend without the storage table answers with an empty list, not
                             // an error. A teacher who has no storage row yet is absent from the
                             // list, so the page must allow for ids it does not find here.
                             Json list = Json::array();
                             if (backend.db().hasTable(QStringLiteral("teacher_storage_usage")))
                               for (const Json& row : backend.db().rows(QStringLiteral("teacher_storage_usage")))
                                 list.push_back(Json{{"teacher_id", tx::field(row, "teacher_id")},
                                                     {"quota_bytes", tx::field(row, "quota_bytes")},
                                                     {"used_bytes", tx::field(row, "used_bytes")}});
                             return Reply::json(200, list);
                           });
  registerTeacherProcedure(
      backend, QStringLiteral("set_teacher_storage_quota"), [&backend](const Json& params, const Caller&) {
        const Json id = tx::field(params, "p_teacher_id");
        // The fallback of -1 sends a missing or unreadable quota into the same refusal as zero and
        // negative numbers. The smallest quota accepted is 1 byte.
        const qint64 quota = tx::intOr(tx::field(params, "p_quota_bytes"), -1);
        if (quota <= 0) return postgrestError(400, QStringLiteral("22023"), QStringLiteral("invalid quota"));
        // This check has to come before the write: the insert below would otherwise create a
        // storage row for an id that belongs to no teacher.
        if (!isTeacherProfile(teacherAdminProfile(backend, tx::textOf(id))))
          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("teacher not found"));
        const QString table = QStringLiteral("teacher_storage_usage");
        const auto mine = [&](const Json& row) { return tx::textOf(row, "teacher_id") == tx::textOf(id); };
        // Zero updated rows means that the teacher has no storage row yet, so one is inserted with
        // nothing used. When the row exists, only quota_bytes is written and the used_bytes count
        // stays.
        if (backend.db().update(table, mine, Json{{"quota_bytes", quota}}) == 0)
          backend.db().insert(table, Json{{"teacher_id", id}, {"quota_bytes", quota}, {"used_bytes", 0}});
        return Reply::json(200, Json());
      });
  registerTeacherProcedure(
      backend, QStringLiteral("update_teacher_permissions"), [&backend](const Json& params, const Caller&) {
        const Json id = tx::field(params, "p_teacher_id");
        if (!isTeacherProfile(teacherAdminProfile(backend, tx::textOf(id))))
          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("teacher not found"));
        Json flags = Json::object();
        // Only a JSON true grants a right; a missing parameter or the text "true" counts as false.
        // Each call writes the whole set, so a caller must send the rights to keep along with the
        // ones to change: leaving out p_can_manage_notes takes that right away.
        for (const char* flag : kTeacherFlags) flags[flag] = tx::field(params, std::string("p_") + flag) == Json(true);
        const QString table = QStringLiteral("teacher_permissions");
        const auto mine = [&](const Json& row) { return tx::textOf(row, "teacher_id") == tx::textOf(id); };
        if (backend.db().update(table, mine, flags) == 0) {
          // A first row needs the two columns the flags do not carry: the teacher's id, and
          // private messaging, which starts switched off. On the update path above neither is
          // written, so an earlier messaging choice survives.
          Json row = flags;
          row["teacher_id"] = id;
          row["can_use_private_messaging"] = false;
          backend.db().insert(table, row);
        }
        // The row is read back so that the answer shows what is stored, including
        // can_use_private_messaging, which the flags do not contain.
        const JsonList rows = backend.db().rowsWhere(table, QStringLiteral("teacher_id"), id);
        return Reply::json(200, rows.isEmpty() ? Json::object() : rows[0]);
      });
  registerTeacherProcedure(
      backend, QStringLiteral("update_teacher_private_messaging"), [&backend](const Json& params, const Caller&) {
        const Json id = tx::field(params, "p_teacher_id");
        const bool enabled = tx::field(params, "p_enabled") == Json(true);
        const QString table = QStringLiteral("teacher_permissions");
        const auto mine = [&](const Json& row) { return tx::textOf(row, "teacher_id") == tx::textOf(id); };
        // No row is created here, unlike in the permissions update. A teacher whose permissions
        // were never saved gets the 404, so update_teacher_permissions has to have run first or
        // the row must have been seeded.
        if (backend.db().update(table, mine, Json{{"can_use_private_messaging", enabled}}) == 0)
          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("permissions not found"));
        return Reply::json(200, Json());
      });
  registerTeacherProcedure(
      backend, QStringLiteral("update_teacher_status"), [&backend](const Json& params, const Caller&) {
        const QString id = tx::textOf(params, "p_teacher_id");
        const QString status = tx::textOf(params, "p_status");
        // The comparison is exact, so "Active" is refused. It runs before the teacher is looked
        // for, so a wrong status gives 400 even with an unknown id.
        if (status != QLatin1String("active") && status != QLatin1String("suspended"))
          return postgrestError(400, QStringLiteral("22023"), QStringLiteral("invalid status"));
        // The role is part of the match, so the id of a student or an administrator updates
        // nothing and is reported as not found.
        const auto teacher = [&](const Json& row) { return tx::textOf(row, "id") == id && isTeacherProfile(row); };
        if (backend.db().update(QStringLiteral("profiles"), teacher, Json{{"status", tx::toStd(status)}}) == 0)
          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("teacher not found"));
        return Reply::json(200, Json());
      });
  registerTeacherProcedure(
      backend, QStringLiteral("update_teacher_profile"), [&backend](const Json& params, const Caller&) {
        const QString id = tx::textOf(params, "p_teacher_id");
        const QString name = tx::textOf(params, "p_full_name").trimmed();
        // Refusals of this procedure come with status 200 and success set to false, so the caller
        // must read the body and cannot rely on the status.
        if (name.isEmpty())
          return Reply::json(200, Json{{"success", false}, {"message", "تعذر حفظ بيانات المعلم: الاسم مطلوب."}});
        // The full set of columns is written each time: an optional field left out of the request
        // is cleared to null, not kept. Email, role and status are not among them and stay as they
        // are.
        const Json changes{{"full_name", tx::toStd(name)},
                           {"phone", nullWhenBlank(tx::field(params, "p_phone"))},
                           {"address", nullWhenBlank(tx::field(params, "p_address"))},
                           {"city", nullWhenBlank(tx::field(params, "p_city"))},
                           {"governorate", nullWhenBlank(tx::field(params, "p_governorate"))},
                           {"specialization", nullWhenBlank(tx::field(params, "p_specialization"))}};
        const auto teacher = [&](const Json& row) { return tx::textOf(row, "id") == id && isTeacherProfile(row); };
        if (backend.db().update(QStringLiteral("profiles"), teacher, changes) == 0)
          return Reply::json(200, Json{{"success", false}, {"message", "تعذر حفظ بيانات المعلم: الحساب غير موجود."}});
        return Reply::json(200, Json{{"success", true}, {"id", tx::toStd(id)}});
      });
  // Courses are handed over from the teachers page and from the courses page, so an assistant
  // who manages either may transfer.
  registerTeacherProcedure(
      backend, QStringLiteral("transfer_course"),
      [&backend](const Json& params, const Caller&) {
        const QString courseId = tx::textOf(params, "p_course_id");
        const QString teacherId = tx::textOf(params, "p_new_teacher_id");
        const Json teacher = teacherAdminProfile(backend, teacherId);
        // The receiving teacher is checked before the course is touched. A suspended teacher is
        // refused just like an unknown id, and when both ids are wrong this 400 is the answer, not
        // the course's 404.
        if (!isTeacherProfile(teacher) || tx::textOf(teacher, "status") != QLatin1String("active"))
          return postgrestError(400, QStringLiteral("P0001"),
                                QStringLiteral("the new teacher is not an active teacher"));
        const auto course = [&](const Json& row) { return tx::textOf(row, "id") == courseId; };
        if (backend.db().update(QStringLiteral("courses"), course, Json{{"teacher_id", tx::toStd(teacherId)}}) == 0)
          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("course not found"));
        return Reply::json(200, Json());
      });

  // A new teacher account: the sign-in user, an active teacher profile and the chosen quota.
  backend.registerFunction(
      QStringLiteral("admin-create-teacher"), [&backend](const Request& request, const Caller&) {
        const Json body = request.json();
        const QString email = tx::textOf(body, "email").trimmed().toLower();
        const QString name = tx::textOf(body, "fullName").trimmed();
        const QString password = tx::textOf(body, "password");
        static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        // The password is not trimmed, so spaces at its ends belong to it and count towards the
        // eight characters.
        if (name.isEmpty() || !emailPattern.match(email).hasMatch() || password.size() < 8)
          return teacherFunctionFailure(400, QStringLiteral("بيانات المعلم غير مكتملة."));
        // Must stay ahead of createUser, so that a taken address is answered with 409 before a row
        // is written.
        if (!backend.auth().userByEmail(email).is_null())
          return teacherFunctionFailure(409, QStringLiteral("البريد الإلكتروني مستخدم لحساب آخر."));
        // The user comes first because its id is the key of the profile, teachers and storage rows
        // that follow.
        const QString id = backend.auth().createUser(email, password, Json{{"full_name", tx::toStd(name)}});
        backend.db().insert(QStringLiteral("profiles"),
                            Json{{"id", tx::toStd(id)},
                                 {"email", tx::toStd(email)},
                                 {"full_name", tx::toStd(name)},
                                 {"phone", nullWhenBlank(tx::field(body, "phone"))},
                                 {"address", nullWhenBlank(tx::field(body, "address"))},
                                 {"city", nullWhenBlank(tx::field(body, "city"))},
                                 {"governorate", nullWhenBlank(tx::field(body, "governorate"))},
                                 {"specialization", nullWhenBlank(tx::field(body, "specialization"))},
                                 {"role", "teacher"},
                                 {"status", "active"}});
        // The teachers row is what the course pages offer as a course's teacher.
        if (backend.db().hasTable(QStringLiteral("teachers")))
          backend.db().insert(QStringLiteral("teachers"), Json{{"id", tx::toStd(id)}});
        const qint64 quota = tx::intOr(tx::field(body, "storageQuotaBytes"), kTeacherDefaultQuota);
        if (backend.db().hasTable(QStringLiteral("teacher_storage_usage")))
          backend.db().insert(QStringLiteral("teacher_storage_usage"),
                              Json{{"teacher_id", tx::toStd(id)}, {"quota_bytes", quota}, {"used_bytes", 0}});
        return Reply::json(200, Json{{"success", true}, {"teacherId", tx::toStd(id)}});
      });
  // A new password for an account: the administration names it by targetId, the teacher's students
  // page by userId. Whose password the caller may set is in access_rules.cpp.
  backend.registerFunction(
      QStringLiteral("admin-change-teacher-password"), [&backend](const Request& request, const Caller&) {
        const Json body = request.json();
        // When the request carries userId it wins over targetId.
        const QString id =
            (tx::has(body, "userId") ? tx::textOf(body, "userId") : tx::textOf(body, "targetId")).trimmed();
        const QString password = tx::textOf(body, "password");
        // The limit here is six characters, while creating a teacher asks for eight.
        if (password.size() < 6) return teacherFunctionFailure(400, QStringLiteral("كلمة المرور قصيرة جدًا."));
        // A false result is read as an id without a sign-in user; no profile is consulted here.
        if (!backend.auth().setUserPassword(id, password))
          return teacherFunctionFailure(404, QStringLiteral("الحساب غير موجود."));
        return Reply::json(200, Json{{"success", true}, {"message", "تم تغيير كلمة المرور."}});
      });
}

}  // namespace lb
