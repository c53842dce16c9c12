#pragma once

namespace lb {
class LocalBackend;
// The administration's subscription procedures, answered from the seeded tables: the user list,
// the review of a subscription request (an approval writes the subscription the teacher's gate
// reads, teacher_subscriptions), and the finance ledger (subscriptions with their amounts in
// teacher_subscription_finance under the same ids, collected payments in
// teacher_subscription_payments) with its payment and date changes. Who may call them is in
// access_rules.cpp.
void registerDemoAdminSubscriptions(LocalBackend& backend);
}  // namespace lb
