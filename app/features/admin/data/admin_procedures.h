#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <functional>

// How the administration calls the backend as the signed-in user: an administrator calls a
// procedure's "admin_" form, an active administrator assistant its "admin_assistant_" form (or,
// for the few operations that differ by more than the name, whatever the assistant's request is).
//
// Whether the user is an active assistant is asked afresh before every call: an assistant made
// inactive (or active) a moment ago is served as they are now, and a refusal is the backend's answer
// to the role the user holds, never to one read earlier.
class AdminProcedures {
 public:
  // What a failed read of the role does. The teachers' operations call the administrator's form
  // (the backend refuses it to anyone else); the other administration operations fail with it.
  enum class RoleUnknown { AdminForm, Fail };

  explicit AdminProcedures(tx::BackendClient& client) : client_(&client) {}

  // An active assistant: a row of `admin_assistants` for the user whose `is_active` is exactly
  // true. False when signed out, without a request.
  QCoro::Task<bool> isAssistant(RoleUnknown onFailure);

  static QString nameFor(const QString& suffix, bool assistant);

  // The caller's form of the procedure, with the same parameters for both.
  QCoro::Task<tx::Json> call(QString suffix, tx::Json params, RoleUnknown onFailure);

  // The request `make` makes for the caller's role (true: an active assistant), made as above.
  using Request = std::function<QCoro::Task<tx::Json>(bool assistant)>;
  QCoro::Task<tx::Json> asCaller(Request make, RoleUnknown onFailure);

 private:
  tx::BackendClient* client_;
};
