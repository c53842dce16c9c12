#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/net/http.h"

#include <QObject>
#include <QUrl>
#include <optional>

namespace tx {

class BackendClient;
class DeepLinkReceiver;
class SecureStore;

// A signed-in session as the auth service hands it out; toJson()/fromJson() are the stored form,
// with the same keys as the service's reply.
struct Session {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresIn = 0;
  qint64 expiresAt = 0;  // seconds since the epoch
  Json user;             // the auth service's user object

  QString userId() const { return textOf(user, "id"); }
  Json toJson() const;
  // None unless the value is an object with an access token, a refresh token and a user object.
  // A missing expires_at reads as 0 (so the session counts as expired and gets refreshed).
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
  // Marks a stored verifier as one of a password-recovery mail.
  static QString recoveryVerifierSuffix() { return QStringLiteral("/PASSWORD_RECOVERY"); }

  // The token is refreshed once fewer than this many seconds remain (half the lifetime for
  // tokens that live less than twice as long).
  static constexpr qint64 refreshMarginSeconds = 60;
  // How often the automatic refresh looks at the clock (scaled).
  static constexpr milliseconds autoRefreshTick{10000};

  // Loads a stored session (firing InitialSession either way, with the session readable when it
  // fires), starts the automatic refresh and the watch of the process-wide deep-link receiver. The
  // refresh of a stored session that has expired or is about to is started but not awaited: a
  // refusal by the service signs out (SignedOut), a transport failure keeps the session and the
  // automatic refresh tries again later. A second call does nothing.
  QCoro::Task<> initialize();

  // Handles every link the receiver delivers (see handleDeepLink); a failure goes to the debug
  // log (its type only) and to authStateFailed. Watching the same receiver twice changes nothing.
  void watchDeepLinks(DeepLinkReceiver& receiver);

  // The timer that refreshes the token ahead of its expiry. It runs from initialize() or the first
  // session on, until stopAutoRefresh().
  void startAutoRefresh();
  void stopAutoRefresh();

  const std::optional<Session>& currentSession() const;
  Json currentUser() const;       // null when signed out
  QString currentUserId() const;  // empty when signed out
  bool isSignedIn() const;

  // Failures of every call: AuthApiException with the service's message, status and error code;
  // AuthRetryableFetchException (its text holds the transport failure's) when the service could
  // not be reached or answered 502/503/504.

  // Stores the session and fires SignedIn. The e-mail and the password are sent as given.
  QCoro::Task<Session> signInWithPassword(QString email, QString password);
  // Tells the service (scope "local"), then forgets the session, its stored copy and any pending
  // verifier and fires SignedOut, whatever the service answered or if it could not be reached.
  // Never fails.
  QCoro::Task<> signOut();
  // Asks for a recovery mail whose link leads to redirectTo with a one-time code; keeps the PKCE
  // verifier, marked for recovery, in the secure store until the code comes back.
  QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);
  // Exchanges a code with the stored verifier, stores the session and fires PasswordRecovery when
  // the verifier was a recovery one, SignedIn otherwise. The verifier is used up unless the
  // service could not be reached. No stored verifier: AuthException.
  QCoro::Task<Session> exchangeCodeForSession(QString authCode);
  // A link whose query or fragment holds code, access_token, error, error_code or
  // error_description is an auth link: a code is exchanged (true); an error is thrown as an
  // AuthException with the link's error_description (or error) as message and its error_code (or
  // error) as code; tokens without a code are refused with an AuthException, since this client
  // only takes codes it holds the verifier of. Any other link gives false and changes nothing.
  QCoro::Task<bool> handleDeepLink(QUrl link);
  // PUT of the attributes ({password}, {email}, {data}) with the user's token; the stored session
  // takes the returned user and UserUpdated fires. Signed out: AuthException.
  QCoro::Task<Json> updateUser(Json attributes);
  // Trades the refresh token for a new session and fires TokenRefreshed; callers that come while
  // a refresh is under way share it. A refusal (4xx) signs out (SignedOut) before it is thrown.
  QCoro::Task<Session> refreshSession();

  // The token for the next request: refreshed first when it is about to expire; empty when
  // signed out (also when the refresh was refused). When the refresh fails for another reason the
  // current token is still used while it lasts; an expired one makes the failure the caller's.
  QCoro::Task<QString> accessTokenForRequest();

 signals:
  void authStateChanged(tx::AuthClient::Event event);
  // A failure of a watched deep link (the auth-state stream's error side).
  void authStateFailed(const tx::FailureInfo& failure);

 private:
  struct Private;
  std::unique_ptr<Private> d;

  void onDeepLink(const QUrl& link);
  void onAutoRefreshTick();
  QCoro::Task<> handleLinkInBackground(QUrl link);
  QCoro::Task<> refreshInBackground();
  QCoro::Task<Session> performRefresh(QString refreshToken);
  // A request to the auth service; without a bearer it carries the publishable key instead.
  HttpRequest request(const QByteArray& method, const QString& path, const QList<QPair<QString, QString>>& query,
                      const Json& body, const QString& bearer) const;
  QCoro::Task<Json> call(HttpRequest request);
  QCoro::Task<> saveSession(Session session);
  QCoro::Task<> clearSession();
  QCoro::Task<> persist();
  QCoro::Task<> removeVerifier();
};

}  // namespace tx
