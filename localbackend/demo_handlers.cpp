#include "localbackend/demo_handlers.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

namespace lb {

namespace {
Json profileOf(LocalBackend& backend, const QString& userId) {
  if (userId.isEmpty() || !backend.db().hasTable(QStringLiteral("profiles"))) return Json();
  for (const Json& row : backend.db().rows(QStringLiteral("profiles")))
    if (tx::textOf(row, "id") == userId) return row;
  return Json();
}
}  // namespace

void registerDemoHandlers(LocalBackend& backend) {
  // A student may use the portal while the account is active.
  backend.registerRpc(QStringLiteral("student_can_access_portal"), [&backend](const Json&, const Caller& caller) {
    const Json profile = profileOf(backend, caller.userId);
    const bool allowed = tx::textOf(profile, "role") == QLatin1String("student") &&
                         tx::textOf(profile, "status") == QLatin1String("active");
    return Reply::json(200, Json(allowed));
  });
  backend.registerRpc(QStringLiteral("student_presence_heartbeat"),
                      [](const Json&, const Caller&) { return Reply::json(200, Json()); });
  backend.registerRpc(QStringLiteral("admin_assistant_my_permissions"), [&backend](const Json&, const Caller& caller) {
    if (backend.db().hasTable(QStringLiteral("admin_assistants")))
      for (const Json& row : backend.db().rows(QStringLiteral("admin_assistants")))
        if (tx::textOf(row, "user_id") == caller.userId) return Reply::json(200, tx::field(row, "permissions"));
    return Reply::json(200, Json::array());
  });
}

}  // namespace lb
