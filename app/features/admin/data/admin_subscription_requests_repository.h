#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/subscription_request_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The administration's access to the teachers' subscription requests and their payment proofs. A
// review asks afresh whether the current user is an active assistant, and a failure of that
// question fails it. Backend failures reach the caller unchanged.
class AdminSubscriptionRequestsRepository {
 public:
  explicit AdminSubscriptionRequestsRepository(tx::BackendClient& client) : client_(&client) {}

  // Newest first, at most 300.
  QCoro::Task<HeldRows<SubscriptionRequestRow>> getSubscriptionRequests();
  // A null or blank note is sent as null.
  QCoro::Task<> reviewSubscription(QString adminNote, bool approve, QString requestId);
  // A 300-second link to a proof stored as "<teacher id>/<file>"; none for any other path (no
  // request is made then).
  QCoro::Task<std::optional<QString>> createPaymentProofUrl(QString proofPath, QString teacherId);

 private:
  tx::BackendClient* client_;
};
