#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

// The administration's access to the user lists and to account deletion. The lists ask afresh
// whether the caller is an active assistant (and which permissions it holds), and a failure of
// that question fails them. Backend failures reach the caller unchanged.
class AdminUsersRepository {
 public:
  explicit AdminUsersRepository(tx::BackendClient& client) : client_(&client) {}

  // The user rows the caller may list; roleFilter and statusFilter are the users page's filters
  // ("all" for any). An assistant without a fitting permission gets an operation failure.
  QCoro::Task<tx::JsonList> getAdminUsers(QString roleFilter, QString statusFilter, QString query = {});
  // What deleting the account would remove.
  QCoro::Task<tx::Json> previewAccountDeletion(QString userId);
  // Deletes the account through its server function; gives the function's reply row.
  QCoro::Task<tx::Json> deleteAccount(QString userId);

  // The word the deletion function requires before it deletes anything.
  static QString deletionConfirmationWord();

 private:
  tx::BackendClient* client_;
};
