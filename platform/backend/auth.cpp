/*
 * Keeps one auth session in memory, mirrors it to the secure store and announces changes through
 * authStateChanged. Password and code sign-ins send a request through call(), turn the reply into
 * a session, save it and then emit. Refreshes meet in refreshSession(), which runs one at a time
 * and shares its result, whether a request, the ticker or start-up asked for it. Coroutines that
 * use the client after a wait take a guard first and test it afterwards, because the client may be
 * gone by then.
 */
#include "auth.h"

#include "backend_client.h"
#include "platform/store/secure_store.h"
#include "platform/ui/deep_links.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

// Lines of this category name events, endpoints and failure types only: never a token, a
// password, a verifier, a code or a key.
namespace {
Q_LOGGING_CATEGORY(lcAuth, "talvorix.auth")
}

namespace tx {

namespace {

const QString kSessionMissing = QStringLiteral("Auth session missing!");

qint64 nowSeconds() { return Clock::instance().nowUtc().toSecsSinceEpoch(); }

// Short-lived tokens would otherwise be refreshed on every request.
qint64 marginOf(const Session& s) {
  // Half the lifetime caps the margin: a token issued for 60 s gets at most 30 s. With a lifetime
  // of 0 or less there is no half to take, so the fixed margin applies.
  if (s.expiresIn > 0) return qMin(AuthClient::refreshMarginSeconds, s.expiresIn / 2);
  return AuthClient::refreshMarginSeconds;
}
bool needsRefresh(const Session& s) { return s.expiresAt - nowSeconds() < marginOf(s); }
// Stricter than needsRefresh(): a token inside the margin is due for renewal but not yet expired,
// and accessTokenForRequest() falls back on it when the refresh fails.
bool hasExpired(const Session& s) { return s.expiresAt <= nowSeconds(); }

QString stringField(const Json& object, std::string_view key) {
  const Json& v = field(object, key);
  return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

// 56 characters of the base64url alphabet; 64 divides 2^32, so every character is equally likely.
QString makeVerifier() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  QString out;
  out.reserve(56);
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < 56; ++i) out.append(QLatin1Char(alphabet[rng->generate() % 64]));
  return out;
}

QString challengeOf(const QString& verifier) {
  // SHA-256 gives 32 bytes, which Base64 turns into 44 characters with one '=' at the end;
  // dropping that leaves a challenge of 43 characters that needs no escaping in a URL.
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The failure an error reply stands for. Newer services send {code, error_code, msg}, older ones
// {code: <status>, msg} or the OAuth form {error, error_description}.
std::exception_ptr replyFailure(const HttpResponse& response) {
  Json body;
  try {
    body = parseJson(response.body);
  } catch (...) {
  }
  QString message;
  // The first non-empty source wins: these fields in this order, then the raw body, then the HTTP
  // reason phrase.
  for (auto key : {"msg", "message", "error_description", "error"}) {
    message = stringField(body, key);
    if (!message.isEmpty()) break;
  }
  if (message.isEmpty()) message = QString::fromUtf8(response.body).trimmed();
  if (message.isEmpty()) message = QString::fromUtf8(response.reasonPhrase);
  // stringField() skips values that are not strings, so a numeric "code" such as 400 is not taken
  // for an error code and the search moves on to "error".
  QString code = stringField(body, "error_code");
  if (code.isEmpty()) code = stringField(body, "code");
  if (code.isEmpty()) code = stringField(body, "error");
  const int s = response.status;
  // The type decides what callers do next. A retryable failure lets exchangeCodeForSession() keep
  // its verifier, while other statuses become an AuthApiException, which performRefresh() examines
  // for a refusal.
  if (s == 502 || s == 503 || s == 504) return std::make_exception_ptr(AuthRetryableFetchException(message, s, code));
  return std::make_exception_ptr(AuthApiException(message, s, code));
}

Session sessionFromReply(const Json& body) {
  auto session = Session::fromJson(body);
  if (!session) throw AuthException(QStringLiteral("The auth service answered without a session."));
  // Without an absolute expiry it is derived from the local clock: at second 1000 an expires_in of
  // 3600 gives 4600. An expires_at that the reply does carry is left alone.
  if (!has(body, "expires_at")) session->expiresAt = nowSeconds() + session->expiresIn;
  return *session;
}

// Query and fragment parameters in the form encoding the auth service uses in its redirects
// ('+' for a space).
QString linkParameter(const QUrl& link, const QString& name) {
  // The query is searched before the fragment, so it wins when both carry the name. Splitting
  // happens on the encoded text, so an escaped '&' or '=' inside a value does not cut it short.
  for (const QString& part : {link.query(QUrl::FullyEncoded), link.fragment(QUrl::FullyEncoded)}) {
    for (const QString& pair : part.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
      const int eq = pair.indexOf(QLatin1Char('='));
      if ((eq < 0 ? pair : pair.left(eq)) != name) continue;
      QString value = eq < 0 ? QString() : pair.mid(eq + 1);
      // Must come before percent-decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". The other
      // way round, the escaped plus would turn into a space as well.
      value.replace(QLatin1Char('+'), QLatin1Char(' '));
      return QUrl::fromPercentEncoding(value.toUtf8());
    }
  }
  return {};
}

// Tells an empty parameter from an absent one, which linkParameter() cannot. A link ending in
// "code=" is therefore still recognised as an auth link and reported as having no code.
bool hasLinkParameter(const QUrl& link, const QString& name) {
  for (const QString& part : {link.query(QUrl::FullyEncoded), link.fragment(QUrl::FullyEncoded)})
    for (const QString& pair : part.split(QLatin1Char('&'), Qt::SkipEmptyParts))
      if (pair.section(QLatin1Char('='), 0, 0) == name) return true;
  return false;
}

}  // namespace

// ---- Session ------------------------------------------------------------------------------

Json Session::toJson() const {
  // The keys match those fromJson() reads, so a stored session and a service reply go through the
  // same parser.
  Json out = Json::object();
  out["access_token"] = toStd(accessToken);
  out["token_type"] = toStd(tokenType);
  out["expires_in"] = expiresIn;
  out["expires_at"] = expiresAt;
  out["refresh_token"] = toStd(refreshToken);
  out["user"] = user.is_object() ? user : Json::object();
  return out;
}

std::optional<Session> Session::fromJson(const Json& value) {
  Session s;
  s.accessToken = stringField(value, "access_token");
  s.refreshToken = stringField(value, "refresh_token");
  // Both tokens and a user object are required, otherwise the whole value is rejected. Missing
  // times are tolerated and become 0, which sessionFromReply() corrects for replies and which
  // makes a stored session count as expired.
  if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || !field(value, "user").is_object()) return std::nullopt;
  const QString type = stringField(value, "token_type");
  if (!type.isEmpty()) s.tokenType = type;
  s.expiresIn = intOr(field(value, "expires_in"), 0);
  s.expiresAt = intOr(field(value, "expires_at"), 0);
  s.user = field(value, "user");
  return s;
}

