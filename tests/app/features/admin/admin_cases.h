#pragma once

// The callers the administration repositories tell apart, and how their tests word outcomes.

#include "tests/support/app_fixture.h"
#include "tests/support/request_text.h"

#include <optional>

namespace admintest {

using testing::AppFixture;
using testing::Role;
using tx::Json;
using tx::JsonList;

// The two texts of the safe message.
inline const QString kNetworkText =
    QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.");
inline const QString kGenericText = QStringLiteral("تعذر إتمام العملية. يرجى المحاولة مرة أخرى.");

inline const QString kAdminId = AppFixture::defaultId(Role::Admin);
inline const QString kAssistantId = AppFixture::defaultId(Role::Assistant);

// The assistant account signed in, its admin_assistants row holding this is_active value (no row
// at all without one).
inline void signInAsAssistant(AppFixture& fx, std::optional<Json> isActive = Json(true)) {
  fx.signInAs(Role::Assistant);
  lb::Database& db = fx.backend.db();
  const auto mine = [](const Json& row) { return tx::textOf(row, "user_id") == kAssistantId; };
  if (isActive) db.update("admin_assistants", mine, Json{{"is_active", *isActive}});
  else db.remove("admin_assistants", mine);
}

// The assistant table can no longer be read (its is_active column is gone).
inline void breakAssistantTable(AppFixture& fx) { testing::breakTable(fx.backend.db(), "admin_assistants", "user_id"); }

// Signs in as one kind of caller: "administrator"; "active assistant", "inactive assistant",
// "is_active null", "is_active as text" (the assistant account with that admin_assistants row);
// "assistant test fails" (an administrator whose assistant read is refused); anything else,
// such as "signed out", signs nobody in.
inline void signInAsCaller(AppFixture& fx, const QString& caller) {
  if (caller == "administrator") fx.signInAs(Role::Admin);
  else if (caller == "active assistant") signInAsAssistant(fx, Json(true));
  else if (caller == "inactive assistant") signInAsAssistant(fx, Json(false));
  else if (caller == "is_active null") signInAsAssistant(fx, Json());
  else if (caller == "is_active as text") signInAsAssistant(fx, Json("true"));
  else if (caller == "assistant test fails") {
    breakAssistantTable(fx);
    fx.signInAs(Role::Admin);
  }
}

// A procedure answering 200 with the result, under both its names.
inline void answerBoth(lb::LocalBackend& backend, const QString& suffix, const Json& result) {
  backend.registerRpcResult("admin_" + suffix, result);
  backend.registerRpcResult("admin_assistant_" + suffix, result);
}
inline void failRpc(lb::LocalBackend& backend, const QString& name) {
  backend.registerRpc(
      name, [](const Json&, const lb::Caller&) { return lb::postgrestError(500, "XX000", "procedure blew up"); });
}

// What a task ends with: "ok"; the data layer's own failures with their message
// ("_Exception|text", "ArgumentError|text"); any other failure by its type name alone, its text
// being the backend's or the transport's.
template <typename T>
QString outcome(QCoro::Task<T>&& task) {
  const QString result = testing::outcomeOf(std::move(task));
  const bool own =
      result.startsWith(QLatin1String("_Exception|")) || result.startsWith(QLatin1String("ArgumentError|"));
  return own ? result : result.section(QLatin1Char('|'), 0, 0);
}

using testing::operationFailure;
inline QString argumentError(const QString& text) { return QStringLiteral("ArgumentError|") + text; }

}  // namespace admintest
