#pragma once

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <functional>
#include <optional>

// What the route guard reads of the signed-in user: the session, the profile row that names the
// role, the student portal check and the assistant's row and permissions.
class RoleRepository {
 public:
  explicit RoleRepository(tx::BackendClient& client) : client_(client) {}

  bool isSignedIn() const;
  QString currentUserId() const;
  // The e-mail address of the signed-in user; empty when nobody is signed in.
  QString currentEmail() const;
  QCoro::Task<> signOut();
  // Every auth event (sign-in, sign-out, refresh, ...) and every failure of the auth state, on
  // `context`'s thread while it lives.
  QMetaObject::Connection watchAuth(QObject* context, std::function<void(tx::AuthClient::Event)> handler) const;
  QMetaObject::Connection watchAuthFailures(QObject* context,
                                            std::function<void(const tx::FailureInfo&)> handler) const;

  // The profile's role and status columns; none when the user has no profile row.
  QCoro::Task<std::optional<tx::Json>> fetchProfileRole(QString userId, tx::milliseconds limit);
  QCoro::Task<bool> studentCanAccessPortal(tx::milliseconds limit);
  // The assistant's row (is_active); none when the user is no assistant.
  QCoro::Task<std::optional<tx::Json>> fetchAssistant(QString userId, tx::milliseconds limit);
  // The same two reads, as values: the profile's role and status (none without a profile row), and
  // whether the user is an active assistant (only a boolean true counts).
  struct RoleStanding {
    QString role{};
    QString status{};
  };
  QCoro::Task<std::optional<RoleStanding>> profileStanding(QString userId, tx::milliseconds limit);
  QCoro::Task<bool> isActiveAssistant(QString userId, tx::milliseconds limit);
  // The permission keys the signed-in assistant holds, as the procedure answers them.
  QCoro::Task<tx::Json> myAssistantPermissions();

 private:
  tx::BackendClient& client_;
};
