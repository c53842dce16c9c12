/*
 * Serves the sign-in side of a local backend: it keeps users, sessions and tokens in memory and
 * answers the requests under "/auth/v1". A password, refresh or PKCE grant ends in newSession,
 * which signs an access token carrying the session id and stores a refresh token beside it.
 * callerForToken later turns such an access token back into a Caller, and refuseCaller adds the
 * check that its session is still open. Sessions, their users and the refresh tokens are tied
 * together by session id, so code that ends a session has to clear all three. The signing secret,
 * sessions and refresh tokens can be saved and restored; users come from createUser or a seed.
 */
#include "localbackend/auth_service.h"

#include "localbackend/local_backend.h"
#include "platform/async/async.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace lb {

using tx::field;
using tx::toQString;
using tx::toStd;

namespace {

// An invalid time gives an empty string, not null, so a caller that wants null has to test
// isValid() itself, as userJson does for the last sign-in.
std::string stamp(const QDateTime& t) {
  return t.isValid() ? toStd(t.toUTC().toString(Qt::ISODateWithMs)) : std::string();
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The alphabet has 26 + 26 + 10 = 62 characters and bounded(62) yields 0 to 61, so the array's
// closing zero byte is never picked. Change both together.
QString randomText(int length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString out;
  for (int i = 0; i < length; ++i) out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
  return out;
}

// A value of another type reads as empty, so callers test isEmpty() and need no type check of
// their own. Where an empty string and a non-string must differ, they ask field() directly, as
// putUser does.
QString text(const Json& object, std::string_view key) {
  const Json& v = field(object, key);
  return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

// The error body of the hosted auth service.
Reply authError(int status, const QString& code, const QString& message) {
  Json body = Json::object();
  body["code"] = toStd(code);
  body["error_code"] = toStd(code);
  body["msg"] = toStd(message);
  return Reply::json(status, body);
}

// Only "plain", in any letter case, compares the verifier as it stands. Every other method name is
// taken as SHA-256: the verifier's UTF-8 bytes are hashed, base64url-encoded and compared with the
// stored challenge. recover admits just these two methods.
bool challengeMatches(const QString& method, const QString& challenge, const QString& verifier) {
  if (method.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0) return challenge == verifier;
  const QByteArray expected = base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
  return sameBytes(expected, challenge.toUtf8());
}

// The form the service accepts: one "@", a local part and a domain with a dot in it, no spaces,
// at most 255 characters in all.
bool plausibleEmail(const QString& email) {
  static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
  return email.size() <= 255 && form.match(email).hasMatch();
}

}  // namespace

AuthService::AuthService(LocalBackend& backend) : backend_(backend) {
  // fillRange counts 32-bit words, so 8 of them fill the 32 bytes. This random secret holds until
  // restoreState puts a saved one in its place.
  secret_.resize(32);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret_.data()), 8);
}

AuthService::~AuthService() = default;

// Users are not part of the state, only their ids. A restored session is of use only if its user
// is loaded again under the same id, which a seed entry with an "id" ensures.
Json AuthService::persistentState() const {
  Json sessions = Json::array();
  for (const QString& id : sessions_)
    sessions.push_back(Json{{"id", toStd(id)}, {"user", toStd(sessionUser_.value(id))}});
  Json refresh = Json::array();
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end(); ++it)
    refresh.push_back(Json{{"token", toStd(it.key())}, {"session", toStd(it->sessionId)}, {"used", it->used}});
  // Sorted so that an unchanged state gives the same text (the program writes only changes).
  const auto byText = [](const Json& a, const Json& b) { return tx::dumpJson(a) < tx::dumpJson(b); };
  std::sort(sessions.begin(), sessions.end(), byText);
  std::sort(refresh.begin(), refresh.end(), byText);
  return Json{{"secret", secret_.toBase64().toStdString()}, {"sessions", sessions}, {"refresh_tokens", refresh}};
}

