/*
 * Loads the subscription ledger and sends payments and date changes to the backend. load() reads
 * subscriptions and requests side by side, passes both through financeRows, and only then asks for
 * the teachers' names, because the ids come from those two lists. The two writing methods each
 * make a single procedure call and return nothing, so a caller that wants the new figures loads
 * the ledger again.
 */
#include "app/features/admin/data/subscription_finance_repository.h"

#include "app/core/data/table_rows.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QStringList>

using tx::Json;
using tx::JsonList;

namespace {

// Converting first makes the text independent of the local zone: 14:00 at +03:00 becomes
// 11:00:00.000Z. An invalid moment gives an empty text.
QString utcText(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }

// Only the map entries of a list answer; anything but a list is a broken answer.
JsonList financeRows(const Json& value, const char* what) {
  // Failing here keeps a broken answer from looking like an empty ledger; the name of the source
  // is added to the message.
  if (!value.is_array()) throw tx::OperationFailure(QStringLiteral("استجابة غير صالحة: ") + QString::fromLatin1(what));
  JsonList rows;
  for (const Json& entry : value)
    if (entry.is_object()) rows << entry;
  return rows;
}

// Puts the rows back into a JSON array, so that both halves of load() have the same type and go
// through the same check.
QCoro::Task<Json> financeRequestRows(tx::BackendClient* client) {
  const JsonList rows = co_await TableRows::newest(
      *client, QStringLiteral("teacher_subscription_requests"),
      QStringLiteral("id,teacher_id,plan_name,amount,currency,status,payment_method,payment_reference,created_at,"
                     "reviewed_at"),
      QStringLiteral("created_at"), 1000);
  Json list = Json::array();
  for (const Json& row : rows) list.push_back(row);
  co_return list;
}

}  // namespace

QCoro::Task<SubscriptionFinanceRepository::Ledger> SubscriptionFinanceRepository::load() {
  auto [subscriptions, requests] = co_await tx::whenAll(
      client_->rpc(QStringLiteral("admin_get_teacher_subscription_finance")), financeRequestRows(client_));
  Ledger ledger;
  ledger.subscriptions = HeldRows<FinanceRow>(financeRows(subscriptions, "admin_get_teacher_subscription_finance"));
  ledger.requests = HeldRows<FinanceRow>(financeRows(requests, "teacher_subscription_requests"));
  QStringList ids;
  // Pointers to the two lists avoid copying them. Each teacher id is collected once, in the order
  // it first appears.
  for (const HeldRows<FinanceRow>* list : {&ledger.subscriptions, &ledger.requests})
    for (const Json& row : list->replyRows()) {
      const QString id = tx::textOf(row, "teacher_id");
      if (!ids.contains(id)) ids << id;
    }
  // With no ids there are no names to look up, so the second request is skipped.
  if (ids.isEmpty()) co_return ledger;
  const JsonList profiles = co_await client_->from(QStringLiteral("profiles"))
                                .select(QStringLiteral("id,full_name"))
                                .in(QStringLiteral("id"), ids)
                                .list();
  // A teacher whose profile is not returned gets no entry in names, so readers need a fallback for
  // a missing key.
  for (const Json& row : profiles) {
    const QString id = tx::textOf(row, "id");
    const QString name = tx::textOf(row, "full_name").trimmed();
    ledger.names.insert(id, name.isEmpty() ? id : name);
  }
  co_return ledger;
}

// The payment is taken by value so that the coroutine owns it for as long as it runs.
QCoro::Task<> SubscriptionFinanceRepository::recordPayment(Payment payment) {
  const auto nullWhenBlank = [](const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? Json() : tx::toJson(trimmed);
  };
  Json params = Json::object();
  params["p_subscription_id"] = tx::toJson(payment.subscriptionId);
  params["p_amount"] = payment.amount;
  params["p_payment_date"] = tx::toJson(utcText(payment.paidAt));
  params["p_payment_method"] = tx::toJson(payment.method);
  params["p_reference_number"] = nullWhenBlank(payment.reference);
  params["p_notes"] = nullWhenBlank(payment.notes);
  co_await client_->rpc(QStringLiteral("admin_record_teacher_subscription_payment"), params);
}

// Both dates go out on every call, so changing one means passing the current value of the other as
// well.
QCoro::Task<> SubscriptionFinanceRepository::updateDates(QString subscriptionId, QDateTime startsAt, QDateTime endsAt) {
  Json params = Json::object();
  params["p_subscription_id"] = tx::toJson(subscriptionId);
  params["p_starts_at"] = tx::toJson(utcText(startsAt));
  params["p_ends_at"] = tx::toJson(utcText(endsAt));
  co_await client_->rpc(QStringLiteral("admin_update_teacher_subscription_dates"), params);
}