// ---- AuthClient ---------------------------------------------------------------------------

struct AuthClient::Private {
  // The client and the store are held by reference, so both must outlive this object.
  Private(BackendClient& c, SecureStore& s) : client(c), store(s) {}
  BackendClient& client;
  SecureStore& store;
  std::optional<Session> session;
  // Moves on whenever a session begins or ends (not on a refresh), so that a sign-out that was
  // waiting on the server can tell whether the session it set out to end is still the current one.
  quint64 sessionEpoch = 0;
  std::optional<Completer<Session>> refreshing;  // the refresh under way, shared by its callers
  QTimer ticker;
  bool autoRefresh = true;
  bool initialized = false;
  // Writes of the stored session run one at a time; the last one writes the newest state.
  bool persisting = false;
  bool persistAgain = false;
  Completer<void> persisted;
  // Guards taken from this turn false once Private is destroyed; from then on a resumed coroutine
  // must not touch d or emit.
  AliveToken alive;
};

AuthClient::AuthClient(BackendClient& client, SecureStore& store, QObject* parent)
    : QObject(parent), d(new Private(client, store)) {
  connect(&d->ticker, &QTimer::timeout, this, &AuthClient::onAutoRefreshTick);
}

AuthClient::~AuthClient() = default;

QString AuthClient::sessionStorageKey() const {
  // Only the first label of the host is used: a host starting with "abc." gives
  // "sb-abc-auth-token". A change to this format would leave already stored sessions unfound.
  return QStringLiteral("sb-") + QUrl(d->client.baseUrl()).host().section(QLatin1Char('.'), 0, 0) +
         QStringLiteral("-auth-token");
}