// Adds to what is already held instead of clearing it first. Sessions have to be read before
// refresh tokens, because a token is kept only if its session is known.
void AuthService::restoreState(const Json& state) {
  const QByteArray secret = QByteArray::fromBase64(text(state, "secret").toLatin1());
  // A missing or short secret is ignored and the current one stays; access tokens signed with the
  // earlier secret then fail their signature check.
  if (secret.size() >= 32) secret_ = secret;
  const Json& sessions = field(state, "sessions");
  if (sessions.is_array())
    for (const Json& s : sessions) {
      const QString id = text(s, "id"), user = text(s, "user");
      if (id.isEmpty() || user.isEmpty()) continue;
      sessions_.insert(id);
      sessionUser_.insert(id, user);
    }
  const Json& refresh = field(state, "refresh_tokens");
  if (refresh.is_array())
    for (const Json& r : refresh) {
      const QString token = text(r, "token"), session = text(r, "session");
      // Only a JSON true marks the token as spent. Spent tokens are restored too, so that
      // presenting one again is still answered as already used and not as unknown.
      if (!token.isEmpty() && sessions_.contains(session))
        refreshTokens_.insert(token, RefreshToken{session, field(r, "used") == Json(true)});
    }
}

// ---- users --------------------------------------------------------------------------------

QByteArray AuthService::hashPassword(const QByteArray& salt, const QString& password) const {
  // Setting and checking a password both go through here, so the formula can't drift between them.
  // The salt makes equal passwords of two users hash differently.
  return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool AuthService::checkPassword(const User& user, const QString& password) const {
  return sameBytes(hashPassword(user.salt, password), user.passwordHash);
}

// Draws a fresh salt at each change: 4 words of 32 bits fill its 16 bytes. The salt must be in
// place before the hash is taken, since checkPassword repeats the hash with the stored salt.
void AuthService::setPassword(User& user, const QString& password) {
  user.salt.resize(16);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(user.salt.data()), 4);
  user.passwordHash = hashPassword(user.salt, password);
}

// Scans all users, as the table is keyed by id. Only the argument is trimmed; stored addresses
// were trimmed and lowercased when written. The result points into users_, so it must not be used
// after that user is removed; null means no match.
AuthService::User* AuthService::findByEmail(const QString& email) {
  for (auto& u : users_)
    if (u.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0) return &u;
  return nullptr;
}

const AuthService::User* AuthService::findByEmail(const QString& email) const {
  return const_cast<AuthService*>(this)->findByEmail(email);
}

// An address that is already registered is replaced, not refused: the record keeps its creation
// and sign-in times, while password and both metadata objects are set anew. If a different id is
// passed, the user moves to it, and tokens and sessions of the old id no longer find a user.
QString AuthService::createUser(const QString& email, const QString& password, const Json& userMetadata,
                                const Json& appMetadata, const QString& id) {
  User user;
  if (User* existing = findByEmail(email)) {
    user = *existing;
    users_.remove(existing->id);
  }
  // A given id wins over the existing user's id, and a new one is made only when neither exists.
  if (!id.isEmpty()) user.id = id;
  if (user.id.isEmpty()) user.id = newId();
  user.email = email.trimmed().toLower();
  user.userMetadata = userMetadata.is_object() ? userMetadata : Json::object();
  user.appMetadata = appMetadata.is_object() ? appMetadata : Json::object();
  if (!user.createdAt.isValid()) user.createdAt = now();
  user.updatedAt = now();
  setPassword(user, password);
  users_.insert(user.id, user);
  return user.id;
}

// Entries without an address are skipped. Loading the same section twice leaves one user per
// address, since createUser replaces by address.
void AuthService::loadSeed(const Json& section) {
  if (!section.is_array()) return;
  for (const Json& entry : section) {
    const QString email = text(entry, "email");
    if (email.isEmpty()) continue;
    createUser(email, text(entry, "password"), field(entry, "user_metadata"), field(entry, "app_metadata"),
               text(entry, "id"));
  }
}

