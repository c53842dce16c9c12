#pragma once

#include "localbackend/types.h"

#include <QObject>
#include <QSslConfiguration>
#include <memory>
#include <optional>

namespace lb {

class Database;
class AuthService;
class StorageService;
class RealtimeService;

// A stand-in for the hosted backend that speaks its wire protocol on loopback: PostgREST tables and
// remote procedures, auth, storage and server functions. It records every request; a request it
// does not understand gets an error reply (and is recorded too).
class LocalBackend : public QObject {
  Q_OBJECT
 public:
  using RpcHandler = std::function<Reply(const Json& params, const Caller& caller)>;
  using FunctionHandler = std::function<Reply(const Request& request, const Caller& caller)>;
  // Sees every request first; an answer it gives replaces the normal one (tests use it to hold or
  // fail a request of any kind).
  using Interceptor = std::function<std::optional<Reply>(const Request& request)>;

  explicit LocalBackend(QObject* parent = nullptr);
  ~LocalBackend() override;

  // Plain HTTP on 127.0.0.1 (port 0 picks a free one).
  bool listen(quint16 port = 0);
  // TLS with the given certificate and key.
  bool listenTls(const QSslConfiguration& tls, quint16 port = 0);
  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>" or "https://..."

  const QString& publishableKey() const { return key_; }
  void setPublishableKey(const QString& key) { key_ = key; }

  Database& db();
  AuthService& auth();
  StorageService& storage();
  RealtimeService& realtime();

  // Remote procedures (POST /rest/v1/rpc/<name>) and server functions (/functions/v1/<name>, any
  // method). A name of the demo program's handler set (registerDemoBackend, registered under
  // strict registration) registers once: registering it again throws tx::StateError, also after
  // the set is in place. Any other name a test registers again stands in for the earlier one.
  void registerRpc(const QString& name, RpcHandler handler);
  void registerFunction(const QString& name, FunctionHandler handler);
  void setStrictRegistration(bool strict) { strict_ = strict; }
  bool strictRegistration() const { return strict_; }
  // A test's stand-in for a handler already registered (throws tx::StateError when there is none).
  void replaceRpc(const QString& name, RpcHandler handler);
  void replaceFunction(const QString& name, FunctionHandler handler);
  // Takes a registration away (a fixture's own stand-in, before the real handler set comes).
  bool unregisterRpc(const QString& name);
  QStringList rpcNames() const;
  QStringList functionNames() const;
  // Asked before a procedure or function of the demo handler set runs, with its arguments (a
  // function's JSON body, an empty object for none); an answer refuses the call with it (see
  // access_rules.h). A test's own stand-in registered outside the set stands for the whole call,
  // the platform's own check included, and is not asked about.
  enum class CallKind { Procedure, Function };
  using CallRule =
      std::function<std::optional<Reply>(CallKind kind, const QString& name, const Json& args, const Caller& caller)>;
  void setCallRule(CallRule rule) { callRule_ = std::move(rule); }
  // Convenience: an RPC that answers 200 with the given JSON value.
  void registerRpcResult(const QString& name, const Json& result);
  void setInterceptor(Interceptor interceptor) { interceptor_ = std::move(interceptor); }

  // Requests that `pick` chooses wait unanswered until a test releases them, so that answers can
  // reach the client late and out of order, as on a slow network. AnsweredOnArrival serves the
  // request at once (a write is applied, a read sees the rows of that moment) and only its answer
  // waits; ServedOnRelease lets the request itself reach the tables only when it is released.
  // An empty `pick` holds no further requests; those already held stay held.
  enum class Hold { AnsweredOnArrival, ServedOnRelease };
  using HoldPicker = std::function<bool(const Request& request)>;
  void holdRequests(HoldPicker pick, Hold mode = Hold::AnsweredOnArrival);
  int heldCount() const;
  Request heldRequest(int index) const;
  // Answers the held request at that position (oldest first); false when there is none.
  bool releaseHeld(int index = 0);
  // Called by the HTTP front end: the connection that waits for a held answer.
  void attachHeldConnection(quint64 heldId, QObject* socket);

  // Tables, users and buckets from one seed document.
  void loadSeed(const Json& seed);

  // Every request in arrival order, the unknown ones included.
  const QList<Request>& requests() const { return requests_; }
  QList<Request> requestsTo(const QString& pathPrefix, const QString& method = {}) const;
  void clearRequests() { requests_.clear(); }
  // Requests that got the "not understood" reply.
  const QList<Request>& unhandled() const { return unhandled_; }

  // Answers a request; the server calls this, tests may too.
  Reply handle(const Request& request);
  Caller callerOf(const Request& request) const;

 signals:
  void requestHandled(const QString& method, const QString& path, int status);

 private:
  struct Server;
  std::unique_ptr<Server> server_;
  QString key_ = QStringLiteral("local-publishable-key");
  std::unique_ptr<Database> db_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<StorageService> storage_;
  std::unique_ptr<RealtimeService> realtime_;
  QHash<QString, RpcHandler> rpcs_;
  QHash<QString, FunctionHandler> functions_;
  Reply answer(const Request& request);
  struct Holding;
  std::unique_ptr<Holding> holding_;
  Interceptor interceptor_;
  CallRule callRule_;
  bool strict_ = false;
  QList<Request> requests_;
  QList<Request> unhandled_;
};

// Error body in the shape PostgREST uses.
Reply postgrestError(int status, const QString& code, const QString& message, const Json& details = Json(),
                     const Json& hint = Json());

// Adds a further seed document to `into`: users and buckets are appended (a bucket named twice
// gains the later objects), a table defined twice keeps its first definition and gains the later
// rows. Lets each demo area keep its rows in a file of its own.
void mergeSeed(Json& into, const Json& more);

}  // namespace lb