const std::optional<Session>& AuthClient::currentSession() const { return d->session; }
Json AuthClient::currentUser() const { return d->session ? d->session->user : Json(); }
QString AuthClient::currentUserId() const { return d->session ? d->session->userId() : QString(); }
bool AuthClient::isSignedIn() const { return d->session.has_value(); }

void AuthClient::startAutoRefresh() {
  d->autoRefresh = true;
  // A running ticker is left alone, because saveSession() comes here on each sign-in and a restart
  // would push the next tick back.
  if (!d->ticker.isActive()) d->ticker.start(scaled(autoRefreshTick));
}

void AuthClient::stopAutoRefresh() {
  // The flag has to go down along with the timer, or the next saveSession() would start it again.
  // Requests still refresh on demand through accessTokenForRequest().
  d->autoRefresh = false;
  d->ticker.stop();
}

void AuthClient::watchDeepLinks(DeepLinkReceiver& receiver) {
  // The unique connection makes repeated calls harmless; with two connections one link would start
  // two exchanges of the same code.
  connect(&receiver, &DeepLinkReceiver::linkReceived, this, &AuthClient::onDeepLink, Qt::UniqueConnection);
}

QCoro::Task<> AuthClient::initialize() {
  if (d->initialized) co_return;
  // Set before the first wait, so a second call returns at once, even while the first is still
  // loading. Links are watched before the store is read, so one that arrives during the read is
  // handled.
  d->initialized = true;
  auto alive = d->alive.guard();
  watchDeepLinks(DeepLinkReceiver::instance());

  std::optional<QString> stored;
  try {
    stored = co_await d->store.read(sessionStorageKey());
  } catch (const std::exception& e) {
    qCWarning(lcAuth) << "stored session could not be read:" << describe(e).typeName;
  }
  if (!alive) co_return;
  std::optional<Session> session;
  if (stored) {
    try {
      session = Session::fromJson(parseJson(stored->toUtf8()));
    } catch (...) {
    }
    // An entry that cannot be parsed is removed, so the next start does not run into it again; a
    // failed removal is ignored and start-up goes on signed out.
    if (!session) {
      qCWarning(lcAuth) << "stored session is unreadable; dropped";
      try {
        co_await d->store.remove(sessionStorageKey());
      } catch (...) {
      }
      if (!alive) co_return;
    }
  }
  // A sign-in that finished meanwhile is newer than what was stored.
  if (!d->session) d->session = session;
  qCDebug(lcAuth) << "initial session:" << (d->session ? "present" : "none");
  // Emitted with or without a session, so listeners learn that loading has ended. A slot may
  // destroy the client, hence the guard test after the emit.
  emit authStateChanged(Event::InitialSession);
  if (!alive) co_return;
  if (d->autoRefresh) startAutoRefresh();
  // Runs on its own, so initialize() does not wait for the network. An expired session has thus
  // already been announced when its refresh starts.
  if (d->session && needsRefresh(*d->session)) refreshInBackground();
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password) {
  Json body = Json::object();
  body["email"] = toStd(email);
  body["password"] = toStd(password);
  auto alive = d->alive.guard();
  HttpRequest req =
      request("POST", QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("password")}}, body, {});
  Json reply = co_await call(std::move(req));
  // Up to here nothing has been saved, so a closed client is an error. After saveSession() the
  // sign-in stands, and the session is returned even if the client has gone, only without the
  // event.
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  Session session = sessionFromReply(reply);
  co_await saveSession(session);
  if (!alive) co_return session;
  qCDebug(lcAuth) << "signed in";
  emit authStateChanged(Event::SignedIn);
  co_return session;
}

