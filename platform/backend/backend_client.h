#pragma once

#include "platform/backend/auth.h"
#include "platform/backend/functions.h"
#include "platform/backend/realtime.h"
#include "platform/backend/rest.h"
#include "platform/backend/storage.h"
#include "platform/net/http.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace tx {

class SecureStore;

// The one client of the hosted backend project: tables and remote procedures (PostgREST), auth,
// storage and server functions, all under one base URL and publishable key.
class BackendClient : public QObject {
  Q_OBJECT
 public:
  // store: where the signed-in session and the PKCE verifier are kept.
  BackendClient(QString baseUrl, QString publishableKey, SecureStore& store, QObject* parent = nullptr);
  ~BackendClient() override;

  // The process-wide client set up at start-up; throws StateError before that.
  static BackendClient& instance();
  static bool hasInstance();
  static void setInstance(BackendClient* client);

  const QString& baseUrl() const { return baseUrl_; }
  const QString& publishableKey() const { return key_; }
  QUrl restUrl() const;       // base + "/rest/v1"
  QUrl authUrl() const;       // base + "/auth/v1"
  QUrl storageUrl() const;    // base + "/storage/v1"
  QUrl functionsUrl() const;  // base + "/functions/v1"
  QUrl realtimeUrl() const;   // base + "/realtime/v1", every "http" turned into "ws"

  AuthClient& auth() { return *auth_; }
  StorageClient& storage() { return *storage_; }
  FunctionsClient& functions() { return *functions_; }
  RealtimeClient& realtime() { return *realtime_; }
  // Shorthands for realtime().channel() and realtime().removeChannel().
  RealtimeChannel& channel(const QString& name, RealtimeChannelOptions options = {}) {
    return realtime_->channel(name, std::move(options));
  }
  QCoro::Task<> removeChannel(RealtimeChannel* channel) { return realtime_->removeChannel(channel); }

  QueryBuilder from(const QString& table);
  // Remote procedure: POST /rest/v1/rpc/<name>; gives the decoded JSON result.
  QCoro::Task<Json> rpc(QString name, Json params = Json::object());

  // Sends a request with the key and the signed-in user's token (or the key as bearer) attached.
  // Set withAuthorization false for the auth service's own calls that carry their own.
  QCoro::Task<HttpResponse> send(HttpRequest request, HttpOptions options = {}, bool withAuthorization = true);

  // Time limit of the whole exchange of every request made through the client that names none
  // of its own (scaled; zero for none).
  void setRequestTimeout(milliseconds limit) { requestTimeout_ = limit; }
  // Connection and inactivity limit of every request that names no inactivity limit of its own
  // (scaled; zero for none). A transfer that keeps moving bytes is not cut by it.
  void setIdleTimeout(milliseconds limit) { idleTimeout_ = limit; }
  milliseconds idleTimeout() const { return idleTimeout_; }
  // What every request gets unless the caller or setIdleTimeout says otherwise.
  static constexpr milliseconds kDefaultIdleTimeout{30000};

 private:
  QString baseUrl_;
  QString key_;
  milliseconds requestTimeout_{0};
  milliseconds idleTimeout_{kDefaultIdleTimeout};
  std::unique_ptr<AuthClient> auth_;
  std::unique_ptr<StorageClient> storage_;
  std::unique_ptr<FunctionsClient> functions_;
  std::unique_ptr<RealtimeClient> realtime_;  // after auth_: it reads the session's token
};

}  // namespace tx
