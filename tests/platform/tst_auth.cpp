/*
 * Drives the auth client against a local backend and checks what the caller, the secret store, the
 * event stream and the request log each show. A typical test builds a fresh fixture, creates a
 * user, signs in, attaches an Events recorder and then compares the recorded events with the
 * stored session and the requests that arrived. Expiry is reached by advancing a manual clock that
 * is installed around each test. Where only later effects matter, the recorder is attached after
 * the set-up sign-in and the request log is cleared, so the order of those steps decides what the
 * checks cover.
 */
#include "localbackend/auth_service.h"
#include "platform/ui/deep_links.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using tx::AuthClient;
using tx::Json;
using Event = tx::AuthClient::Event;

namespace {

const QString kEmail = QStringLiteral("maya@example.com");
// The trimmed form serves as a wrong password below, so trimming on either side of the connection
// would show up as a failed test.
const QString kPassword = QStringLiteral("correct horse ");  // the trailing space is part of it
// "sb-" + first label of the backend host (127.0.0.1) + "-auth-token"
const QString kSessionKey = QStringLiteral("sb-127-auth-token");
// Store entry that holds the PKCE verifier from the moment a link is requested until its code is
// exchanged. The value may carry a "/PASSWORD_RECOVERY" suffix after the verifier.
const QString kVerifierKey = QStringLiteral("supabase.auth.token-code-verifier");

// Every event with whether a session was readable when it fired.
struct Events {
  // The connection is tied to the context member, so destroying the recorder also disconnects the
  // lambda that holds its this pointer. Both lists grow together: hadSession[i] belongs to
  // list[i].
  explicit Events(AuthClient& auth) {
    QObject::connect(&auth, &AuthClient::authStateChanged, &context, [this, &auth](Event e) {
      list << e;
      hadSession << auth.isSignedIn();
    });
  }
  QObject context;
  QList<Event> list;
  QList<bool> hadSession;
};

// A loopback port nobody listens on.
quint16 deadPort() {
  // Port 0 lets the system choose a free port. The server closes when it goes out of scope, so the
  // number returned is one where a connection is refused at once and no test has to sit through a
  // timeout.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

// The PKCE S256 transform: SHA-256 of the verifier, then URL-safe base64 without padding, which
// turns the 32 hash bytes into 43 characters. Computed here independently of the client so that
// the two can be compared.
QString challengeOf(const QString& verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Turns an exception pointer into a typed copy, since rethrowing is how its content can be
// reached. A null pointer and an exception of another type both give nullopt. With a base class as
// E a derived exception matches too, but the copy is cut down to E, so the exact type has to be
// checked separately.
template <typename E>
std::optional<E> thrownAs(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

// Reads the session straight from the secret store, past the client, so tests can compare what is
// persisted with what the client holds in memory. No entry gives nullopt.
std::optional<tx::Session> storedSession(const testing::BackendFixture& fx) {
  auto it = fx.secrets->values().constFind(kSessionKey);
  if (it == fx.secrets->values().constEnd()) return std::nullopt;
  return tx::Session::fromJson(tx::parseJson(it->toUtf8()));
}

// Uses a refresh token behind the client's back, so that the client's own use of it is refused.
void burnRefreshToken(testing::BackendFixture& fx, const QString& refreshToken) {
  // The request is handed directly to the backend, so the client's memory and the store both keep
  // the old refresh token and will try it again later.
  lb::Request r;
  r.method = QStringLiteral("POST");
  r.path = QStringLiteral("/auth/v1/token");
  r.query = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
  r.headers = {{"apikey", fx.backend.publishableKey().toUtf8()}};
  r.body = tx::dumpJson(Json{{"refresh_token", tx::toStd(refreshToken)}});
  // A 200 proves the token was still good here; the refusal seen later therefore comes from its
  // second use.
  QCOMPARE(fx.backend.handle(r).status, 200);
}

// Who the backend takes the caller of a table request to be.
QCoro::Task<QString> whoAmI(tx::BackendClient* client) {
  // Sets no authorization header itself. The identity in the answer thus depends on what the
  // client attaches while sending, which is what the callers want to test.
  tx::HttpRequest r;
  r.method = "POST";
  r.url = QUrl(client->restUrl().toString() + QStringLiteral("/rpc/whoami"));
  r.body = "{}";
  tx::HttpResponse response = co_await client->send(r);
  co_return QString::fromUtf8(response.body);
}

void registerWhoAmI(lb::LocalBackend& backend) {
  // The id goes back as a JSON string, so the raw body includes quotes and the tests compare
  // against "\"%1\"" filled with the user id.
  backend.registerRpc(QStringLiteral("whoami"),
                      [](const Json&, const lb::Caller& c) { return lb::Reply::json(200, Json(tx::toStd(c.userId))); });
}

// Password, refresh and PKCE sign-ins share one endpoint and differ in the grant_type query value,
// so counting by path alone would mix them.
QList<lb::Request> grants(const lb::LocalBackend& backend, const QString& grant) {
  QList<lb::Request> out;
  for (const auto& r : backend.requestsTo(QStringLiteral("/auth/v1/token"), QStringLiteral("POST")))
    if (r.queryValue(QStringLiteral("grant_type")) == grant) out << r;
  return out;
}

}  // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and once per row
// where a matching _data slot exists. The clock is a member because it must outlive the test body
// it is installed for.
class TstAuth : public QObject {
  Q_OBJECT
  tx::ManualClock clock;

 private slots:
  void init() {
    // Starts from real time, then stands still until a test advances it. That is what allows exact
    // comparisons of expiry times below.
    clock.set(QDateTime::currentDateTimeUtc());
    tx::Clock::install(&clock);
  }
  void cleanup() {
    // Done here instead of in the tests because cleanup also runs after a failed check, which
    // leaves the test body early. The time scale is reset for the same reason, although just one
    // test changes it.
    tx::Clock::install(nullptr);
    tx::setTimeScale(1.0);
  }

  void signInStoresSessionInSecureStore() {
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword, Json{{"full_name", "Maya"}});
    auto& auth = fx.client->auth();
    Events events(auth);

    tx::Session s = testing::await(auth.signInWithPassword(kEmail, kPassword));

    auto sent = fx.backend.requestsTo(QStringLiteral("/auth/v1/token"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QStringLiteral("POST"));
    QCOMPARE(sent[0].rawQuery, QStringLiteral("grant_type=password"));
    // Compares the exact bytes, so this also proves that the trailing space of the password
    // reaches the service.
    QCOMPARE(tx::dumpJson(sent[0].json()), QByteArray(R"({"email":"maya@example.com","password":"correct horse "})"));
    QCOMPARE(sent[0].header("apikey"), fx.backend.publishableKey().toUtf8());
    // Nobody is signed in yet, so the publishable key stands in as the bearer token too.
    QCOMPARE(sent[0].header("authorization"), "Bearer " + fx.backend.publishableKey().toUtf8());

    QCOMPARE(s.userId(), userId);
    QCOMPARE(auth.currentUserId(), userId);
    QCOMPARE(tx::textOf(tx::field(auth.currentUser(), "user_metadata"), "full_name"), QStringLiteral("Maya"));
    // Exact equality works because the clock has not moved since the sign-in: the token lives 3600
    // seconds from now.
    QCOMPARE(s.expiresAt, clock.nowUtc().toSecsSinceEpoch() + 3600);
    // Asks the backend whom the token belongs to, rather than trusting the user data that came
    // along with it.
    auto caller = fx.backend.auth().callerForToken(s.accessToken);
    QVERIFY(caller.has_value());
    QCOMPARE(caller->userId, userId);

    // One event, and the session was already readable when it fired, so a listener may query the
    // client from its handler.
    QCOMPARE(events.list, QList<Event>{Event::SignedIn});
    QCOMPARE(events.hadSession, QList<bool>{true});

    // Only the secure store holds it, under the session key, in the service's own form.
    QCOMPARE(fx.secrets->values().keys(), QStringList{kSessionKey});
    QCOMPARE(auth.sessionStorageKey(), kSessionKey);
    const Json stored = tx::parseJson(fx.secrets->values().value(kSessionKey).toUtf8());
    QStringList keys;
    // Collected in iteration order, so the comparison fails on a moved field as well as on an
    // added or missing one.
    for (auto it = stored.begin(); it != stored.end(); ++it) keys << tx::toQString(it.key());
    QCOMPARE(keys, (QStringList{"access_token", "token_type", "expires_in", "expires_at", "refresh_token", "user"}));
    QCOMPARE(tx::textOf(stored, "access_token"), s.accessToken);
    QCOMPARE(tx::textOf(stored, "refresh_token"), s.refreshToken);
    QCOMPARE(tx::textOf(tx::field(stored, "user"), "id"), userId);

    // Requests of the signed-in user carry the token.
    registerWhoAmI(fx.backend);
    QCOMPARE(testing::await(whoAmI(fx.client.get())), QStringLiteral("\"%1\"").arg(userId));
  }

  void signInFailures_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    // This password lacks just the trailing space. The row shares its expected text with the
    // unknown e-mail row, so the two cases look the same to the caller.
    QTest::addRow("wrong password")
        << kEmail << kPassword.trimmed() << true << "AuthApiException"
        << "AuthApiException(message: Invalid login credentials, statusCode: 400, code: invalid_credentials)";
    QTest::addRow("unknown e-mail")
        << "nobody@example.com" << kPassword << true << "AuthApiException"
        << "AuthApiException(message: Invalid login credentials, statusCode: 400, code: invalid_credentials)";
    QTest::addRow("service unreachable") << kEmail << kPassword << false << "AuthRetryableFetchException"
                                         << "SocketException: Connection refused";
  }
  void signInFailures() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, reachable);
    QFETCH(QString, type);
    QFETCH(QString, text);
    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    // The unreachable client gets the fixture's own secret store, so the check below that nothing
    // was stored covers this row as well.
    auto client = reachable ? fx.newClient()
                            : std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()),
                                                                  fx.backend.publishableKey(), *fx.secrets);
    Events events(client->auth());

    auto failure = testing::failureOf(client->auth().signInWithPassword(email, password));

    QCOMPARE(failure.typeName, type);
    // A substring match, so a row can name the telling part of a longer message.
    QVERIFY2(failure.text.contains(text), qPrintable(failure.text));
    QVERIFY(!client->auth().isSignedIn());
    QVERIFY(fx.secrets->values().isEmpty());
    QVERIFY(events.list.isEmpty());
  }

  void expiredTokenIsRefreshedBeforeRequest() {
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword);
    registerWhoAmI(fx.backend);
    auto& auth = fx.client->auth();
    const tx::Session first = testing::await(auth.signInWithPassword(kEmail, kPassword));
    Events events(auth);
    // The token lives 3600 seconds, so this puts the clock 5 seconds past its expiry.
    clock.advance(std::chrono::seconds(3600 + 5));
    // Drops the password sign-in from the log; the check on the first request below depends on it.
    fx.backend.clearRequests();

    // Two requests at once share one refresh, and both go out with the new token.
    auto [a, b] = testing::await(tx::whenAll(whoAmI(fx.client.get()), whoAmI(fx.client.get())));
    const QString expected = QStringLiteral("\"%1\"").arg(userId);
    QCOMPARE(a, expected);
    QCOMPARE(b, expected);

    const auto refreshes = grants(fx.backend, QStringLiteral("refresh_token"));
    QCOMPARE(refreshes.size(), 1);
    // The refresh must use the token from the first sign-in, and the single entry shows that it
    // was spent once although two requests needed it.
    QCOMPARE(tx::dumpJson(refreshes[0].json()), tx::dumpJson(Json{{"refresh_token", tx::toStd(first.refreshToken)}}));
    // The first logged request is the refresh, so neither table request went out ahead of it with
    // the expired token.
    QCOMPARE(fx.backend.requests().first().path, QStringLiteral("/auth/v1/token"));
    QCOMPARE(events.list, QList<Event>{Event::TokenRefreshed});

    const tx::Session now = *auth.currentSession();
    // Both tokens are replaced by a refresh. Keeping the old refresh token would make the next
    // refresh fail, hence the check below that the store holds the new one.
    QVERIFY(now.accessToken != first.accessToken);
    QVERIFY(now.refreshToken != first.refreshToken);
    QCOMPARE(now.expiresAt, clock.nowUtc().toSecsSinceEpoch() + 3600);
    QCOMPARE(storedSession(fx)->refreshToken, now.refreshToken);
    for (const auto& r : fx.backend.requestsTo(QStringLiteral("/rest/v1/")))
      QCOMPARE(r.header("authorization"), "Bearer " + now.accessToken.toUtf8());
  }

  void timerRefreshesAheadOfExpiry() {
    tx::setTimeScale(0.001);  // ticks every 10 ms
    testing::BackendFixture fx;
    // Every period is scaled down with the ticks: the default idle limit of a request would be
    // 30 ms, which a busy machine passes after the backend has already turned the token over
    // (the retry then finds it used and signs out). The test is about the timer, not that limit.
    fx.client->setIdleTimeout(std::chrono::hours(1));
    fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    const tx::Session first = testing::await(auth.signInWithPassword(kEmail, kPassword));
    Events events(auth);

    // At 10 ms a tick this spans about eight of them.
    QTest::qWait(80);  // several ticks with an hour left: nothing to do
    QVERIFY(grants(fx.backend, QStringLiteral("refresh_token")).isEmpty());

    // Leaves 30 seconds of the hour. The token is still valid, so a refresh now comes from the
    // timer looking ahead and not from a request that met an expired token.
    clock.advance(std::chrono::seconds(3600 - 30));
    // The ticks run on real time while expiry follows the manual clock, so the result has to be
    // polled for.
    QTRY_COMPARE_WITH_TIMEOUT(events.list, QList<Event>{Event::TokenRefreshed}, 5000);
    QCOMPARE(grants(fx.backend, QStringLiteral("refresh_token")).size(), 1);
    QVERIFY(auth.currentSession()->accessToken != first.accessToken);
    QCOMPARE(storedSession(fx)->accessToken, auth.currentSession()->accessToken);
  }

  void refusedRefreshSignsOut() {
    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    const tx::Session s = testing::await(auth.signInWithPassword(kEmail, kPassword));
    // The client still holds this token and knows nothing of its use, so its own refresh below is
    // refused by the backend.
    burnRefreshToken(fx, s.refreshToken);
    Events events(auth);
    clock.advance(std::chrono::seconds(3600 + 5));

    // The refusal reaches the caller as an exception and also ends the session; the checks that
    // follow cover both effects.
    auto refused = thrownAs<tx::AuthApiException>(testing::errorOf(auth.refreshSession()));
    QVERIFY(refused);
    QCOMPARE(refused->status(), 400);
    QCOMPARE(refused->code(), QStringLiteral("refresh_token_already_used"));
    QCOMPARE(refused->message(), QStringLiteral("Invalid Refresh Token: Already Used"));

    QCOMPARE(events.list, QList<Event>{Event::SignedOut});
    // False means the session was already cleared when SignedOut fired, so a listener does not see
    // the old user.
    QCOMPARE(events.hadSession, QList<bool>{false});
    QVERIFY(!auth.isSignedIn());
    QVERIFY(!fx.secrets->values().contains(kSessionKey));
    // Requests go on with the key, as for anybody signed out.
    QCOMPARE(testing::await(auth.accessTokenForRequest()), QString());
  }

  void refreshFailingInTransitKeepsSession() {
    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    const tx::Session s = testing::await(fx.client->auth().signInWithPassword(kEmail, kPassword));
    clock.advance(std::chrono::seconds(3600 + 5));

    // A second client on the same secret store but with a dead address. It picks up the session
    // written by the first one, as an app started without a network would.
    tx::BackendClient offline(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()), fx.backend.publishableKey(),
                              *fx.secrets);
    Events events(offline.auth());
    testing::await(offline.auth().initialize());
    // The stored session is announced although it has expired, and the failing refresh adds no
    // SignedOut event.
    QCOMPARE(events.list, QList<Event>{Event::InitialSession});

    // Joins the refresh that start-up began.
    auto failure = testing::failureOf(offline.auth().refreshSession());
    QCOMPARE(failure.typeName, QStringLiteral("AuthRetryableFetchException"));
    QVERIFY(failure.text.contains(QStringLiteral("Connection refused")));
    QCOMPARE(events.list, QList<Event>{Event::InitialSession});
    // A connection failure says nothing about the refresh token, so the session stays in memory
    // and in the store for a later attempt. Compare refusedRefreshSignsOut, where the service
    // itself answers 400 and the session is dropped.
    QCOMPARE(offline.auth().currentSession()->refreshToken, s.refreshToken);
    QCOMPARE(storedSession(fx)->refreshToken, s.refreshToken);
    // An expired token is not sent: the request fails as the network does.
    QCOMPARE(testing::failureOf(offline.auth().accessTokenForRequest()).typeName,
             QStringLiteral("AuthRetryableFetchException"));
  }

  // The three rows share one outcome on the client: signed out, one event, empty store. They
  // differ only in what the server does with the request.
  void signOut_data() {
    QTest::addColumn<QString>("server");
    QTest::addRow("server agrees") << "ok";
    QTest::addRow("server refuses the token") << "refuses";
    QTest::addRow("server unreachable") << "unreachable";
  }
  void signOut() {
    QFETCH(QString, server);
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword);
    const tx::Session s = testing::await(fx.client->auth().signInWithPassword(kEmail, kPassword));
    // Plants an unfinished link flow, so the empty-store check at the end shows that signing out
    // removes the verifier as well as the session.
    testing::await(fx.secrets->write(kVerifierKey, QStringLiteral("pending-verifier")));
    std::unique_ptr<tx::BackendClient> client;
    if (server == QLatin1String("unreachable")) {
      client = std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:%1").arg(deadPort()),
                                                   fx.backend.publishableKey(), *fx.secrets);
    } else {
      client = fx.newClient();
      // Expires the tokens on the server alone. By its own clock the client still sees a valid
      // token, so it sends the logout without refreshing first and gets the refusal.
      if (server == QLatin1String("refuses")) fx.backend.auth().expireAllAccessTokens();
    }
    // The new client takes its session from the store, so this must finish before there is anybody
    // to sign out.
    testing::await(client->auth().initialize());
    QVERIFY(client->auth().isSignedIn());
    Events events(client->auth());
    fx.backend.clearRequests();

    testing::await(client->auth().signOut());

    // With a dead address nothing reaches the backend, so there is no request to look at.
    if (server != QLatin1String("unreachable")) {
      auto sent = fx.backend.requestsTo(QStringLiteral("/auth/v1/logout"));
      QCOMPARE(sent.size(), 1);
      QCOMPARE(sent[0].method, QStringLiteral("POST"));
      QCOMPARE(sent[0].rawQuery, QStringLiteral("scope=local"));
      QCOMPARE(sent[0].header("authorization"), "Bearer " + s.accessToken.toUtf8());
    }
    // Only the accepted logout is expected to close the session on the server.
    if (server == QLatin1String("ok")) QCOMPARE(fx.backend.auth().openSessionCount(userId), 0);
    QCOMPARE(events.list, QList<Event>{Event::SignedOut});
    QCOMPARE(events.hadSession, QList<bool>{false});
    QVERIFY(!client->auth().isSignedIn());
    QVERIFY(fx.secrets->values().isEmpty());

    // Signed out, the user can no longer be changed.
    auto failure =
        thrownAs<tx::AuthException>(testing::errorOf(client->auth().updateUser(Json{{"password", "abcdef"}})));
    QVERIFY(failure);
    QCOMPARE(failure->message(), QStringLiteral("Auth session missing!"));
  }

  // A sign-out still waiting on the server when a new sign-in lands ends nothing: the new session
  // stays, in memory and in the store.
  void lateSignOutLeavesANewerSessionAlone() {
    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    // A second account makes the newer session distinguishable from the one being ended.
    fx.backend.auth().createUser(QStringLiteral("noa@example.com"), kPassword);
    auto& auth = fx.client->auth();
    testing::await(auth.signInWithPassword(kEmail, kPassword));
    // The logout reply will hang, so this limit is what lets the pending sign-out finish when it
    // is awaited below.
    fx.client->setRequestTimeout(std::chrono::milliseconds(300));
    // Only the logout path hangs. Returning nullopt leaves other requests to the normal handling,
    // which the second sign-in needs.
    fx.backend.setInterceptor([](const lb::Request& r) -> std::optional<lb::Reply> {
      if (r.path == QLatin1String("/auth/v1/logout")) return lb::Reply::hangForever();
      return std::nullopt;
    });

    // Kept as a task instead of being awaited, so that the new sign-in can overlap with it.
    QCoro::Task<> signingOut = auth.signOut();
    // Waits until the logout has arrived at the backend. Otherwise the new sign-in might come
    // first and the overlap would not be tested.
    QTRY_COMPARE(fx.backend.requestsTo(QStringLiteral("/auth/v1/logout")).size(), 1);
    Events events(auth);
    const tx::Session newer = testing::await(auth.signInWithPassword(QStringLiteral("noa@example.com"), kPassword));
    testing::await(std::move(signingOut));

    // No SignedOut follows the SignedIn, even though the old sign-out has run to its end by now.
    QCOMPARE(events.list, QList<Event>{Event::SignedIn});
    QVERIFY(auth.isSignedIn());
    QCOMPARE(auth.currentSession()->accessToken, newer.accessToken);
    QCOMPARE(storedSession(fx)->accessToken, newer.accessToken);
  }

  void passwordRecoveryThroughDeepLink() {
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    tx::DeepLinkReceiver links;
    // Must be connected before the link is delivered further down, since this is how the client
    // hears of it.
    auth.watchDeepLinks(links);
    Events events(auth);

    testing::await(auth.resetPasswordForEmail(kEmail, QStringLiteral("talvorix://reset-password")));

    const QString stored = fx.secrets->values().value(kVerifierKey);
    // The suffix marks what the flow is for. It makes the later code exchange report
    // PasswordRecovery, where pkceCodeExchangeSignsIn stores a bare verifier and gets SignedIn.
    QVERIFY2(stored.endsWith(QLatin1String("/PASSWORD_RECOVERY")), qPrintable(stored));
    const QString verifier = stored.section(QLatin1Char('/'), 0, 0);
    // 56 characters from the URL-safe set, within the 43 to 128 that PKCE allows.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{56}$")).match(verifier).hasMatch());
    auto sent = fx.backend.requestsTo(QStringLiteral("/auth/v1/recover"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].rawQuery, QStringLiteral("redirect_to=talvorix%3A%2F%2Freset-password"));
    const auto recovery = fx.backend.auth().lastRecoveryRequest();
    QVERIFY(recovery);
    QCOMPARE(recovery->email, kEmail);
    QCOMPARE(recovery->redirectTo, QStringLiteral("talvorix://reset-password"));
    QCOMPARE(recovery->codeChallengeMethod, QStringLiteral("s256"));
    // Only the hash of the verifier leaves the client at this stage; the verifier itself follows
    // with the code, which ties the code to the client that asked for it.
    QCOMPARE(recovery->codeChallenge, challengeOf(verifier));
    QVERIFY(!auth.isSignedIn());

    // The mailed link comes back to the running client.
    const QString code = fx.backend.auth().issueRecoveryCode(kEmail);
    QVERIFY(!code.isEmpty());
    // The exchange goes on after delivery, so the outcome is polled for through the event list.
    links.deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));
    QTRY_COMPARE(events.list, QList<Event>{Event::PasswordRecovery});
    QCOMPARE(events.hadSession, QList<bool>{true});
    QCOMPARE(auth.currentUserId(), userId);
    QCOMPARE(storedSession(fx)->userId(), userId);
    // The verifier is removed once its code has been exchanged.
    QVERIFY(!fx.secrets->values().contains(kVerifierKey));
    auto exchange = grants(fx.backend, QStringLiteral("pkce"));
    QCOMPARE(exchange.size(), 1);
    // The code_verifier sent is the part before the slash. With the suffix included it would no
    // longer match the challenge.
    QCOMPARE(tx::dumpJson(exchange[0].json()),
             tx::dumpJson(Json{{"auth_code", tx::toStd(code)}, {"code_verifier", tx::toStd(verifier)}}));

    // The new password is set under the recovery session, then the user signs out and back in.
    Json user = testing::await(auth.updateUser(Json{{"password", "brand new secret"}}));
    QCOMPARE(tx::textOf(user, "id"), userId);
    auto put = fx.backend.requestsTo(QStringLiteral("/auth/v1/user"), QStringLiteral("PUT"));
    QCOMPARE(put.size(), 1);
    QCOMPARE(put[0].header("authorization"), "Bearer " + auth.currentSession()->accessToken.toUtf8());
    QCOMPARE(tx::dumpJson(put[0].json()), QByteArray(R"({"password":"brand new secret"})"));
    testing::await(auth.signOut());
    // The parentheses are needed because the preprocessor would take the commas inside the braces
    // as separators between macro arguments.
    QCOMPARE(events.list, (QList<Event>{Event::PasswordRecovery, Event::UserUpdated, Event::SignedOut}));

    // The old password must fail now, which shows that the update reached the account.
    QCOMPARE(testing::failureOf(auth.signInWithPassword(kEmail, kPassword)).typeName,
             QStringLiteral("AuthApiException"));
    testing::await(auth.signInWithPassword(kEmail, QStringLiteral("brand new secret")));
    QCOMPARE(auth.currentUserId(), userId);
  }

  void pkceCodeExchangeSignsIn() {
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    Events events(auth);
    // A fixed verifier without a suffix, so the exchange counts as an ordinary sign-in.
    const QString verifier = QString(56, QLatin1Char('v'));
    testing::await(fx.secrets->write(kVerifierKey, verifier));
    // Binds the code to the hash of this verifier; the backend can then accept the exchange only
    // with the value stored above.
    const QString code = fx.backend.auth().issueAuthCode(kEmail, challengeOf(verifier));

    QVERIFY(testing::await(auth.handleDeepLink(QUrl(QStringLiteral("talvorix://login-callback?code=") + code))));

    QCOMPARE(events.list, QList<Event>{Event::SignedIn});
    QCOMPARE(auth.currentUserId(), userId);
    QCOMPARE(storedSession(fx)->userId(), userId);
    QVERIFY(!fx.secrets->values().contains(kVerifierKey));
    // The code was single use.
    testing::await(fx.secrets->write(kVerifierKey, verifier));
    auto again = thrownAs<tx::AuthApiException>(testing::errorOf(auth.exchangeCodeForSession(code)));
    QVERIFY(again);
    QCOMPARE(again->code(), QStringLiteral("flow_state_not_found"));
  }

  void deepLinksThatSignNobodyIn_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("verifier");  // stored before the link arrives; "" for none
    QTest::addColumn<QString>("type");      // "" when the link is no auth link
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("verifierKept");
    // An ordinary app link: no exception, no event and no failure on the stream.
    QTest::addRow("no auth parameters") << "talvorix://reset-password?tab=1"
                                        << ""
                                        << ""
                                        << ""
                                        << "" << true;
    // Plus signs in the query have to come out as spaces, and error_code is preferred over error
    // as the code. The stored verifier stays, because no exchange was attempted.
    QTest::addRow("error in query") << "talvorix://"
                                       "reset-password?error=access_denied&error_code=otp_expired&error_description="
                                       "Email+link+is+invalid+or+has+expired"
                                    << "x/PASSWORD_RECOVERY"
                                    << "AuthException"
                                    << "Email link is invalid or has expired"
                                    << "otp_expired" << true;
    // The same kind of error after the "#", with %20 for the space. There is no error_code here,
    // so the code falls back to the error value, access_denied.
    QTest::addRow("error in fragment")
        << "talvorix://reset-password#error=access_denied&error_description=Link%20expired"
        << ""
        << "AuthException"
        << "Link expired"
        << "access_denied" << true;
    // Tokens placed directly in the link are not accepted as a session; the client insists on a
    // code.
    QTest::addRow("tokens instead of a code") << "talvorix://reset-password#access_token=abc&refresh_token=def"
                                              << ""
                                              << "AuthException"
                                              << "No code detected."
                                              << "" << true;
    QTest::addRow("code without a stored verifier") << "talvorix://reset-password?code=CODE"
                                                    << ""
                                                    << "AuthException"
                                                    << "Code verifier could not be found in local storage."
                                                    << "" << true;
    // The exchange is attempted and refused, and the verifier is gone afterwards: a failed
    // exchange uses it up too.
    QTest::addRow("code with another verifier") << "talvorix://reset-password?code=CODE"
                                                << "wrong-verifier/PASSWORD_RECOVERY"
                                                << "AuthApiException"
                                                << "code challenge does not match previously saved code verifier"
                                                << "bad_code_verifier" << false;
  }
  void deepLinksThatSignNobodyIn() {
    QFETCH(QString, link);
    QFETCH(QString, verifier);
    QFETCH(QString, type);
    QFETCH(QString, message);
    QFETCH(QString, code);
    QFETCH(bool, verifierKept);
    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    // Puts a real code in place of the word CODE, bound to a verifier of 56 letters "r" that no
    // row stores. Links without that word stay as they are.
    link.replace(QLatin1String("CODE"),
                 fx.backend.auth().issueAuthCode(kEmail, challengeOf(QString(56, QLatin1Char('r')))));
    if (!verifier.isEmpty()) testing::await(fx.secrets->write(kVerifierKey, verifier));
    Events events(auth);

    // Called directly, the failure is thrown; watched, it goes to the error side of the stream.
    auto error = testing::errorOf(auth.handleDeepLink(QUrl(link)));
    // Taken from the original exception because thrownAs below returns a copy cut down to
    // AuthException, which could not tell AuthApiException apart.
    const QString thrownType = error ? tx::describe(error).typeName : QString();
    tx::DeepLinkReceiver links;
    auth.watchDeepLinks(links);
    QSignalSpy failures(&auth, &AuthClient::authStateFailed);
    if (!verifier.isEmpty()) testing::await(fx.secrets->write(kVerifierKey, verifier));  // the first try may use it up
    links.deliver(QUrl(link));

    if (type.isEmpty()) {
      QVERIFY(!error);
      // The absence of a signal cannot be polled for, so the event loop gets a short while in
      // which a wrong one could appear.
      QTest::qWait(20);
      QCOMPARE(failures.size(), 0);
    } else {
      auto failure = thrownAs<tx::AuthException>(error);
      QVERIFY(failure);
      QCOMPARE(thrownType, type);
      QCOMPARE(failure->message(), message);
      QCOMPARE(failure->code(), code);
      QTRY_COMPARE(failures.size(), 1);
      QCOMPARE(failures[0][0].value<tx::FailureInfo>().typeName, type);
    }
    QVERIFY(events.list.isEmpty());
    QVERIFY(!auth.isSignedIn());
    // The entry can remain only if the row stored one: the "code without a stored verifier" row
    // has verifierKept true but an empty verifier, so false is expected.
    QCOMPARE(fx.secrets->values().contains(kVerifierKey), verifierKept && !verifier.isEmpty());
  }

  void restartRestoresStoredSession_data() {
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("revoked");
    QTest::addColumn<QList<Event>>("expected");
    QTest::addColumn<bool>("signedIn");
    // After 600 of 3600 seconds the token has 3000 left, so no refresh is due.
    QTest::addRow("valid") << 600 << false << QList<Event>{Event::InitialSession} << true;
    // 20 seconds remain. The token would still pass, but it is close enough to its end to be
    // refreshed at start-up.
    QTest::addRow("about to expire") << 3600 - 20 << false << QList<Event>{Event::InitialSession, Event::TokenRefreshed}
                                     << true;
    QTest::addRow("expired") << 3600 * 5 << false << QList<Event>{Event::InitialSession, Event::TokenRefreshed} << true;
    // The session is still announced first, because it is read from the store before the service
    // has had a chance to refuse it.
    QTest::addRow("expired and revoked") << 3600 * 5 << true << QList<Event>{Event::InitialSession, Event::SignedOut}
                                         << false;
  }
  void restartRestoresStoredSession() {
    QFETCH(int, secondsLater);
    QFETCH(bool, revoked);
    QFETCH(QList<Event>, expected);
    QFETCH(bool, signedIn);
    testing::BackendFixture fx;
    const QString userId = fx.backend.auth().createUser(kEmail, kPassword);
    const tx::Session s = testing::await(fx.client->auth().signInWithPassword(kEmail, kPassword));
    if (revoked) burnRefreshToken(fx, s.refreshToken);
    // Destroys the first client, so the secret store is the only thing that carries the session
    // over to the next one.
    fx.client.reset();
    clock.advance(std::chrono::seconds(secondsLater));
    fx.backend.clearRequests();

    auto client = fx.newClient();
    Events events(client->auth());
    testing::await(client->auth().initialize());

    // The stored session is there when the initial event fires, before any request.
    QCOMPARE(events.list.value(0), Event::InitialSession);
    QCOMPARE(events.hadSession.value(0), true);
    // initialize may return before the refresh is done, so a second event can still be on its way.
    QTRY_COMPARE(events.list, expected);
    QCOMPARE(client->auth().isSignedIn(), signedIn);
    QCOMPARE(storedSession(fx).has_value(), signedIn);
    if (signedIn) {
      QCOMPARE(client->auth().currentUserId(), userId);
      QCOMPARE(storedSession(fx)->accessToken, client->auth().currentSession()->accessToken);
    }
    // Just the "valid" row expects a single event. The wait gives a needless refresh time to
    // appear before the token and the empty request log are checked.
    if (expected.size() == 1) {
      QTest::qWait(20);
      QCOMPARE(client->auth().currentSession()->accessToken, s.accessToken);
      QVERIFY(fx.backend.requests().isEmpty());
    }
  }

  void initialSessionWithoutStoredSession() {
    testing::BackendFixture fx;
    auto& auth = fx.client->auth();
    Events events(auth);
    testing::await(auth.initialize());
    // The second call must not repeat the initial event, which fires even when nobody is signed
    // in.
    testing::await(auth.initialize());
    QCOMPARE(events.list, QList<Event>{Event::InitialSession});
    QCOMPARE(events.hadSession, QList<bool>{false});
    QCOMPARE(testing::await(auth.accessTokenForRequest()), QString());
  }

  void noSecretInLogOutput() {
    // Static because the message handler is a plain function pointer: a lambda converts to one
    // only without captures, and a static local can be used without capturing it.
    static QStringList captured;
    captured.clear();
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
      captured << QString::fromLatin1(context.category) + QLatin1Char(' ') + message;
    });
    // Switches on all levels of these categories, so that debug lines are searched as well.
    QLoggingCategory::setFilterRules(QStringLiteral("talvorix.*=true"));

    testing::BackendFixture fx;
    fx.backend.auth().createUser(kEmail, kPassword);
    auto& auth = fx.client->auth();
    tx::DeepLinkReceiver links;
    auth.watchDeepLinks(links);
    // The password is trimmed here so that the search finds it with or without its trailing space.
    QStringList secrets{kPassword.trimmed(), QStringLiteral("the new secret"), fx.backend.publishableKey()};

    // Fails on purpose, so the log lines of a refused sign-in are searched for the password that
    // was tried.
    testing::failureOf(auth.signInWithPassword(kEmail, QStringLiteral("the new secret")));
    tx::Session first = testing::await(auth.signInWithPassword(kEmail, kPassword));
    // Reaches the expiry time, so the call below refreshes and yields a second pair of tokens to
    // look for.
    clock.advance(std::chrono::seconds(3600));
    testing::await(auth.accessTokenForRequest());
    tx::Session second = *auth.currentSession();
    testing::await(auth.resetPasswordForEmail(kEmail, QStringLiteral("talvorix://reset-password")));
    // Must be read before the link is delivered, since the exchange removes the verifier from the
    // store.
    const QString verifier = fx.secrets->values().value(kVerifierKey).section(QLatin1Char('/'), 0, 0);
    const QString code = fx.backend.auth().issueRecoveryCode(kEmail);
    QSignalSpy events(&auth, &AuthClient::authStateChanged);
    links.deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));
    QTRY_COMPARE(events.size(), 1);
    tx::Session third = *auth.currentSession();
    testing::await(auth.updateUser(Json{{"password", "the new secret"}}));
    links.deliver(QUrl(QStringLiteral("talvorix://reset-password?code=") + code));  // used up: fails
    // The two events are the recovery and the user update. The repeated link adds none, and the
    // wait after this lets its failure be logged.
    QTRY_COMPARE(events.size(), 2);
    QTest::qWait(20);
    testing::await(auth.signOut());

    // Restored before the checks, so that a failing one reports through the normal handler and
    // does not leave the capturing one installed.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // Tokens from the sign-in, the refresh and the recovery, each gathered while its session was
    // current.
    for (const auto& s : {first, second, third}) secrets << s.accessToken << s.refreshToken;
    secrets << verifier << code;
    // Without a minimum number of captured lines the search below would pass on an empty log and
    // prove nothing.
    QVERIFY2(captured.filter(QStringLiteral("talvorix.auth")).size() >= 4,
             qPrintable(captured.join(QLatin1Char('\n'))));
    for (const QString& line : captured)
      for (const QString& secret : secrets) QVERIFY2(!line.contains(secret), qPrintable(line));
  }
};

// Supplies a main function with a core application, whose event loop serves the sockets and timers
// used here without a display.
QTEST_GUILESS_MAIN(TstAuth)
#include "tst_auth.moc"
