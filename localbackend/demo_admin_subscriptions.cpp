#include "localbackend/demo_admin_subscriptions.h"
#include "localbackend/demo_admin_users.h"

#include "localbackend/database.h"
#include "localbackend/local_backend.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace lb {

namespace {

const QString kFinanceTable = QStringLiteral("teacher_subscription_finance");
const QString kPaymentsTable = QStringLiteral("teacher_subscription_payments");
const QString kRequestsTable = QStringLiteral("teacher_subscription_requests");

double amountOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  bool ok = false;
  const double parsed = tx::textOf(value).toDouble(&ok);
  return ok ? parsed : 0;
}

Json blankAsNull(const Json& value) { return tx::textOf(value).trimmed().isEmpty() ? Json() : value; }

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

void ensureLedgerTables(LocalBackend& backend) {
  if (!backend.db().hasTable(kFinanceTable)) backend.db().createTable(kFinanceTable);
  if (!backend.db().hasTable(kPaymentsTable)) backend.db().createTable(kPaymentsTable);
}

}  // namespace

void registerDemoAdminSubscriptions(LocalBackend& backend) {
  registerDemoUserLists(backend);

  backend.registerRpc(
      QStringLiteral("admin_review_teacher_subscription_request"),
      [&backend](const Json& params, const Caller&) {
        const QString id = tx::textOf(params, "p_request_id");
        const bool approve = tx::field(params, "p_approve") == Json(true);
        const JsonList found = backend.db().rowsWhere(kRequestsTable, QStringLiteral("id"), Json(tx::toStd(id)));
        if (found.isEmpty())
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription request not found"));
        const Json request = found[0];
        if (tx::textOf(request, "status") != QLatin1String("pending_review"))
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription request already reviewed"));
        backend.db().update(
            kRequestsTable, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
            Json{{"status", approve ? "approved" : "rejected"},
                 {"admin_note", blankAsNull(tx::field(params, "p_admin_note"))},
                 {"reviewed_at", tx::toStd(nowText())}});
        if (approve) {
          // The approved plan becomes the teacher's subscription from today, with its price still to collect.
          ensureLedgerTables(backend);
          const QDateTime start = QDateTime::currentDateTimeUtc();
          const qint64 days = std::max<qint64>(1, qint64(amountOf(tx::field(request, "duration_days"))));
          const QString subscriptionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
          backend.db().insert(kFinanceTable,
                              Json{{"id", tx::toStd(subscriptionId)},
                                   {"teacher_id", tx::field(request, "teacher_id")},
                                   {"plan_name", tx::field(request, "plan_name")},
                                   {"amount", tx::field(request, "amount")},
                                   {"currency", tx::field(request, "currency")},
                                   {"status", "active"},
                                   {"starts_at", tx::toStd(start.toString(Qt::ISODateWithMs))},
                                   {"ends_at", tx::toStd(start.addDays(days).toString(Qt::ISODateWithMs))},
                                   {"created_at", tx::toStd(nowText())}});
        }
        return Reply::json(200, Json());
      });

  backend.registerRpc(QStringLiteral("admin_get_teacher_subscription_finance"),
                    [&backend](const Json&, const Caller&) {
                      ensureLedgerTables(backend);
                      QHash<QString, double> paid;
                      for (const Json& payment : backend.db().rows(kPaymentsTable))
                        paid[tx::textOf(payment, "subscription_id")] += amountOf(tx::field(payment, "amount"));
                      Json list = Json::array();
                      for (const Json& row : backend.db().rows(kFinanceTable)) {
                        const QString id = tx::textOf(row, "id");
                        const double collected = std::round(paid.value(id) * 100) / 100;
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
        if (backend.db().rowsWhere(kFinanceTable, QStringLiteral("id"), Json(tx::toStd(id))).isEmpty())
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription not found"));
        const Json& amount = tx::field(params, "p_amount");
        if (!amount.is_number() || amount.get<double>() <= 0)
          return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("payment amount must be positive"));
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
        const bool active = end > QDateTime::currentDateTimeUtc();
        const int changed = backend.db().update(
            kFinanceTable, [&id](const Json& row) { return tx::textOf(row, "id") == id; },
            Json{{"starts_at", tx::field(params, "p_starts_at")},
                 {"ends_at", tx::field(params, "p_ends_at")},
                 {"status", active ? "active" : "expired"}});
        if (changed == 0) return postgrestError(400, QStringLiteral("P0001"), QStringLiteral("subscription not found"));
        return Reply::json(200, Json());
      });
}

}  // namespace lb
