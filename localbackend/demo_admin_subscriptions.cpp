/*
 * Takes a teacher's subscription from request to paid ledger entry. A review closes a pending
 * request and, on approval, inserts two rows with one new id: one for the teacher's gate and one
 * for the ledger. Payments are then recorded against that id, the finance list adds them up on
 * each call, and a change of dates is written to both rows. Nothing but the shared id ties these
 * rows together, so code that changes dates or status in one table must change the other as well.
 */
#include "localbackend/demo_admin_subscriptions.h"
#include "localbackend/demo_admin_users.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace lb {

namespace {

// The ledger, with one price per subscription. Paid and remaining amounts are not stored in it;
// the finance list computes them from the payments.
const QString kFinanceTable = QStringLiteral("teacher_subscription_finance");
// One row per collection, tied to the ledger by subscription_id.
const QString kPaymentsTable = QStringLiteral("teacher_subscription_payments");
// A request can be reviewed only while its status is "pending_review".
const QString kRequestsTable = QStringLiteral("teacher_subscription_requests");
// What the teacher's gate reads; a subscription's row there and in the ledger share the id.
const QString kSubscriptionsTable = QStringLiteral("teacher_subscriptions");

// Amounts may be stored as numbers or as text, and both are accepted: 149.5 and "149.50" give the
// same value. Text that is not a number counts as 0 instead of failing the call.
double amountOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  bool ok = false;
  const double parsed = tx::textOf(value).toDouble(&ok);
  return ok ? parsed : 0;
}

// Text of nothing but spaces becomes null; other values are returned unchanged, with their outer
// spaces kept.
Json blankAsNull(const Json& value) { return tx::textOf(value).trimmed().isEmpty() ? Json() : value; }

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Creates only the tables that are missing, so existing rows stay. It runs before the ledger is
// read or written, which lets the handlers below work on a backend that has had no subscriptions
// yet.
void ensureLedgerTables(LocalBackend& backend) {
  if (!backend.db().hasTable(kFinanceTable)) backend.db().createTable(kFinanceTable);
  if (!backend.db().hasTable(kPaymentsTable)) backend.db().createTable(kPaymentsTable);
  if (!backend.db().hasTable(kSubscriptionsTable)) backend.db().createTable(kSubscriptionsTable);
}

// An approved plan becomes the teacher's subscription: the row the teacher's gate reads, and the
// ledger's row (the same id) with its price still to collect. It runs from today, or from the end
// of the teacher's current subscription, so that renewing early loses no paid days.
void approveSubscription(LocalBackend& backend, const Json& request) {
  ensureLedgerTables(backend);
  const QString teacher = tx::textOf(request, "teacher_id");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QDateTime start = now;
  for (const Json& row : backend.db().rowsWhere(kSubscriptionsTable, QStringLiteral("teacher_id"),
                                                Json(tx::toStd(teacher)))) {
    // Only an active row that has begun and not yet ended can move the start, and the latest such
    // end wins. On 10 June, with a subscription running to 30 June, a 30-day plan starts on 30
    // June and ends on 30 July; with none running it starts on 10 June. Rows with unreadable dates
    // are passed over.
    if (tx::textOf(row, "status") != QLatin1String("active")) continue;
    const QDateTime begins = QDateTime::fromString(tx::textOf(row, "starts_at"), Qt::ISODateWithMs);
    const QDateTime ends = QDateTime::fromString(tx::textOf(row, "ends_at"), Qt::ISODateWithMs);
    if (begins.isValid() && ends.isValid() && begins <= now && ends > start) start = ends.toUTC();
  }
  // A fraction of a day is dropped, and a missing, unreadable or negative duration becomes one
  // day, so the end always falls after the start.
  const qint64 days = std::max<qint64>(1, qint64(amountOf(tx::field(request, "duration_days"))));
  const std::string id = tx::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
  const std::string startsAt = tx::toStd(start.toString(Qt::ISODateWithMs));
  const std::string endsAt = tx::toStd(start.addDays(days).toString(Qt::ISODateWithMs));
  const std::string createdAt = tx::toStd(nowText());
  backend.db().insert(kSubscriptionsTable, Json{{"id", id},
                                                {"teacher_id", tx::field(request, "teacher_id")},
                                                {"status", "active"},
                                                {"starts_at", startsAt},
                                                {"ends_at", endsAt},
                                                {"plan_name", tx::field(request, "plan_name")},
                                                {"created_at", createdAt}});
  // Amount and currency are copied as the request holds them, so the price may be text and later
  // readers go through amountOf. No payment is inserted, which leaves the whole price open.
  backend.db().insert(kFinanceTable, Json{{"id", id},
                                          {"teacher_id", tx::field(request, "teacher_id")},
                                          {"plan_name", tx::field(request, "plan_name")},
                                          {"amount", tx::field(request, "amount")},
                                          {"currency", tx::field(request, "currency")},
                                          {"status", "active"},
                                          {"starts_at", startsAt},
                                          {"ends_at", endsAt},
                                          {"created_at", createdAt}});
}

}  // namespace

