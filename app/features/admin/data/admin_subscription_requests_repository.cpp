/*
 * Lists teachers' subscription requests, sends the decision on one of them and makes short-lived
 * links to payment proofs. The three operations share only the backend client and can be called in
 * any order. Only the review goes through AdminProcedures; the list reads its table directly and
 * the link comes from the storage bucket.
 */
#include "app/features/admin/data/admin_subscription_requests_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"
#include "app/features/admin/data/admin_procedures.h"
#include "platform/backend/storage.h"

using tx::Json;
using tx::JsonList;

QCoro::Task<HeldRows<SubscriptionRequestRow>> AdminSubscriptionRequestsRepository::getSubscriptionRequests() {
  co_return HeldRows<SubscriptionRequestRow>(co_await TableRows::newest(*client_, QStringLiteral("teacher_subscription_requests"),
                                       QStringLiteral("id,teacher_id,plan_name,amount,currency,duration_days,"
                                                      "payment_method,payment_reference,proof_path,status,teacher_note,"
                                                      "admin_note,created_at"),
                                       QStringLiteral("created_at"), 300));
}

QCoro::Task<> AdminSubscriptionRequestsRepository::reviewSubscription(QString adminNote, bool approve,
                                                                      QString requestId) {
  // Approval and rejection use the same procedure and differ only in p_approve; the trimmed note
  // goes with either.
  const QString note = adminNote.trimmed();
  Json params = Json::object();
  params["p_request_id"] = tx::toJson(requestId);
  params["p_approve"] = approve;
  params["p_admin_note"] = note.isEmpty() ? Json() : tx::toJson(note);
  co_await AdminProcedures(*client_).call(QStringLiteral("review_teacher_subscription_request"), std::move(params),
                                          AdminProcedures::RoleUnknown::Fail);
}

QCoro::Task<std::optional<QString>> AdminSubscriptionRequestsRepository::createPaymentProofUrl(QString proofPath,
                                                                                               QString teacherId) {
  // Proofs live in the teacher's own folder; anything else is not a proof of this teacher's.
  const QStringList parts = proofPath.split(QLatin1Char('/'));
  // For teacher "t1" only "t1/a.png" has the right shape. "t2/a.png" names another folder, "t1/"
  // has no file, and "t1/x/a.png" and "t1//a.png" split into three parts.
  if (parts.size() != 2 || parts[0] != teacherId || parts[1].isEmpty()) co_return std::nullopt;
  const auto bucket = client_->storage().from(QStringLiteral("teacher-payment-proofs"));
  QString link = co_await bucket.createSignedUrl(proofPath, 300);
  co_return std::optional<QString>(link);
}
