#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/subscriptions/data/subscription_rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tx {
class BackendClient;
}

// The teacher's platform subscription: whether the signed-in account may use the teacher tools,
// the plans on offer and the renewal request sent to the administration. The client never writes
// teacher_subscriptions; a request only asks for one. Failures pass through unchanged.
class SubscriptionRepository {
 public:
  // What an access check found.
  enum class Access { Active, Expired, Unauthorized };

  // What the renewal page shows: the active plans, highest sort order first, and whether a
  // request of this teacher is waiting for review.
  struct RenewalData {
    HeldRows<SubscriptionPlanRow> plans{};
    bool pendingRequest = false;
  };

  // The payment methods a request may name, in the order they are offered.
  static inline const QString wallet = QStringLiteral("wallet");
  static inline const QString bankTransfer = QStringLiteral("bank_transfer");
  static inline const QString electronic = QStringLiteral("electronic");

  explicit SubscriptionRepository(tx::BackendClient& client) : client_(client) {}

  // Signed out, no profile, a status other than "active" or a role other than "admin" or
  // "teacher" (compared exactly as stored): Unauthorized. An active administrator passes without
  // a subscription; a teacher needs an active row that has started by `now` and ends after it.
  QCoro::Task<Access> checkAccess(QDateTime now);
  // The teacher's current subscription ("ends_at, plan_name"), the one that ends last; none
  // when there is no current one.
  QCoro::Task<std::optional<tx::Json>> currentSubscription(QString teacherId, QDateTime now);

  // Whether a renewal request of the signed-in teacher waits for review; signed out: false,
  // without a request.
  QCoro::Task<bool> hasPendingRenewal();
  // Plans and the pending flag, read side by side; signed out it fails with the generic
  // sign-in text.
  QCoro::Task<RenewalData> loadRenewal();
  // Asks for a subscription on the plan; blank reference and note go as null, no proof is sent.
  QCoro::Task<> submitRenewal(QString planId, QString paymentMethod, QString paymentReference, QString note);

 private:
  QCoro::Task<tx::JsonList> activePlans();
  QCoro::Task<bool> hasPendingRequest(QString teacherId);

  tx::BackendClient& client_;
};