// Builds the user object for replies, and newSession takes its app_metadata claim from here, so
// token and reply agree. Accounts count as confirmed from the moment they were created.
Json AuthService::userJson(const User& user) const {
  Json app = Json::object();
  app["provider"] = "email";
  app["providers"] = Json::array({"email"});
  // Copied after the defaults, so a user's own "provider" or "providers" overrides "email".
  for (auto it = user.appMetadata.begin(); it != user.appMetadata.end(); ++it) app[it.key()] = it.value();
  Json out = Json::object();
  out["id"] = toStd(user.id);
  out["aud"] = "authenticated";
  out["role"] = "authenticated";
  out["email"] = toStd(user.email);
  out["email_confirmed_at"] = stamp(user.createdAt);
  out["phone"] = "";
  out["confirmed_at"] = stamp(user.createdAt);
  // This key is left out until a recovery was requested, whereas last_sign_in_at is always present
  // and null before the first sign-in.
  if (user.recoverySentAt.isValid()) out["recovery_sent_at"] = stamp(user.recoverySentAt);
  out["last_sign_in_at"] = user.lastSignInAt.isValid() ? Json(stamp(user.lastSignInAt)) : Json();
  out["app_metadata"] = app;
  out["user_metadata"] = user.userMetadata;
  out["identities"] = Json::array();
  out["created_at"] = stamp(user.createdAt);
  out["updated_at"] = stamp(user.updatedAt);
  out["is_anonymous"] = false;
  return out;
}

// Sets the password directly, without the length and same-password checks of putUser, and leaves
// the user's sessions open. False means there is no such id.
bool AuthService::setUserPassword(const QString& id, const QString& password) {
  auto it = users_.find(id);
  if (it == users_.end()) return false;
  setPassword(*it, password);
  it->updatedAt = now();
  return true;
}

// Clears the sessions along with the user. Access tokens and auth codes still in circulation need
// no clearing here, because callerForToken and pkceGrant both look the user up again.
bool AuthService::deleteUser(const QString& id) {
  if (!users_.remove(id)) return false;
  for (auto it = sessionUser_.begin(); it != sessionUser_.end();) {
    if (it.value() == id) {
      sessions_.remove(it.key());
      it = sessionUser_.erase(it);
    } else {
      ++it;
    }
  }
  // Relies on the loop above having run: a refresh token belongs to the deleted user exactly when
  // its session is gone.
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();)
    it = sessions_.contains(it->sessionId) ? std::next(it) : refreshTokens_.erase(it);
  recoveries_.remove(id);
  return true;
}

Json AuthService::userById(const QString& id) const {
  auto it = users_.constFind(id);
  return it == users_.constEnd() ? Json() : userJson(*it);
}

Json AuthService::userByEmail(const QString& email) const {
  const User* u = findByEmail(email);
  return u ? userJson(*u) : Json();
}

// An empty id counts the open sessions of all users.
int AuthService::openSessionCount(const QString& userId) const {
  int n = 0;
  for (const auto& id : sessions_)
    if (userId.isEmpty() || sessionUser_.value(id) == userId) ++n;
  return n;
}

// ---- tokens -------------------------------------------------------------------------------

QString AuthService::signToken(const Json& claims) const {
  // The HMAC covers the encoded header and payload joined by a dot, not the raw JSON.
  // callerForToken recomputes it over the received text, so key order or spacing in the claims
  // can't affect the check.
  const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray payload = base64Url(tx::dumpJson(claims));
  const QByteArray input = header + '.' + payload;
  const QByteArray signature = QMessageAuthenticationCode::hash(input, secret_, QCryptographicHash::Sha256);
  return QString::fromLatin1(input + '.' + base64Url(signature));
}

