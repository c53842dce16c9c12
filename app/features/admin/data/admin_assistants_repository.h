#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_assistant_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

// Administrator assistants: the list, account creation, activation and permissions, and the two
// questions the administration side asks about the current user (active assistant? primary
// administrator?). Backend failures reach the caller unchanged.
class AdminAssistantsRepository {
 public:
  explicit AdminAssistantsRepository(tx::BackendClient& client) : client_(&client) {}

  // Assistant rows: user_id, full_name, email, is_active, permissions.
  QCoro::Task<HeldRows<AdminAssistantRow>> listAssistants();
  // Permission keys are sent in the order given, each once. Gives the function's reply row.
  QCoro::Task<tx::Json> createAssistant(QString email, QString fullName, QString password, QStringList permissions);
  QCoro::Task<> setActive(bool active, QString assistantId);
  // The keys replace the assistant's permissions; sent in the order given, each once.
  QCoro::Task<> setPermissions(QString assistantId, QStringList permissions);
  // The current assistant's permission keys.
  QCoro::Task<QSet<QString>> getMyPermissions();
  // False when signed out (no request); asked afresh at every call (AdminProcedures); a failed
  // read reaches the caller.
  QCoro::Task<bool> isAssistant();
  // role exactly "admin" and status exactly "active"; false when signed out (no request).
  QCoro::Task<bool> isPrimaryAdmin();

 private:
  tx::BackendClient* client_;
};