QCoro::Task<> AuthClient::signOut() {
  auto alive = d->alive.guard();
  // Without a session the server is not asked, but the stored entry and the verifier are still
  // removed and SignedOut is still emitted.
  if (d->session) {
    const quint64 epoch = d->sessionEpoch;
    HttpRequest req = request("POST", QStringLiteral("/logout"), {{QStringLiteral("scope"), QStringLiteral("local")}},
                              Json(), d->session->accessToken);
    try {
      co_await call(std::move(req));
    } catch (const std::exception& e) {
      // The local sign-out is what the user asked for; the server's answer does not change it.
      qCDebug(lcAuth) << "server sign-out failed:" << describe(e).typeName;
    }
    if (!alive) co_return;
    // Meanwhile another sign-out ended this session, or a new sign-in began another one: that
    // newer state stands, and a new session is never ended by an older request.
    if (d->sessionEpoch != epoch) co_return;
  }
  co_await clearSession();
  if (!alive) co_return;
  co_await removeVerifier();
  if (!alive) co_return;
  qCDebug(lcAuth) << "signed out";
  emit authStateChanged(Event::SignedOut);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
  auto alive = d->alive.guard();
  const QString verifier = makeVerifier();
  // Stored before the mail is requested, so a failed write ends the call with no mail sent. There
  // is one slot: a later request overwrites this verifier, and the code from an earlier mail then
  // no longer matches. The suffix is how exchangeCodeForSession() recognises a recovery.
  co_await d->store.write(verifierStorageKey(), verifier + recoveryVerifierSuffix());
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  Json body = Json::object();
  body["email"] = toStd(email);
  body["code_challenge"] = toStd(challengeOf(verifier));
  body["code_challenge_method"] = "s256";
  QList<QPair<QString, QString>> query;
  if (!redirectTo.isEmpty()) query.append({QStringLiteral("redirect_to"), redirectTo});
  HttpRequest req = request("POST", QStringLiteral("/recover"), query, body, {});
  co_await call(std::move(req));
  qCDebug(lcAuth) << "recovery mail requested";
}

QCoro::Task<Session> AuthClient::exchangeCodeForSession(QString authCode) {
  auto alive = d->alive.guard();
  std::optional<QString> stored;
  try {
    stored = co_await d->store.read(verifierStorageKey());
  } catch (const std::exception& e) {
    qCWarning(lcAuth) << "stored verifier could not be read:" << describe(e).typeName;
  }
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  if (!stored || stored->isEmpty())
    throw AuthException(QStringLiteral("Code verifier could not be found in local storage."));
  const bool recovery = stored->endsWith(recoveryVerifierSuffix());
  // The alphabet of makeVerifier() has no '/', so cutting at the first one returns the verifier
  // whole and drops a suffix that begins with it.
  const QString verifier = stored->section(QLatin1Char('/'), 0, 0);

  Json body = Json::object();
  body["auth_code"] = toStd(authCode);
  body["code_verifier"] = toStd(verifier);
  HttpRequest req =
      request("POST", QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("pkce")}}, body, {});
  Json reply;
  std::exception_ptr refused;
  try {
    reply = co_await call(std::move(req));
  } catch (const AuthRetryableFetchException&) {
    throw;  // the code may still be good: the verifier stays for another try
  } catch (...) {
    // Kept for later because a catch block cannot contain co_await, and the verifier has to be
    // removed before the refusal is passed on.
    refused = std::current_exception();
  }
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  // Reached after success and after a refusal alike, as a verifier serves one exchange. The
  // refusal is rethrown ahead of the guard test, so the caller gets the real reason.
  co_await removeVerifier();
  if (refused) std::rethrow_exception(refused);
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));

  Session session = sessionFromReply(reply);
  co_await saveSession(session);
  if (!alive) co_return session;
  qCDebug(lcAuth) << "code exchanged:" << (recovery ? "password recovery" : "signed in");
  emit authStateChanged(recovery ? Event::PasswordRecovery : Event::SignedIn);
  co_return session;
}

