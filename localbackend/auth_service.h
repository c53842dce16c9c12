#pragma once

#include "localbackend/types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>

namespace lb {

class LocalBackend;

// GoTrue-style auth of the local backend: users with e-mail and password (only a salted hash is
// kept), sessions with HS256 access tokens signed by a secret of this instance and opaque
// single-use refresh tokens, PKCE codes and recovery requests. Time comes from tx::Clock.
//
// Endpoints (all under /auth/v1):
//   POST /token?grant_type=password {email, password}
//   POST /token?grant_type=refresh_token {refresh_token}
//   POST /token?grant_type=pkce {auth_code, code_verifier}
//   POST /logout?scope=local|global|others     (bearer; revokes sessions and their refresh tokens)
//   POST /recover?redirect_to=<url> {email, code_challenge, code_challenge_method}  (400 for a
//        malformed address)
//   GET  /user, PUT /user {password?, email?, data?, code_challenge?, code_challenge_method?}
//        (bearer; 401 without a valid one)
// Errors are {code, error_code, msg} with the status the hosted service gives; anything else gets
// Reply::notUnderstood.
class AuthService {
 public:
  struct RecoveryRequest {
    QString email;
    QString redirectTo;
    QString codeChallenge;
    QString codeChallengeMethod;
  };

  explicit AuthService(LocalBackend& backend);
  ~AuthService();

  Reply handle(const Request& request, const Caller& caller);

  // Seed: a JSON array of users
  //   [{ "id"?: "<uuid>", "email": "...", "password": "...",
  //      "user_metadata"?: {...}, "app_metadata"?: {...} }, ...]
  // A missing id gets a random UUID. Entries without an e-mail are skipped.
  void loadSeed(const Json& section);

  // The caller an access token stands for: its signature, expiry and user are checked; none when
  // any check fails.
  std::optional<Caller> callerForToken(const QString& token) const;

  // What a program that outlives itself keeps between runs: the secret that signs access tokens
  // and the open sessions with their refresh tokens (users come from the seed again). A state
  // restored puts them back, so tokens issued before a restart still hold.
  Json persistentState() const;
  void restoreState(const Json& state);

  // ---- for tests ----
  // Adds a user and gives the user's id; an existing e-mail is replaced.
  QString createUser(const QString& email, const QString& password, const Json& userMetadata = Json::object(),
                     const Json& appMetadata = Json::object(), const QString& id = {});
  // Sets a user's password (what an administration server function does); false when unknown.
  bool setUserPassword(const QString& id, const QString& password);
  // The user object as GET /user gives it; null when unknown.
  Json userById(const QString& id) const;
  // Removes the sign-in user with its sessions: it cannot sign in again, and its tokens stop
  // working at once. False when there is none.
  bool deleteUser(const QString& id);
  Json userByEmail(const QString& email) const;
  // Lifetime of access tokens issued from now on (3600 s by default).
  void setAccessTokenLifetime(qint64 seconds) { lifetime_ = seconds; }
  // Every access token issued so far is refused from now on, as if it had expired.
  void expireAllAccessTokens();
  // The last POST /recover, whatever its e-mail.
  std::optional<RecoveryRequest> lastRecoveryRequest() const { return lastRecovery_; }
  // The one-time code of the mailed recovery link for this e-mail, bound to the challenge of the
  // last recovery request made for it; empty when there was none or the e-mail is unknown.
  QString issueRecoveryCode(const QString& email);
  // A one-time code for this user bound to the given S256 challenge (what a PKCE sign-in flow
  // would hand back in its redirect); empty when the e-mail is unknown.
  QString issueAuthCode(const QString& email, const QString& codeChallenge,
                        const QString& method = QStringLiteral("s256"));
  // Sessions that are still open (not signed out).
  int openSessionCount(const QString& userId = {}) const;

 private:
  struct User {
    QString id;
    QString email;
    QByteArray salt;
    QByteArray passwordHash;
    Json userMetadata = Json::object();
    Json appMetadata = Json::object();
    QDateTime createdAt, updatedAt, lastSignInAt, recoverySentAt;
  };
  struct RefreshToken {
    QString sessionId;
    bool used = false;
  };
  struct AuthCode {
    QString userId;
    QString challenge;
    QString method;
    QDateTime expiresAt;
  };

  Reply token(const Request& request);
  Reply passwordGrant(const Json& body);
  Reply refreshGrant(const Json& body);
  Reply pkceGrant(const Json& body);
  Reply logout(const Request& request, const Caller& caller);
  Reply recover(const Request& request);
  Reply getUser(const Caller& caller);
  Reply putUser(const Request& request, const Caller& caller);
  std::optional<Reply> refuseCaller(const Request& request, const Caller& caller) const;

  User* findByEmail(const QString& email);
  const User* findByEmail(const QString& email) const;
  Json userJson(const User& user) const;
  Json newSession(User& user, const QString& sessionId = {});
  QString signToken(const Json& claims) const;
  QByteArray hashPassword(const QByteArray& salt, const QString& password) const;
  bool checkPassword(const User& user, const QString& password) const;
  void setPassword(User& user, const QString& password);

  LocalBackend& backend_;
  QByteArray secret_;
  qint64 lifetime_ = 3600;
  QHash<QString, User> users_;           // by id
  QSet<QString> sessions_;               // open session ids
  QHash<QString, QString> sessionUser_;  // session id -> user id
  QHash<QString, RefreshToken> refreshTokens_;
  QHash<QString, AuthCode> codes_;
  QHash<QString, RecoveryRequest> recoveries_;  // by user id
  std::optional<RecoveryRequest> lastRecovery_;
  QList<QString> issuedTokens_;
  QSet<QString> forcedExpired_;
};

}  // namespace lb
