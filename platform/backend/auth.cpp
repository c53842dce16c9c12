#include "auth.h"

#include "backend_client.h"
#include "platform/store/secure_store.h"

namespace tx {

struct AuthClient::Private {
  BackendClient& client;
  SecureStore& store;
  std::optional<Session> session;
};

Json Session::toJson() const { return Json::object(); }
std::optional<Session> Session::fromJson(const Json&) { return std::nullopt; }

AuthClient::AuthClient(BackendClient& client, SecureStore& store, QObject* parent)
    : QObject(parent), d(new Private{client, store, std::nullopt}) {}
AuthClient::~AuthClient() = default;

QString AuthClient::sessionStorageKey() const {
  return QStringLiteral("sb-") + QUrl(d->client.baseUrl()).host().section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token");
}
QCoro::Task<> AuthClient::initialize() { emit authStateChanged(Event::InitialSession); co_return; }
const std::optional<Session>& AuthClient::currentSession() const { return d->session; }
Json AuthClient::currentUser() const { return d->session ? d->session->user : Json(); }
QString AuthClient::currentUserId() const { return d->session ? d->session->userId() : QString(); }
bool AuthClient::isSignedIn() const { return d->session.has_value(); }
QCoro::Task<Session> AuthClient::signInWithPassword(QString, QString) { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<> AuthClient::signOut() { co_return; }
QCoro::Task<> AuthClient::resetPasswordForEmail(QString, QString) { co_return; }
QCoro::Task<Session> AuthClient::exchangeCodeForSession(QString) { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<bool> AuthClient::handleDeepLink(QUrl) { co_return false; }
QCoro::Task<Json> AuthClient::updateUser(Json) { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<Session> AuthClient::refreshSession() { throw StateError(QStringLiteral("not implemented")); co_return {}; }
QCoro::Task<QString> AuthClient::accessTokenForRequest() { co_return d->session ? d->session->accessToken : QString(); }

}  // namespace tx
