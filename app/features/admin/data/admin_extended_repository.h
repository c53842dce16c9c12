#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// The administration's access to teacher applications, subscription requests and their payment
// proofs, the user lists, account deletion, app releases and teacher account status. Each
// operation that depends on whether the current user is an active assistant asks afresh, and a
// failure of that question fails the operation. Backend failures reach the caller unchanged.
class AdminExtendedRepository {
 public:
  explicit AdminExtendedRepository(tx::BackendClient& client) : client_(&client) {}

  // Newest first, at most 200. statusFilter "all" reads every status; the search matches name,
  // e-mail, phone, city or specialization, ignoring case. The characters , ( ) % * of the search
  // count as blanks, and what is left is sent quoted, so it cannot add conditions or wildcards.
  QCoro::Task<tx::JsonList> getTeacherApplications(QString search, QString statusFilter);
  // Blank notes are sent as null.
  QCoro::Task<> approveTeacherApplication(QString adminNotes, QString applicationId);
  // Newest first, at most 300.
  QCoro::Task<tx::JsonList> getSubscriptionRequests();
  // A null or blank note is sent as null.
  QCoro::Task<> reviewSubscription(QString adminNote, bool approve, QString requestId);
  // A 300-second link to a proof stored as "<teacher id>/<file>"; none for any other path (no
  // request is made then).
  QCoro::Task<std::optional<QString>> createPaymentProofUrl(QString proofPath, QString teacherId);
  // The user rows the caller may list; roleFilter and statusFilter are the users page's filters
  // ("all" for any). An assistant without a fitting permission gets an operation failure.
  QCoro::Task<tx::JsonList> getAdminUsers(QString roleFilter, QString statusFilter, QString query = {});
  // What deleting the account would remove.
  QCoro::Task<tx::Json> previewAccountDeletion(QString userId);
  // Deletes the account through its server function; gives the function's reply row.
  QCoro::Task<tx::Json> deleteAccount(QString userId);
  // Newest first, at most 200.
  QCoro::Task<tx::JsonList> getAppReleases();
  // Checks the package, uploads it and records the release. platform: "android" or "windows"
  // (ArgumentError otherwise). A failure after the upload leaves the uploaded file in place.
  QCoro::Task<> publishRelease(QByteArray bytes, QString fileName, QString platform, QString releaseNotes,
                               QString version);
  // "active" or "suspended" exactly; ArgumentError otherwise.
  QCoro::Task<> updateTeacherStatus(QString status, QString teacherId);

  // The word the deletion function requires before it deletes anything.
  static QString deletionConfirmationWord();

 private:
  QCoro::Task<bool> isAssistant();

  tx::BackendClient* client_;
};
