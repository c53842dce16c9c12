/*
 * Ties the auth, storage, functions and realtime clients to one base URL and key, with send() as
 * the way out for requests. send() adds the key, a bearer token obtained from the auth client and
 * the default time limits, then hands the request to Http. Token changes flow the other way: auth
 * events make the realtime client pass the new token to its server.
 */
#include "backend_client.h"

#include "platform/store/secure_store.h"

#include <QPointer>

namespace tx {

namespace {
// Not owned: setInstance() only stores the pointer, so whoever created the client keeps it alive.
BackendClient* processClient = nullptr;
}

BackendClient::BackendClient(QString baseUrl, QString publishableKey, SecureStore& store, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), key_(std::move(publishableKey)) {
  while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
  auth_ = std::make_unique<AuthClient>(*this, store);
  storage_ = std::make_unique<StorageClient>(*this);
  functions_ = std::make_unique<FunctionsClient>(*this);
  realtime_ = std::make_unique<RealtimeClient>(baseUrl_, key_);
  // Evaluated at each call, so the realtime client sees the session of that moment; the empty
  // string of a signed-out user makes it fall back to the key.
  realtime_->setAccessTokenProvider([this] {
    const auto& session = auth_->currentSession();
    return session ? session->accessToken : QString();
  });
  // The realtime client is the context object, so the connection ends when it is destroyed.
  connect(auth_.get(), &AuthClient::authStateChanged, realtime_.get(), [this](AuthClient::Event event) {
    if (event == AuthClient::Event::TokenRefreshed || event == AuthClient::Event::SignedIn ||
        event == AuthClient::Event::SignedOut)
      realtime_->refreshAccessToken();
  });
}

BackendClient::~BackendClient() {
  // Destroying a client other than the registered one leaves the registration alone.
  if (processClient == this) processClient = nullptr;
}

BackendClient& BackendClient::instance() {
  if (!processClient) throw StateError(QStringLiteral("The backend client has not been initialised."));
  return *processClient;
}
bool BackendClient::hasInstance() { return processClient != nullptr; }
void BackendClient::setInstance(BackendClient* client) { processClient = client; }

QUrl BackendClient::restUrl() const { return QUrl(baseUrl_ + QStringLiteral("/rest/v1")); }
QUrl BackendClient::authUrl() const { return QUrl(baseUrl_ + QStringLiteral("/auth/v1")); }
QUrl BackendClient::storageUrl() const { return QUrl(baseUrl_ + QStringLiteral("/storage/v1")); }
QUrl BackendClient::functionsUrl() const { return QUrl(baseUrl_ + QStringLiteral("/functions/v1")); }
QUrl BackendClient::realtimeUrl() const {
  QString u = baseUrl_ + QStringLiteral("/realtime/v1");
  return QUrl(u.replace(QStringLiteral("http"), QStringLiteral("ws")));
}

QueryBuilder BackendClient::from(const QString& table) { return QueryBuilder(*this, table); }

QCoro::Task<HttpResponse> BackendClient::send(HttpRequest request, HttpOptions options, bool withAuthorization) {
  // The client may be destroyed while a co_await is suspended, so this pointer is checked after
  // each one before a member is used.
  QPointer<BackendClient> self(this);
  const auto closedWhileRunning = [] {
    return AbortedException(QStringLiteral("The backend client was closed while the request ran."));
  };
  request.setHeader("apikey", key_.toUtf8());
  // An Authorization header set by the caller wins.
  if (withAuthorization && request.header("authorization").isEmpty()) {
    QString token = co_await auth_->accessTokenForRequest();
    if (!self) throw closedWhileRunning();
    request.setHeader("Authorization", "Bearer " + (token.isEmpty() ? key_ : token).toUtf8());
  }
  request.setHeader("X-Client-Info", "talvorix-desktop/1.0");
  // Zero means the caller named no limit.
  if (options.timeout.count() == 0) options.timeout = requestTimeout_;
  // No request may wait for ever on a backend that took the connection and never answers.
  if (options.idleTimeout.count() == 0) options.idleTimeout = idleTimeout_;
  HttpResponse response = co_await Http::send(std::move(request), options);
  // A reply that arrives after this client was closed must not reach code that goes on using it
  // (the next request of the same task would run on a client that is gone).
  if (!self) throw closedWhileRunning();
  co_return response;
}

}  // namespace tx