// With no session id it opens a new session; the refresh grant passes its own, so the session id
// survives a refresh. Either way the caller gets a new access token and a new refresh token.
Json AuthService::newSession(User& user, const QString& existingSession) {
  QString sessionId = existingSession;
  if (sessionId.isEmpty()) {
    sessionId = newId();
    sessions_.insert(sessionId);
    sessionUser_.insert(sessionId, user.id);
  }
  const qint64 iat = now().toSecsSinceEpoch();
  // The lifetime is in seconds: issued at 1000 with a lifetime of 3600, the token has exp 4600.
  // The reply gives both the span (expires_in) and the end (expires_at).
  const qint64 exp = iat + lifetime_;
  Json claims = Json::object();
  claims["iss"] = toStd(backend_.baseUrl() + QStringLiteral("/auth/v1"));
  claims["sub"] = toStd(user.id);
  claims["aud"] = "authenticated";
  claims["exp"] = exp;
  claims["iat"] = iat;
  claims["email"] = toStd(user.email);
  claims["phone"] = "";
  claims["app_metadata"] = field(userJson(user), "app_metadata");
  claims["user_metadata"] = user.userMetadata;
  claims["role"] = "authenticated";
  claims["aal"] = "aal1";
  claims["session_id"] = toStd(sessionId);
  claims["is_anonymous"] = false;
  const QString access = signToken(claims);
  // Remembered so that expireAllAccessTokens can name the tokens it has to refuse.
  issuedTokens_.append(access);

  const QString refresh = randomText(24);
  refreshTokens_.insert(refresh, RefreshToken{sessionId, false});

  // Set before userJson builds the reply, so the returned user already shows this sign-in. A
  // refresh moves the time as well.
  user.lastSignInAt = now();
  Json out = Json::object();
  out["access_token"] = toStd(access);
  out["token_type"] = "bearer";
  out["expires_in"] = lifetime_;
  out["expires_at"] = exp;
  out["refresh_token"] = toStd(refresh);
  out["user"] = userJson(user);
  return out;
}

// Any failure gives nullopt without saying which. The signature is checked before the payload is
// decoded, so claims are parsed only from text signed with our secret. Whether the session is
// still open is not asked here; refuseCaller does that for the endpoints that need it.
std::optional<Caller> AuthService::callerForToken(const QString& token) const {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  const QByteArray input = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
  const QByteArray expected = base64Url(QMessageAuthenticationCode::hash(input, secret_, QCryptographicHash::Sha256));
  if (!sameBytes(expected, parts[2].toLatin1())) return std::nullopt;
  if (forcedExpired_.contains(token)) return std::nullopt;
  Json claims;
  try {
    claims = tx::parseJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding));
  } catch (...) {
    return std::nullopt;
  }
  // The end second itself is already too late: with exp 4600 the token passes at 4599 and is
  // refused at 4600.
  if (tx::intOr(field(claims, "exp"), 0) <= now().toSecsSinceEpoch()) return std::nullopt;
  const QString userId = text(claims, "sub");
  // A correctly signed token outlives a deleted user, so the id has to be looked up.
  if (!users_.contains(userId)) return std::nullopt;
  return Caller{userId, text(claims, "role"), claims};
}

// Makes the recorded access tokens fail before their time while sessions and refresh tokens stay,
// so a client can still obtain a new one through the refresh grant.
void AuthService::expireAllAccessTokens() {
  for (const auto& t : issuedTokens_) forcedExpired_.insert(t);
  issuedTokens_.clear();
}

// Ties a one-time code to the user and the PKCE challenge; pkceGrant exchanges it within 300
// seconds. An unknown address or an empty challenge gives an empty string and stores nothing.
QString AuthService::issueAuthCode(const QString& email, const QString& codeChallenge, const QString& method) {
  const User* user = findByEmail(email);
  if (!user || codeChallenge.isEmpty()) return {};
  const QString code = newId();
  codes_.insert(code, AuthCode{user->id, codeChallenge, method, now().addSecs(300)});
  return code;
}

// Turns the pending request left by recover into an auth code. The request is used up, so a second
// call gives an empty string until recover is called again. So does a request made without a
// challenge, which stays pending.
QString AuthService::issueRecoveryCode(const QString& email) {
  const User* user = findByEmail(email);
  if (!user) return {};
  auto it = recoveries_.find(user->id);
  if (it == recoveries_.end() || it->codeChallenge.isEmpty()) return {};
  // Copied because erasing the entry ends the life of what the iterator points to.
  const RecoveryRequest request = *it;
  recoveries_.erase(it);
  return issueAuthCode(email, request.codeChallenge, request.codeChallengeMethod);
}

