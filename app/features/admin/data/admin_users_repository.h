#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

#include <QCoroTask>
#include <QString>

// A row the deletion would leave dangling: where it lives and how the reference is declared. Each
// value as the preview prints it: "—" when missing, a text as it is, a number in its JSON form.
struct DeletionDependency {
  QString schema{};
  QString table{};
  QString column{};
  QString rows{};
  QString deleteRule{};
  QString constraint{};
};

// What the backend says deleting an account would remove, read from its preview reply.
class DeletionPreviewRow : public RowView {
 public:
  using RowView::RowView;
  // The account's name as held ("" when missing) and its role when it has one.
  QString accountFullName() const;
  std::optional<QString> accountRole() const;
  // Objects only; members of another kind are skipped.
  QList<DeletionDependency> dependencies() const;
  // "0" when the reply gives none.
  QString directRows() const;
  QString totalObjects() const;
  // Bucket and file count, in the reply's order; none when the reply has no such object.
  QList<std::pair<QString, QString>> byBucket() const;
  QStringList limitations() const;

  // A reply that is no object, or a present `account` or `storage` that is no object, or a present
  // `direct_dependencies` or `limitations` that is no list, fails with an operation failure: the
  // dialog would otherwise show less than the backend found.
  static void check(const tx::Json& reply);
};

// The administration's access to the user lists and to account deletion. The lists ask afresh
// whether the caller is an active assistant (and which permissions it holds), and a failure of
// that question fails them. Backend failures reach the caller unchanged.
class AdminUsersRepository {
 public:
  explicit AdminUsersRepository(tx::BackendClient& client) : client_(&client) {}

  // The user rows the caller may list; roleFilter and statusFilter are the users page's filters
  // ("all" for any). An assistant without a fitting permission gets an operation failure.
  QCoro::Task<HeldRows<AdminProfileRow>> getAdminUsers(QString roleFilter, QString statusFilter, QString query = {});
  // What deleting the account would remove.
  QCoro::Task<Held<DeletionPreviewRow>> previewAccountDeletion(QString userId);
  // Deletes the account through its server function; gives the function's reply row.
  QCoro::Task<tx::Json> deleteAccount(QString userId);

  // The word the deletion function requires before it deletes anything.
  static QString deletionConfirmationWord();

 private:
  tx::BackendClient* client_;
};
