/*
 * Turns subscription questions into filtered backend queries, each awaited as a coroutine over the
 * one client. The access check goes from account to profile to subscription and stops at the first
 * answer that settles it; the renewal methods read plans and waiting requests, or hand a new
 * request to a server procedure. Nothing is kept between calls. The coroutines use client_ again
 * after they resume, so the repository and its client must outlive them.
 */
#include "app/features/subscriptions/data/subscription_repository.h"

#include "app/core/data/backend_access.h"
#include "platform/async/async.h"
#include "platform/backend/backend_client.h"

using tx::Json;
using tx::JsonList;

namespace {
// The moment as the backend compares it: UTC ISO-8601 with milliseconds.
QString subscriptionMoment(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

// A blank text goes as null.
Json trimmedOrNull(const QString& text) { return BackendAccess::textOrNull(text.trimmed()); }
}  // namespace

QCoro::Task<SubscriptionRepository::Access> SubscriptionRepository::checkAccess(QDateTime now) {
  const QString userId = BackendAccess::currentUserId(client_);
  if (userId.isEmpty()) co_return Access::Unauthorized;
  const std::optional<Json> profile = co_await client_.from(QStringLiteral("profiles"))
                                          .select(QStringLiteral("role, status"))
                                          .eq(QStringLiteral("id"), userId)
                                          .maybeSingle();
  // A missing profile and an inactive one end alike, before the role is looked at, so an
  // administrator whose status is not "active" is refused too.
  if (!profile || tx::textOf(*profile, "status") != QLatin1String("active")) co_return Access::Unauthorized;
  const QString role = tx::textOf(*profile, "role");
  if (role == QLatin1String("admin")) co_return Access::Active;
  if (role != QLatin1String("teacher")) co_return Access::Unauthorized;
  const std::optional<Json> subscription = co_await currentSubscription(userId, now);
  // Expired also covers a teacher who has had no subscription yet or whose next one starts later:
  // in each case the query finds no row.
  co_return subscription ? Access::Active : Access::Expired;
}

QCoro::Task<std::optional<Json>> SubscriptionRepository::currentSubscription(QString teacherId, QDateTime now) {
  // Both bounds use this one moment, as starts_at <= now < ends_at: a row ending at 10:00:00.000
  // no longer counts at 10:00:00.000. Where periods overlap, the descending order with limit(1)
  // leaves the row that ends last.
  const QString moment = subscriptionMoment(now);
  co_return co_await client_.from(QStringLiteral("teacher_subscriptions"))
      .select(QStringLiteral("ends_at, plan_name"))
      .eq(QStringLiteral("teacher_id"), teacherId)
      .eq(QStringLiteral("status"), QStringLiteral("active"))
      .lte(QStringLiteral("starts_at"), moment)
      .gt(QStringLiteral("ends_at"), moment)
      .order(QStringLiteral("ends_at"), tx::Order::Descending)
      .limit(1)
      .maybeSingle();
}

QCoro::Task<JsonList> SubscriptionRepository::activePlans() {
  co_return co_await client_.from(QStringLiteral("subscription_plans"))
      .select(QStringLiteral("id, name, description, price, currency, duration_days, sort_order"))
      .eq(QStringLiteral("is_active"), true)
      .order(QStringLiteral("sort_order"), tx::Order::Descending)
      .list();
}

QCoro::Task<bool> SubscriptionRepository::hasPendingRequest(QString teacherId) {
  // One row proves that a request waits, so the query stops there and fetches just its id.
  const JsonList rows = co_await client_.from(QStringLiteral("teacher_subscription_requests"))
                            .select(QStringLiteral("id"))
                            .eq(QStringLiteral("teacher_id"), teacherId)
                            .eq(QStringLiteral("status"), QStringLiteral("pending_review"))
                            .limit(1)
                            .list();
  co_return !rows.isEmpty();
}

QCoro::Task<bool> SubscriptionRepository::hasPendingRenewal() {
  const QString userId = BackendAccess::currentUserId(client_);
  if (userId.isEmpty()) co_return false;
  co_return co_await hasPendingRequest(userId);
}

QCoro::Task<SubscriptionRepository::RenewalData> SubscriptionRepository::loadRenewal() {
  const QString userId = BackendAccess::requireUserId(client_, BackendAccess::SignedOut::generic);
  // The id was required first, so a signed-out call fails before either read starts.
  auto [plans, pending] = co_await tx::whenAll(activePlans(), hasPendingRequest(userId));
  co_return RenewalData{HeldRows<SubscriptionPlanRow>(std::move(plans)), pending};
}

QCoro::Task<> SubscriptionRepository::submitRenewal(QString planId, QString paymentMethod, QString paymentReference,
                                                    QString note) {
  // The parameters name no teacher. Plan and method go as given; the two free texts are trimmed.
  Json params = Json::object();
  params["p_plan_id"] = tx::toStd(planId);
  params["p_payment_method"] = tx::toStd(paymentMethod);
  params["p_payment_reference"] = trimmedOrNull(paymentReference);
  params["p_proof_path"] = Json();
  params["p_teacher_note"] = trimmedOrNull(note);
  co_await client_.rpc(QStringLiteral("teacher_submit_subscription_request"), std::move(params));
}