QCoro::Task<bool> AuthClient::handleDeepLink(QUrl link) {
  static const QStringList authParameters = {QStringLiteral("code"), QStringLiteral("access_token"),
                                             QStringLiteral("error"), QStringLiteral("error_code"),
                                             QStringLiteral("error_description")};
  bool isAuthLink = false;
  for (const auto& name : authParameters) isAuthLink = isAuthLink || hasLinkParameter(link, name);
  // Answers false for links that carry none of these parameters, which leaves them to other
  // handlers.
  if (!isAuthLink) co_return false;

  const QString description = linkParameter(link, QStringLiteral("error_description"));
  const QString error = linkParameter(link, QStringLiteral("error"));
  const QString errorCode = linkParameter(link, QStringLiteral("error_code"));
  // Errors are looked at before the code, so a link carrying both fails. The status is 0 because
  // no HTTP reply is involved.
  if (!description.isEmpty() || !error.isEmpty() || !errorCode.isEmpty()) {
    QString message = !description.isEmpty() ? description : !error.isEmpty() ? error : errorCode;
    throw AuthException(message, 0, errorCode.isEmpty() ? error : errorCode);
  }
  const QString code = linkParameter(link, QStringLiteral("code"));
  // Also reached by a link that carries only an access_token: it counts as an auth link, but
  // sessions are taken from codes alone.
  if (code.isEmpty()) throw AuthException(QStringLiteral("No code detected."));
  co_await exchangeCodeForSession(code);
  co_return true;
}

QCoro::Task<Json> AuthClient::updateUser(Json attributes) {
  auto alive = d->alive.guard();
  if (!d->session) throw AuthException(kSessionMissing, 400);
  const QString token = co_await accessTokenForRequest();
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  // Tested again because getting the token may run a refresh, and a refused refresh ends the
  // session and yields an empty token.
  if (token.isEmpty()) throw AuthException(kSessionMissing, 400);
  HttpRequest req = request("PUT", QStringLiteral("/user"), {}, attributes, token);
  Json user = co_await call(std::move(req));
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  // The session may have ended during the request; the new user data is then returned but not
  // stored.
  if (d->session && user.is_object()) {
    d->session->user = user;
    co_await persist();
    if (!alive) co_return user;
  }
  qCDebug(lcAuth) << "user updated";
  emit authStateChanged(Event::UserUpdated);
  co_return user;
}

