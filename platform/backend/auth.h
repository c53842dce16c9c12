#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QObject>
#include <QUrl>
#include <optional>

namespace tx {

class BackendClient;
class SecureStore;

struct Session {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresIn = 0;
  qint64 expiresAt = 0;  // seconds since the epoch
  Json user;             // the auth service's user object

  QString userId() const { return textOf(user, "id"); }
  Json toJson() const;
  static std::optional<Session> fromJson(const Json& value);
};

// The auth service (GoTrue) side of the backend client: password sign-in, sign-out, recovery mail
// with PKCE, code exchange from a deep link, user update, and automatic refresh ahead of expiry.
// The session and the PKCE verifier are secrets and live in the secure store only.
class AuthClient : public QObject {
  Q_OBJECT
 public:
  enum class Event { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };
  Q_ENUM(Event)

  AuthClient(BackendClient& client, SecureStore& store, QObject* parent = nullptr);
  ~AuthClient() override;

  // Key of the stored session: "sb-" + first label of the backend host + "-auth-token".
  QString sessionStorageKey() const;
  static QString verifierStorageKey() { return QStringLiteral("supabase.auth.token-code-verifier"); }

  // Loads a stored session (firing InitialSession either way); the check and refresh of a stored
  // session with the auth service is started but not awaited.
  QCoro::Task<> initialize();

  const std::optional<Session>& currentSession() const;
  Json currentUser() const;       // null when signed out
  QString currentUserId() const;  // empty when signed out
  bool isSignedIn() const;

  QCoro::Task<Session> signInWithPassword(QString email, QString password);
  QCoro::Task<> signOut();
  QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);
  QCoro::Task<Session> exchangeCodeForSession(QString authCode);
  // A link that carries a session code (or an error) from the auth service; other links are ignored.
  QCoro::Task<bool> handleDeepLink(QUrl link);
  QCoro::Task<Json> updateUser(Json attributes);
  QCoro::Task<Session> refreshSession();

  // The token for the next request: refreshed first when it is about to expire; empty when
  // signed out.
  QCoro::Task<QString> accessTokenForRequest();

 signals:
  void authStateChanged(tx::AuthClient::Event event);

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace tx