void registerDemoAdminSubscriptions(LocalBackend& backend) {
  registerDemoUserLists(backend);

  // The administrator's and the assistant's form answer alike (who may call which is in
  // access_rules.cpp).
  const auto review = [&backend](const Json& params, const Caller&) {
    const QString id = tx::textOf(params, "p_request_id");
    // Only a JSON true approves; a missing value or the text "true" counts as a rejection.
    const bool approve = tx::field(params, "p_approve") == Json(true);
    const JsonList found = backend.db().rowsWhere(kRequestsTable, QStringLiteral("id"), Json(tx::toStd(id)));
    if (found.isEmpty())
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription request not found"));
    const Json request = found[0];
    if (tx::textOf(request, "status") != QLatin1String("pending_review"))
      return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription request already reviewed"));
    // The request leaves "pending_review" before the subscription is created, so repeating the
    // call is refused by the check above and cannot add a second subscription. Approval then works
    // from the copy taken before this update.
    backend.db().update(
        kRequestsTable, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
        Json{{"status", approve ? "approved" : "rejected"},
             {"admin_note", blankAsNull(tx::field(params, "p_admin_note"))},
             {"reviewed_at", tx::toStd(nowText())}});
    if (approve) approveSubscription(backend, request);
    return Reply::json(200, Json());
  };
  backend.registerRpc(QStringLiteral("admin_review_teacher_subscription_request"), review);
  backend.registerRpc(QStringLiteral("admin_assistant_review_teacher_subscription_request"), review);

  backend.registerRpc(QStringLiteral("admin_get_teacher_subscription_finance"),
                    [&backend](const Json&, const Caller&) {
                      ensureLedgerTables(backend);
                      // Payments are summed by subscription in one pass, so each ledger row below
                      // needs only a lookup; a subscription without payments reads as 0.
                      QHash<QString, double> paid;
                      for (const Json& payment : backend.db().rows(kPaymentsTable))
                        paid[tx::textOf(payment, "subscription_id")] += amountOf(tx::field(payment, "amount"));
                      Json list = Json::array();
                      for (const Json& row : backend.db().rows(kFinanceTable)) {
                        const QString id = tx::textOf(row, "id");
                        // Rounding to two decimals removes the residue of adding doubles: 0.1 and
                        // 0.2 give 0.3, not 0.30000000000000004.
                        const double collected = std::round(paid.value(id) * 100) / 100;
                        // Several payments can together pass the price, so the rest stops at 0: a
                        // price of 100 with 60 and 50 collected shows 110 paid and 0 remaining.
                        const double remaining =
                            std::max(0.0, std::round((amountOf(tx::field(row, "amount")) - collected) * 100) / 100);
                        list.push_back(Json{{"subscription_id", tx::toStd(id)},
                                            {"teacher_id", tx::field(row, "teacher_id")},
                                            {"plan_name", tx::field(row, "plan_name")},
                                            {"amount", tx::field(row, "amount")},
                                            {"currency", tx::field(row, "currency")},
                                            {"status", tx::field(row, "status")},
                                            {"starts_at", tx::field(row, "starts_at")},
                                            {"ends_at", tx::field(row, "ends_at")},
                                            {"paid_amount", collected},
                                            {"remaining_amount", remaining},
                                            {"created_at", tx::field(row, "created_at")}});
                      }
                      return Reply::json(200, list);
                    });

  backend.registerRpc(
      QStringLiteral("admin_record_teacher_subscription_payment"),
      [&backend](const Json& params, const Caller&) {
        ensureLedgerTables(backend);
        const QString id = tx::textOf(params, "p_subscription_id");
        const JsonList subscription = backend.db().rowsWhere(kFinanceTable, QStringLiteral("id"), Json(tx::toStd(id)));
        if (subscription.isEmpty())
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription not found"));
        const Json& amount = tx::field(params, "p_amount");
        // The type test must come first, because get<double>() throws on a value that is not a
        // number. An amount sent as text is therefore refused, even though stored amounts may be
        // text.
        if (!amount.is_number() || !std::isfinite(amount.get<double>()) || amount.get<double>() <= 0)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("payment amount must be positive"));
        // One collection pays at most the subscription's whole price.
        const double price = amountOf(tx::field(subscription.first(), "amount"));
        // The 0.005 leaves room for rounding: with a price of 200, a payment of 200.004 is
        // accepted and 200.01 is refused. A price of 0, or one that cannot be read, sets no upper
        // bound.
        if (price > 0 && amount.get<double>() > price + 0.005)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("payment amount exceeds the subscription"));
        // The ledger row is not touched; the next finance list picks the payment up through
        // subscription_id.
        backend.db().insert(kPaymentsTable, Json{{"id", tx::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                                 {"subscription_id", tx::toStd(id)},
                                                 {"amount", amount},
                                                 {"payment_date", tx::field(params, "p_payment_date")},
                                                 {"payment_method", tx::field(params, "p_payment_method")},
                                                 {"reference_number", tx::field(params, "p_reference_number")},
                                                 {"notes", tx::field(params, "p_notes")}});
        return Reply::json(200, Json());
      });

  backend.registerRpc(
      QStringLiteral("admin_update_teacher_subscription_dates"),
      [&backend](const Json& params, const Caller&) {
        ensureLedgerTables(backend);
        const QString id = tx::textOf(params, "p_subscription_id");
        const QDateTime start = QDateTime::fromString(tx::textOf(params, "p_starts_at"), Qt::ISODateWithMs);
        const QDateTime end = QDateTime::fromString(tx::textOf(params, "p_ends_at"), Qt::ISODateWithMs);
        if (!start.isValid() || !end.isValid() || end <= start)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("invalid subscription dates"));
        // The status follows from the end alone: an end still ahead makes the subscription active,
        // even one that was expired, and an end already reached makes it expired.
        const bool active = end > QDateTime::currentDateTimeUtc();
        const int changed = backend.db().update(
            kFinanceTable, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
            Json{{"starts_at", tx::field(params, "p_starts_at")},
                 {"ends_at", tx::field(params, "p_ends_at")},
                 {"status", active ? "active" : "expired"}});
        // The ledger decides whether the id is known, so an unknown id returns before the gate's
        // table is written. The second update's count is not checked, so a ledger entry without a
        // gate row still succeeds.
        if (changed == 0) return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription not found"));
        // The gate follows the ledger's dates.
        backend.db().update(
            kSubscriptionsTable, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
            Json{{"starts_at", tx::field(params, "p_starts_at")},
                 {"ends_at", tx::field(params, "p_ends_at")},
                 {"status", active ? "active" : "expired"}});
        return Reply::json(200, Json());
      });
}

}  // namespace lb