// ---- endpoints ----------------------------------------------------------------------------

Reply AuthService::handle(const Request& request, const Caller& caller) {
  // "/auth/v1/token" becomes "/token". Paths are compared whole, so a known path with another
  // method, or with a trailing slash, falls through to the last line.
  const QString sub = request.path.mid(8);  // after "/auth/v1"
  const QString& m = request.method;
  if (sub == QLatin1String("/health") && (m == QLatin1String("GET") || m == QLatin1String("HEAD")))
    return Reply::json(200, Json{{"version", "local"}, {"name", "GoTrue"}, {"description", "local stand-in"}});
  if (sub == QLatin1String("/token") && m == QLatin1String("POST")) return token(request);
  if (sub == QLatin1String("/logout") && m == QLatin1String("POST")) return logout(request, caller);
  if (sub == QLatin1String("/recover") && m == QLatin1String("POST")) return recover(request);
  if (sub == QLatin1String("/user") && m == QLatin1String("GET")) {
    // Has to come before getUser and putUser, which index users_ by the caller's id without
    // checking it. logout makes the same check itself.
    if (auto refusal = refuseCaller(request, caller)) return *refusal;
    return getUser(caller);
  }
  if (sub == QLatin1String("/user") && m == QLatin1String("PUT")) {
    if (auto refusal = refuseCaller(request, caller)) return *refusal;
    return putUser(request, caller);
  }
  return Reply::notUnderstood(QStringLiteral("auth endpoint not served: ") + m + QLatin1Char(' ') + request.path);
}