QCoro::Task<Session> AuthClient::refreshSession() {
  // Later callers join the refresh under way, so the same refresh token is not sent twice. The
  // completer is copied because d->refreshing is reset before the waiters wake; copies share one
  // state.
  if (d->refreshing) {
    Completer<Session> shared = *d->refreshing;
    co_return co_await shared;
  }
  // Has to throw before d->refreshing is set, or the slot would stay taken and later callers would
  // wait for a result that never comes.
  if (!d->session) throw AuthException(kSessionMissing, 400);
  Completer<Session> mine;
  d->refreshing = mine;
  auto alive = d->alive.guard();
  std::exception_ptr failure;
  Session result;
  try {
    result = co_await performRefresh(d->session->refreshToken);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the waiters are woken: complete() and fail() resume them on the spot, and one
  // that asks for another refresh must start a new one instead of joining this finished one.
  if (alive) d->refreshing.reset();
  if (failure) {
    mine.fail(failure);
    std::rethrow_exception(failure);
  }
  mine.complete(result);
  co_return result;
}

QCoro::Task<Session> AuthClient::performRefresh(QString refreshToken) {
  auto alive = d->alive.guard();
  Json body = Json::object();
  body["refresh_token"] = toStd(refreshToken);
  HttpRequest req = request("POST", QStringLiteral("/token"),
                            {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}, body, {});
  Json reply;
  std::exception_ptr refused;
  try {
    reply = co_await call(std::move(req));
  } catch (const AuthApiException& e) {
    // A status from 400 to 499 means the token was refused, which ends the session below. Anything
    // else, such as 500 or a transport failure, is passed on and leaves the session in place.
    if (e.status() >= 400 && e.status() < 500) {
      qCDebug(lcAuth).noquote() << "refresh refused:" << e.code();
      refused = std::current_exception();
    } else {
      throw;
    }
  }
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  // Only the session this refresh token belongs to is replaced or ended: a sign-out or a new
  // sign-in that came meanwhile stays as it is.
  const bool stillCurrent = d->session && d->session->refreshToken == refreshToken;
  if (refused) {
    if (stillCurrent) {
      co_await clearSession();
      if (alive) {
        qCDebug(lcAuth) << "signed out after a refused refresh";
        emit authStateChanged(Event::SignedOut);
      }
    }
    std::rethrow_exception(refused);
  }
  Session session = sessionFromReply(reply);
  if (stillCurrent) {
    // Assigned directly and not through saveSession(), which would move sessionEpoch; a signOut()
    // waiting on the server would then take the refreshed session for a new one and leave it in
    // place.
    d->session = session;
    co_await persist();
    if (!alive) co_return session;
    qCDebug(lcAuth) << "token refreshed";
    emit authStateChanged(Event::TokenRefreshed);
  }
  // If the session changed meanwhile, the caller still gets the refreshed one, but it is neither
  // kept nor announced.
  co_return session;
}

// An empty result means signed out. Otherwise the token is returned as it is, or after a refresh
// when it is within its margin.
QCoro::Task<QString> AuthClient::accessTokenForRequest() {
  if (!d->session) co_return QString();
  // Copies: QCoro's co_return moves from a non-const lvalue, which would empty the session.
  if (!needsRefresh(*d->session)) co_return QString(d->session->accessToken);
  auto alive = d->alive.guard();
  std::exception_ptr failure;
  try {
    co_await refreshSession();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) throw StateError(QStringLiteral("The auth client was closed."));
  if (!d->session) co_return QString();  // the refresh was refused: signed out
  // A failed refresh is fatal only once the old token has run out: with expiresAt at 1000, a
  // failure at second 990 still returns that token, and at 1000 it is rethrown.
  if (failure && hasExpired(*d->session)) std::rethrow_exception(failure);
  co_return QString(d->session->accessToken);
}

// ---- internals ----------------------------------------------------------------------------

HttpRequest AuthClient::request(const QByteArray& method, const QString& path,
                                const QList<QPair<QString, QString>>& query, const Json& body,
                                const QString& bearer) const {
  // Query values are encoded by hand so that a redirect URL keeps its ':' and '/' escaped.
  QString url = d->client.authUrl().toString() + path;
  QStringList parts;
  for (const auto& q : query)
    parts << QString::fromLatin1(QUrl::toPercentEncoding(q.first) + '=' + QUrl::toPercentEncoding(q.second));
  if (!parts.isEmpty()) url += QLatin1Char('?') + parts.join(QLatin1Char('&'));

  HttpRequest r;
  r.method = method;
  r.url = QUrl(url, QUrl::StrictMode);
  // Calls made without a user token, such as sign-in, refresh and recovery, send the publishable
  // key in its place.
  const QString authorization = bearer.isEmpty() ? d->client.publishableKey() : bearer;
  r.setHeader("Authorization", "Bearer " + authorization.toUtf8());
  // A null body, as signOut() passes, sends neither a body nor a content type.
  if (!body.is_null()) {
    r.setHeader("Content-Type", "application/json;charset=UTF-8");
    r.body = dumpJson(body);
  }
  return r;
}

QCoro::Task<Json> AuthClient::call(HttpRequest r) {
  HttpResponse response;
  try {
    response = co_await d->client.send(std::move(r), {}, false);
  } catch (const AuthException&) {
    // This handler comes first so that auth failures pass through unchanged; other Failures raised
    // by send() become retryable ones.
    throw;
  } catch (const Failure& f) {
    throw AuthRetryableFetchException(f.text());
  }
  if (!response.isSuccess()) std::rethrow_exception(replyFailure(response));
  // A success with a blank body is valid and gives null, where parsing it would be reported as a
  // broken reply.
  if (response.body.trimmed().isEmpty()) co_return Json();
  try {
    co_return parseJson(response.body);
  } catch (const FormatException&) {
    throw AuthException(QStringLiteral("The auth service sent a reply that is not JSON."), response.status);
  }
}

QCoro::Task<> AuthClient::saveSession(Session session) {
  // Memory changes before the write, so code that runs while the store is busy already sees the
  // new session.
  d->session = std::move(session);
  ++d->sessionEpoch;
  if (d->autoRefresh) startAutoRefresh();
  co_await persist();
}

QCoro::Task<> AuthClient::clearSession() {
  d->session.reset();
  // Moves even when there was no session to end. With the session gone, persist() removes the
  // stored entry instead of writing one.
  ++d->sessionEpoch;
  co_await persist();
}

QCoro::Task<> AuthClient::persist() {
  // Raised before the check for a running writer, so that writer makes another pass for this
  // change. The caller then waits until the newest state has been handled.
  d->persistAgain = true;
  if (d->persisting) {
    Completer<void> running = d->persisted;
    co_await running;
    co_return;
  }
  d->persisting = true;
  Completer<void> done;
  d->persisted = done;
  auto alive = d->alive.guard();
  const QString key = sessionStorageKey();
  SecureStore& store = d->store;
  while (alive && d->persistAgain) {
    // Lowered before the session is read, so a change made during the write raises it again. Three
    // calls during one write cost a single further pass, which stores the latest state.
    d->persistAgain = false;
    std::optional<QString> value;
    if (d->session) value = QString::fromUtf8(dumpJson(d->session->toJson()));
    try {
      if (value) co_await store.write(key, *value);
      else co_await store.remove(key);
    } catch (const std::exception& e) {
      // The session still lives in memory; only its survival of a restart is lost.
      qCWarning(lcAuth) << "stored session could not be updated:" << describe(e).typeName;
    }
  }
  // After the client is gone only locals may be used. done shares its state with d->persisted, so
  // completing it still wakes the callers waiting in persist().
  if (alive) d->persisting = false;
  done.complete();
}

QCoro::Task<> AuthClient::removeVerifier() {
  // A failure is logged and not thrown, so a sign-out or a code exchange carries on without the
  // removal.
  try {
    co_await d->store.remove(verifierStorageKey());
  } catch (const std::exception& e) {
    qCWarning(lcAuth) << "stored verifier could not be removed:" << describe(e).typeName;
  }
}

void AuthClient::onAutoRefreshTick() {
  // A refresh already under way is left to finish; a tick that joined it would only log the same
  // failure again.
  if (d->session && !d->refreshing && needsRefresh(*d->session)) refreshInBackground();
}

QCoro::Task<> AuthClient::refreshInBackground() {
  // Callers drop the returned task, so an exception that left this coroutine would reach nobody.
  try {
    co_await refreshSession();
  } catch (const std::exception& e) {
    // A transport failure keeps the session; the next tick tries again.
    qCDebug(lcAuth) << "background refresh failed:" << describe(e).typeName;
  }
}

void AuthClient::onDeepLink(const QUrl& link) { handleLinkInBackground(link); }

// Takes the link by value: the signal's reference may be gone by the time the coroutine resumes.
QCoro::Task<> AuthClient::handleLinkInBackground(QUrl link) {
  auto alive = d->alive.guard();
  FailureInfo failure;
  try {
    // The answer is ignored, so a link that is not for auth ends here silently, while a failed one
    // is reported through authStateFailed.
    co_await handleDeepLink(link);
    co_return;
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  qCDebug(lcAuth) << "deep link failed:" << failure.typeName;
  if (alive) emit authStateFailed(failure);
}

}  // namespace tx
