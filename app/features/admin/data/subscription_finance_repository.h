#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/finance_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

// The money side of teacher subscriptions: the subscriptions with what was collected, the
// subscription requests, the teachers' names, recording a collected payment and moving a
// subscription's dates. The same procedures serve administrators and assistants; the server
// decides who may call them. Backend failures reach the caller unchanged.
class SubscriptionFinanceRepository {
 public:
  explicit SubscriptionFinanceRepository(tx::BackendClient& client) : client_(&client) {}

  struct Ledger {
    HeldRows<FinanceRow> subscriptions{};
    HeldRows<FinanceRow> requests{};
    // Teacher id to display name (the id itself when the name is blank).
    QHash<QString, QString> names{};
  };
  // The subscriptions and the newest 1000 requests (read at the same time), then the names of
  // every teacher either list mentions. A result that is not a list fails the load.
  QCoro::Task<Ledger> load();

  struct Payment {
    QString subscriptionId{};
    double amount = 0;
    QDateTime paidAt{};
    QString method{};
    QString reference{};
    QString notes{};
  };
  // Blank reference and notes are sent as null.
  QCoro::Task<> recordPayment(Payment payment);
  // Both moments are sent as UTC ISO-8601 text.
  QCoro::Task<> updateDates(QString subscriptionId, QDateTime startsAt, QDateTime endsAt);

 private:
  tx::BackendClient* client_;
};