// Endpoints of the signed-in user need a live token of a session that is still open.
std::optional<Reply> AuthService::refuseCaller(const Request& request, const Caller& caller) const {
  // Three refusals in order: no user token at all (the publishable key counts as none), a token
  // that did not yield a signed-in caller, and a token whose session has ended.
  const QByteArray authz = request.header("authorization");
  const QString bearer = authz.startsWith("Bearer ") ? QString::fromUtf8(authz.mid(7)).trimmed() : QString();
  if (bearer.isEmpty() || bearer == backend_.publishableKey())
    return authError(401, QStringLiteral("no_authorization"),
                     QStringLiteral("This endpoint requires a valid Bearer token"));
  if (!caller.signedIn())
    return authError(
        401, QStringLiteral("bad_jwt"),
        QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
  // Logging out does not change an access token's signature or expiry, so only this lookup notices
  // that its session is closed.
  if (!sessions_.contains(text(caller.claims, "session_id")))
    return authError(403, QStringLiteral("session_not_found"),
                     QStringLiteral("Session from session_id claim in JWT does not exist"));
  return std::nullopt;
}

Reply AuthService::token(const Request& request) {
  const QString grant = request.queryValue(QStringLiteral("grant_type"));
  const Json body = request.json();
  if (grant == QLatin1String("password")) return passwordGrant(body);
  if (grant == QLatin1String("refresh_token")) return refreshGrant(body);
  if (grant == QLatin1String("pkce")) return pkceGrant(body);
  return Reply::notUnderstood(QStringLiteral("grant type not served: ") + grant);
}

// An unknown address and a wrong password get the same answer, so the reply doesn't reveal which
// accounts exist.
Reply AuthService::passwordGrant(const Json& body) {
  if (!field(body, "email").is_string())
    return Reply::notUnderstood(QStringLiteral("password grant without an e-mail"));
  User* user = findByEmail(text(body, "email"));
  if (!user || !checkPassword(*user, text(body, "password")))
    return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
  return Reply::json(200, newSession(*user));
}

// Each refresh token works once: it is marked as used and replaced by a new one for the same
// session. It stays in the table, which is how a repeat is told apart from an unknown token.
Reply AuthService::refreshGrant(const Json& body) {
  const QString token = text(body, "refresh_token");
  if (token.isEmpty())
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Refresh Token is required"));
  auto it = refreshTokens_.find(token);
  if (it == refreshTokens_.end() || !sessions_.contains(it->sessionId) ||
      !users_.contains(sessionUser_.value(it->sessionId)))
    return authError(400, QStringLiteral("refresh_token_not_found"),
                     QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
  if (it->used)
    return authError(400, QStringLiteral("refresh_token_already_used"),
                     QStringLiteral("Invalid Refresh Token: Already Used"));
  it->used = true;
  // Copied before newSession, which inserts into refreshTokens_ and may invalidate the iterator.
  // The mark above is set first for the same reason.
  const QString sessionId = it->sessionId;
  User& user = users_[sessionUser_.value(sessionId)];
  return Reply::json(200, newSession(user, sessionId));
}

// Exchanges a code from issueAuthCode for a new session, provided the verifier fits the challenge
// stored with it. The code is removed once exchanged or found expired.
Reply AuthService::pkceGrant(const Json& body) {
  const QString code = text(body, "auth_code");
  const QString verifier = text(body, "code_verifier");
  if (code.isEmpty() || verifier.isEmpty())
    return authError(400, QStringLiteral("validation_failed"),
                     QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
  auto it = codes_.find(code);
  if (it == codes_.end() || !users_.contains(it->userId))
    return authError(404, QStringLiteral("flow_state_not_found"),
                     QStringLiteral("invalid flow state, no valid flow state found"));
  if (it->expiresAt <= now()) {
    codes_.erase(it);
    return authError(400, QStringLiteral("flow_state_expired"),
                     QStringLiteral("invalid flow state, flow state has expired"));
  }
  if (!challengeMatches(it->method, it->challenge, verifier))
    return authError(403, QStringLiteral("bad_code_verifier"),
                     QStringLiteral("code challenge does not match previously saved code verifier"));
  // Looked up before the erase, since the user id is read from the entry about to go. The check
  // above made sure the user exists, so the index adds no empty one.
  User& user = users_[it->userId];
  codes_.erase(it);
  return Reply::json(200, newSession(user));
}

// "local" ends the caller's session, "others" all of the user's sessions but that one, and
// "global" all of them. No scope means "global"; an unknown one is refused before anything ends.
Reply AuthService::logout(const Request& request, const Caller& caller) {
  if (auto refusal = refuseCaller(request, caller)) return *refusal;
  QString scope = request.queryValue(QStringLiteral("scope"));
  if (scope.isEmpty()) scope = QStringLiteral("global");
  const QString current = text(caller.claims, "session_id");
  // Collected first, because sessions_ can't be changed while it is being walked, and the refresh
  // token pass below needs the same ids.
  QSet<QString> ending;
  if (scope == QLatin1String("local")) {
    ending.insert(current);
  } else if (scope == QLatin1String("global") || scope == QLatin1String("others")) {
    for (const auto& id : sessions_)
      if (sessionUser_.value(id) == caller.userId && (scope == QLatin1String("global") || id != current))
        ending.insert(id);
  } else {
    return authError(400, QStringLiteral("validation_failed"),
                     QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
  }
  for (const auto& id : ending) {
    sessions_.remove(id);
    sessionUser_.remove(id);
  }
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) {
    if (ending.contains(it->sessionId)) it = refreshTokens_.erase(it);
    else ++it;
  }
  return Reply::empty(204);
}

// Records the request and sends nothing; issueRecoveryCode picks it up later. All checks on the
// form of the request come before the account lookup, so their answers are the same with or
// without an account.
Reply AuthService::recover(const Request& request) {
  const Json body = request.json();
  const QString email = text(body, "email");
  if (email.isEmpty())
    return authError(422, QStringLiteral("validation_failed"), QStringLiteral("Password recovery requires an email"));
  // The service checks the address's form before anything else and answers 400 for one that is
  // no e-mail address, whether or not an account has it.
  if (!plausibleEmail(email))
    return authError(400, QStringLiteral("validation_failed"),
                     QStringLiteral("Unable to validate email address: invalid format"));
  RecoveryRequest r{email, request.queryValue(QStringLiteral("redirect_to")), text(body, "code_challenge"),
                    text(body, "code_challenge_method")};
  // Both or neither: a challenge without a method gives false != true and is refused. With both
  // empty the request is accepted, but it can't yield a recovery code later.
  if (r.codeChallenge.isEmpty() != r.codeChallengeMethod.isEmpty())
    return authError(400, QStringLiteral("validation_failed"),
                     QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
  if (!r.codeChallengeMethod.isEmpty() &&
      r.codeChallengeMethod.compare(QLatin1String("s256"), Qt::CaseInsensitive) != 0 &&
      r.codeChallengeMethod.compare(QLatin1String("plain"), Qt::CaseInsensitive) != 0)
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Code challenge method not supported"));
  // Holds the latest accepted request, even when no account has the address.
  lastRecovery_ = r;
  // Unknown addresses get the same answer, so the endpoint tells nobody who has an account.
  if (User* user = findByEmail(email)) {
    user->recoverySentAt = now();
    // Keyed by user, so a newer request replaces the pending one and its challenge.
    recoveries_.insert(user->id, r);
  }
  return Reply::json(200, Json::object());
}

Reply AuthService::getUser(const Caller& caller) { return Reply::json(200, userJson(users_[caller.userId])); }

// All checks run before the first write, so a refused request leaves the user as it was, even if
// only one of several attributes was at fault.
Reply AuthService::putUser(const Request& request, const Caller& caller) {
  const Json body = request.json();
  if (!body.is_object())
    return authError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
  // The official client sends code_challenge and code_challenge_method with every update (null
  // unless an e-mail change starts a PKCE flow); the service reads them only for e-mail changes.
  static const QStringList served{QStringLiteral("password"),       QStringLiteral("email"),
                                  QStringLiteral("data"),           QStringLiteral("nonce"),
                                  QStringLiteral("code_challenge"), QStringLiteral("code_challenge_method")};
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (!served.contains(toQString(it.key())))
      return Reply::notUnderstood(QStringLiteral("user attribute not served: ") + toQString(it.key()));
  }
  User& user = users_[caller.userId];
  if (field(body, "password").is_string()) {
    const QString password = text(body, "password");
    // Counts UTF-16 units: "abcde" is refused, "abcdef" passes.
    if (password.size() < 6)
      return authError(422, QStringLiteral("weak_password"),
                       QStringLiteral("Password should be at least 6 characters."));
    if (checkPassword(user, password))
      return authError(422, QStringLiteral("same_password"),
                       QStringLiteral("New password should be different from the old password."));
  }
  if (field(body, "email").is_string()) {
    const User* other = findByEmail(text(body, "email"));
    // The user's own address is let through, so sending it unchanged or in another letter case is
    // no conflict.
    if (other && other->id != user.id)
      return authError(422, QStringLiteral("email_exists"),
                       QStringLiteral("A user with this email address has already been registered"));
  }
  if (field(body, "password").is_string()) setPassword(user, text(body, "password"));
  // Stored in the form createUser uses. The table is keyed by id, so a new address needs no move
  // of the entry.
  if (field(body, "email").is_string()) user.email = text(body, "email").trimmed().toLower();
  const Json& data = field(body, "data");
  if (data.is_object()) {
    // Merges into the stored metadata instead of replacing it, and null removes a key:
    // {"name":"A","lang":"en"} updated with {"lang":null,"size":1} becomes {"name":"A","size":1}.
    for (auto it = data.begin(); it != data.end(); ++it) {
      if (it.value().is_null()) user.userMetadata.erase(it.key());
      else user.userMetadata[it.key()] = it.value();
    }
  }
  user.updatedAt = now();
  return Reply::json(200, userJson(user));
}

}  // namespace lb
