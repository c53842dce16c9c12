#include "localbackend/demo_admin_access.h"
#include "localbackend/demo_admin_users.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QRegularExpression>

namespace lb {

namespace {

Json accessProfile(LocalBackend& backend, const QString& id) {
  if (id.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  const JsonList rows = backend.db().rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), Json(tx::toStd(id)));
  return rows.isEmpty() ? Json() : rows[0];
}

// A refusal the client reads as the function's own word: a 2xx reply whose `success` is false
// (a non-2xx reply reaches the page as the transport's failure, not as this text).
Reply accessFunctionFailure(const QString& message) {
  return Reply::json(200, Json{{"success", false}, {"message", tx::toStd(message)}});
}

// An assistant's row as the list gives it: the account's name and e-mail with the row's state.
Json assistantListRow(LocalBackend& backend, const Json& row) {
  const Json profile = accessProfile(backend, tx::textOf(row, "user_id"));
  return Json{{"user_id", tx::field(row, "user_id")},
              {"full_name", tx::field(profile, "full_name")},
              {"email", tx::field(profile, "email")},
              {"is_active", tx::field(row, "is_active")},
              {"permissions", tx::field(row, "permissions")}};
}

}  // namespace

void registerDemoAdminAccess(LocalBackend& backend) {
  const QString assistants = QStringLiteral("admin_assistants");

  // Only the primary administrator manages assistants.
  backend.registerRpc(QStringLiteral("admin_assistant_list"),
                      [&backend, assistants](const Json&, const Caller&) {
                        Json out = Json::array();
                        if (backend.db().hasTable(assistants))
                          for (const Json& row : backend.db().rows(assistants))
                            out.push_back(assistantListRow(backend, row));
                        return Reply::json(200, out);
                      });
  backend.registerRpc(QStringLiteral("admin_assistant_set_status"),
                      [&backend, assistants](const Json& params, const Caller&) {
                        const QString id = tx::textOf(params, "p_assistant_id");
                        const int changed = backend.db().update(
                            assistants, [&](const Json& row) { return tx::textOf(row, "user_id") == id; },
                            Json{{"is_active", tx::field(params, "p_is_active") == Json(true)}});
                        if (changed == 0)
                          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("assistant not found"));
                        return Reply::json(200, Json());
                      });
  backend.registerRpc(QStringLiteral("admin_assistant_set_permissions"),
                      [&backend, assistants](const Json& params, const Caller&) {
                        const QString id = tx::textOf(params, "p_assistant_id");
                        const Json& keys = tx::field(params, "p_permissions");
                        const int changed = backend.db().update(
                            assistants, [&](const Json& row) { return tx::textOf(row, "user_id") == id; },
                            Json{{"permissions", keys.is_array() ? keys : Json::array()}});
                        if (changed == 0)
                          return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("assistant not found"));
                        return Reply::json(200, Json());
                      });
  // A new assistant: the sign-in user, a staff profile and an active assistant row with its keys.
  backend.registerFunction(QStringLiteral("admin-create-assistant"), [&backend, assistants](const Request& request,
                                                                                            const Caller&) {
    const Json body = request.json();
    const QString email = tx::textOf(body, "email").trimmed().toLower();
    const QString name = tx::textOf(body, "fullName").trimmed();
    const QString password = tx::textOf(body, "password");
    static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (name.isEmpty() || !emailPattern.match(email).hasMatch() || password.size() < 8)
      return accessFunctionFailure(QStringLiteral("بيانات المدير المساعد غير مكتملة."));
    if (!backend.auth().userByEmail(email).is_null())
      return accessFunctionFailure(QStringLiteral("البريد الإلكتروني مستخدم لحساب آخر."));
    const QString id = backend.auth().createUser(email, password, Json{{"full_name", tx::toStd(name)}});
    backend.db().insert(QStringLiteral("profiles"), Json{{"id", tx::toStd(id)},
                                                         {"email", tx::toStd(email)},
                                                         {"full_name", tx::toStd(name)},
                                                         {"role", "staff"},
                                                         {"status", "active"}});
    const Json& keys = tx::field(body, "permissions");
    backend.db().insert(
        assistants,
        Json{{"user_id", tx::toStd(id)}, {"is_active", true}, {"permissions", keys.is_array() ? keys : Json::array()}});
    return Reply::json(200, Json{{"success", true}, {"userId", tx::toStd(id)}});
  });

  // The user lists: every account for an administrator (or an assistant who manages users), the
  // teachers alone for an assistant whose work needs them.
  registerDemoUserLists(backend);

  // Approving a teacher application: the application is marked approved with the notes, and the
  // applicant's account, when there is one, becomes an active teacher. Only an account that is new
  // (no role yet) or a student's is turned into a teacher's: an application that names the
  // administration's or a teacher's or parent's account is refused whole.
  for (const bool assistant : {false, true}) {
    const QString name = (assistant ? QStringLiteral("admin_assistant_") : QStringLiteral("admin_")) +
                         QStringLiteral("approve_teacher_application");
    backend.registerRpc(name, [&backend](const Json& params, const Caller&) {
      const QString table = QStringLiteral("teacher_applications");
      const QString id = tx::textOf(params, "p_application_id");
      JsonList found = backend.db().hasTable(table)
                           ? backend.db().rowsWhere(table, QStringLiteral("id"), Json(tx::toStd(id)))
                           : JsonList();
      if (found.isEmpty()) return postgrestError(404, QStringLiteral("P0002"), QStringLiteral("application not found"));
      if (tx::textOf(found[0], "status") != QLatin1String("pending"))
        return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("application is not pending"));
      const QString applicant = tx::textOf(found[0], "user_id");
      if (!applicant.isEmpty()) {
        const JsonList profile =
            backend.db().rowsWhere(QStringLiteral("profiles"), QStringLiteral("id"), Json(tx::toStd(applicant)));
        const QString role = profile.isEmpty() ? QString() : tx::textOf(profile[0], "role");
        if (!role.isEmpty() && role != QLatin1String("student"))
          return postgrestError(400, QStringLiteral("P0001"),
                                QStringLiteral("the application's account cannot become a teacher"));
      }
      backend.db().update(
          table, [&](const Json& row) { return tx::textOf(row, "id") == id; },
          Json{{"status", "approved"},
               {"admin_notes", tx::field(params, "p_admin_notes")},
               {"reviewed_at", tx::toStd(now().toString(Qt::ISODateWithMs))}});
      const QString userId = tx::textOf(found[0], "user_id");
      if (!userId.isEmpty())
        backend.db().update(
            QStringLiteral("profiles"), [&](const Json& row) { return tx::textOf(row, "id") == userId; },
            Json{{"role", "teacher"}, {"status", "active"}});
      if (!userId.isEmpty() && backend.db().hasTable(QStringLiteral("teachers")) &&
          backend.db().rowsWhere(QStringLiteral("teachers"), QStringLiteral("id"), Json(tx::toStd(userId))).isEmpty())
        backend.db().insert(QStringLiteral("teachers"), Json{{"id", tx::toStd(userId)}});
      return Reply::json(200, Json());
    });
  }
}

}  // namespace lb
