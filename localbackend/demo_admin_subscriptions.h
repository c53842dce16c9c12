#pragma once

namespace lb {
class LocalBackend;
// The administration's subscription procedures, answered from the seeded tables: the user list,
// the review of a subscription request, and the finance ledger (subscriptions with their amounts
// in teacher_subscription_finance, collected payments in teacher_subscription_payments) with its
// payment and date changes. Only an active administrator may call them.
void registerDemoAdminSubscriptions(LocalBackend& backend);
}  // namespace lb
