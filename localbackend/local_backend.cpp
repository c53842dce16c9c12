/*
 * Runs an HTTP server on the local machine that answers for tables, sign-in, storage, realtime,
 * remote procedures and server functions. The frontend turns an exchange into a Request for
 * handle, which records it and either parks it or passes it to answer. There the interceptor, the
 * key check, the bearer check and the route prefixes are tried in that order. The Reply goes back
 * to the frontend, whose flags decide what happens to the socket. Handlers and seed data are held
 * by the backend and its services, and shared by later requests.
 */
#include "localbackend/local_backend.h"

#include "localbackend/auth_service.h"
#include "localbackend/database.h"
#include "localbackend/realtime_service.h"
#include "localbackend/storage_service.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"

#include <QAbstractHttpServer>
#include <QSet>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <algorithm>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLocalBackend, "talvorix.localbackend")

namespace lb {

QDateTime now() { return tx::Clock::instance().nowUtc(); }

// The URL alphabet without padding: the bytes FB FF give "-_8" where plain Base64 gives "+/8=".
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The differences are gathered over the whole length, so the time taken does not tell where the
// first mismatch lies. Only a difference in length returns early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// ---- Request / Reply ------------------------------------------------------------------------
QByteArray Request::header(const QByteArray& name) const {
  // Header names match in any letter case, and the first of several equal names wins.
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

// An absent parameter and one with an empty value both give an empty string; hasQuery tells them
// apart.
QString Request::queryValue(const QString& name) const {
  for (const auto& q : query)
    if (q.first == name) return q.second;
  return {};
}

QStringList Request::queryValues(const QString& name) const {
  QStringList out;
  for (const auto& q : query)
    if (q.first == name) out << q.second;
  return out;
}

bool Request::hasQuery(const QString& name) const {
  for (const auto& q : query)
    if (q.first == name) return true;
  return false;
}

// A blank body and a malformed one both come back as null, so a parse error never reaches the
// caller.
Json Request::json() const {
  if (body.trimmed().isEmpty()) return Json();
  try {
    return tx::parseJson(body);
  } catch (...) {
    return Json();
  }
}

Reply Reply::json(int status, const Json& body) {
  Reply r;
  r.status = status;
  r.body = tx::dumpJson(body);
  return r;
}

Reply Reply::text(int status, const QByteArray& body, const QByteArray& contentType) {
  Reply r;
  r.status = status;
  r.body = body;
  r.contentType = contentType;
  return r;
}

// With the content type cleared, the frontend writes no Content-Type header.
Reply Reply::empty(int status) {
  Reply r;
  r.status = status;
  r.contentType.clear();
  return r;
}

Reply Reply::hangForever() {
  Reply r;
  r.hang = true;
  return r;
}

Reply Reply::drop() {
  Reply r;
  r.dropConnection = true;
  return r;
}

// The cleared flag is what makes answer() add the request to the unhandled list; a plain 404 from
// a handler is not added.
Reply Reply::notUnderstood(const QString& reason) {
  Reply r = json(404, Json{{"message", reason.toStdString()}, {"code", "LOCAL_NOT_UNDERSTOOD"}});
  r.understood = false;
  return r;
}

// All four keys are written even when details and hint are null, so a client can read them without
// testing for their presence.
Reply postgrestError(int status, const QString& code, const QString& message, const Json& details, const Json& hint) {
  Json body = Json::object();
  body["code"] = code.toStdString();
  body["details"] = details;
  body["hint"] = hint;
  body["message"] = message.toStdString();
  return Reply::json(status, body);
}

// ---- HTTP server ----------------------------------------------------------------------------
namespace {

// Splits "a=1&b=x%20y" into decoded pairs; '+' stands for a space as in form encoding.
QList<QPair<QString, QString>> decodeQuery(const QString& raw) {
  QList<QPair<QString, QString>> out;
  if (raw.isEmpty()) return out;
  // The split comes before the decoding, so an encoded %26 stays inside its value instead of
  // starting a new pair.
  for (const QString& part : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    // Only the first '=' divides: "id=eq.a=b" gives the name "id" and the value "eq.a=b", and a
    // part without one is a name with an empty value.
    int eq = part.indexOf(QLatin1Char('='));
    QString name = eq < 0 ? part : part.left(eq);
    QString value = eq < 0 ? QString() : part.mid(eq + 1);
    auto decode = [](QString s) {
      // Plus signs must be replaced before the percent decoding, or a real plus sent as %2B would
      // turn into a space as well: "a%2Bb+c" becomes "a+b c".
      s.replace(QLatin1Char('+'), QLatin1Char(' '));
      return QUrl::fromPercentEncoding(s.toUtf8());
    };
    out.append({decode(name), decode(value)});
  }
  return out;
}

QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
  }
}

// The status line and headers of an answer written straight to a connection.
QByteArray rawHttpHead(const Reply& reply) {
  // A status outside this table is sent with the word "Status", as in "HTTP/1.1 416 Status";
  // clients go by the number.
  static const QHash<int, QByteArray> reasons{{200, "OK"},
                                              {201, "Created"},
                                              {204, "No Content"},
                                              {206, "Partial Content"},
                                              {400, "Bad Request"},
                                              {401, "Unauthorized"},
                                              {403, "Forbidden"},
                                              {404, "Not Found"},
                                              {406, "Not Acceptable"},
                                              {409, "Conflict"},
                                              {500, "Internal Server Error"}};
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasons.value(reply.status, "Status") + "\r\n";
  if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& h : reply.headers) out += h.first + ": " + h.second + "\r\n";
  // The connection stays open after the answer, so this length is how the client knows where the
  // body ends.
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
  return out;
}

// The status line, headers and body of an answer written straight to a connection whose
// request was held.
QByteArray rawHttpAnswer(const Reply& reply) { return rawHttpHead(reply) + reply.body; }

// Bodies above this are handed to the connection a piece at a time.
constexpr qsizetype kLocalWritePiece = 256 * 1024;

// Writes a large answer a piece at a time, as the peer takes it. Written in one go it would be
// copied whole into the socket's buffer at once, on the thread of the test or demo this server
// runs in, holding that thread still for as long as the copy takes.
void writeInPieces(QTcpSocket* socket, QByteArray head, QByteArray body) {
  socket->write(head);
  // The lambda is copied into the connection and also called directly below. Shared pointers let
  // both copies advance one offset and reach the connection handle, which is assigned only after
  // the lambda exists.
  auto offset = std::make_shared<qsizetype>(0);
  auto connection = std::make_shared<QMetaObject::Connection>();
  const auto next = [socket, body = std::move(body), offset, connection] {
    // A piece is added only while less than 256 KiB waits, so less than 512 KiB is ever queued
    // here. A body of 600 KiB goes out as 256, 256 and 88 KiB.
    while (*offset < body.size() && socket->bytesToWrite() < kLocalWritePiece) {
      const qsizetype piece = std::min(kLocalWritePiece, body.size() - *offset);
      socket->write(body.constData() + *offset, piece);
      *offset += piece;
    }
    // Once the last piece is queued the slot is removed, so later answers on the same connection
    // do not run it, and the body it holds can be freed.
    if (*offset >= body.size()) QObject::disconnect(*connection);
  };
  *connection = QObject::connect(socket, &QIODevice::bytesWritten, socket, next);
  // Queues the first piece at once; the bytesWritten signal brings the rest.
  next();
}

// Translates between Qt's server and LocalBackend::handle. Ordinary requests are reported to Qt as
// taken whatever their outcome, because a held, hanging or dropped exchange has had its socket
// dealt with here.
class HttpFrontend : public QAbstractHttpServer {
 public:
  explicit HttpFrontend(LocalBackend& backend) : backend_(backend) {
    // Qt finishes the handshake of an upgrade that handleRequest accepted and hands the socket here.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
      while (hasPendingWebSocketConnections()) backend_.realtime().accept(nextPendingWebSocketConnection());
    });
  }

 protected:
  bool handleRequest(const QHttpServerRequest& hr, QTcpSocket* socket) override {
    Request req;
    req.method = QString::fromLatin1(methodName(hr.method()));
    req.path = hr.url().path();
    // Kept in encoded form, so that decodeQuery can still tell separators from encoded characters.
    req.rawQuery = hr.url().query(QUrl::FullyEncoded);
    req.query = decodeQuery(req.rawQuery);
    req.headers = hr.headers();
    req.body = hr.body();
    req.peer = hr.remoteAddress();

    Reply reply = backend_.handle(req);
    // Upgrades are settled before the hold, hang and drop flags are looked at, since for them the
    // return value carries the decision.
    if (req.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
      // True lets Qt upgrade the connection; false after an answer refuses the upgrade.
      if (reply.status == 101) return true;
      auto responder = makeResponder(hr, socket);
      responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
      if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
      responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
      responder.writeBody(reply.body);
      return false;
    }
    // Ids start at 1, so zero means the request is not held. The socket is attached only now
    // because handle() never sees it.
    if (reply.heldId) {
      backend_.attachHeldConnection(reply.heldId, socket);
      return true;
    }
    if (reply.hang) {
      // The pointer turns null by itself when the socket is destroyed, so a client that leaves
      // does not leave a dangling entry.
      held_.append(socket);  // keeps the exchange open until the client gives up
      return true;
    }
    if (reply.dropConnection) {
      // Closes without sending anything, so the client meets a broken connection and not an HTTP
      // status.
      socket->abort();
      return true;
    }
    // The responder would take the whole body in one go, so a large answer bypasses it and has its
    // head written by hand.
    if (reply.body.size() > kLocalWritePiece) {
      writeInPieces(socket, rawHttpHead(reply), reply.body);
      return true;
    }
    auto responder = makeResponder(hr, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& h : reply.headers) responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
  }
  // Empty because handleRequest returns true for every request that is not an upgrade.
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  LocalBackend& backend_;
  QList<QPointer<QTcpSocket>> held_;
};

}  // namespace

// The state behind held requests and strict registration. An Exchange keeps its own copy of the
// request and the mode, so a later call to holdRequests does not alter what is already held.
struct LocalBackend::Holding {
  struct Exchange {
    quint64 id = 0;
    Request request;
    Hold mode = Hold::AnsweredOnArrival;
    // Empty until release unless the mode is AnsweredOnArrival, in which case it is filled before
    // the exchange is listed.
    std::optional<Reply> reply;  // taken on arrival, or on release
    QPointer<QTcpSocket> socket;
  };
  HoldPicker pick;
  Hold mode = Hold::AnsweredOnArrival;
  quint64 lastId = 0;
  QList<Exchange> held;
  // Names registered under strict registration: the demo's handler set, under the call rule.
  QSet<QString> ruledRpcs;
  QSet<QString> ruledFunctions;
};

// Groups the Qt server with what baseUrl needs; port is 0 until listen succeeds.
struct LocalBackend::Server {
  explicit Server(LocalBackend& b) : frontend(b) {}
  HttpFrontend frontend;
  quint16 port = 0;
  bool tls = false;
};

// The services receive a reference to a backend that is still being built. The insert observer
// reads realtime_ when it is called, not when it is set.
LocalBackend::LocalBackend(QObject* parent)
    : QObject(parent),
      server_(std::make_unique<Server>(*this)),
      db_(std::make_unique<Database>(*this)),
      auth_(std::make_unique<AuthService>(*this)),
      storage_(std::make_unique<StorageService>(*this)),
      realtime_(std::make_unique<RealtimeService>(*this)),
      holding_(std::make_unique<Holding>()) {
  // Rows inserted through the tables reach the channels that listen for them.
  db_->setInsertObserver([this](const QString& table, const tx::Json& row) { realtime_->broadcastInsert(table, row); });
}

// Defined here because the unique pointers need the full types of Server and Holding, which the
// header only declares.
LocalBackend::~LocalBackend() = default;

// Port 0 lets the system choose a free one, which port() then gives. Qt returns 0 on failure,
// hence the test.
bool LocalBackend::listen(quint16 port) {
  server_->port = server_->frontend.listen(QHostAddress::LocalHost, port);
  return server_->port != 0;
}

// The TLS setup has to come first, since Qt applies it to the next listen call.
bool LocalBackend::listenTls(const QSslConfiguration& tls, quint16 port) {
  server_->frontend.sslSetup(tls);
  server_->tls = true;
  return listen(port);
}

quint16 LocalBackend::port() const { return server_->port; }

QString LocalBackend::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(server_->tls ? "https" : "http").arg(server_->port);
}

Database& LocalBackend::db() { return *db_; }
AuthService& LocalBackend::auth() { return *auth_; }
StorageService& LocalBackend::storage() { return *storage_; }
RealtimeService& LocalBackend::realtime() { return *realtime_; }

// Under strict registration (the demo's handler set) a name registers once: a second registration
// would silently replace the first, one area's handler answering for another's. The set's names
// answer to the call rule; any later registration of one of them stops as well, and a test that
// means to stand in for one says so through replaceRpc/replaceFunction.
void LocalBackend::registerRpc(const QString& name, RpcHandler handler) {
  // Outside strict registration, a name that is not in the ruled set is overwritten without
  // complaint.
  if ((strict_ && rpcs_.contains(name)) || holding_->ruledRpcs.contains(name))
    throw tx::StateError(QStringLiteral("remote procedure %1 is registered twice").arg(name));
  if (strict_) holding_->ruledRpcs.insert(name);
  rpcs_.insert(name, std::move(handler));
}
void LocalBackend::registerFunction(const QString& name, FunctionHandler handler) {
  if ((strict_ && functions_.contains(name)) || holding_->ruledFunctions.contains(name))
    throw tx::StateError(QStringLiteral("server function %1 is registered twice").arg(name));
  if (strict_) holding_->ruledFunctions.insert(name);
  functions_.insert(name, std::move(handler));
}
// Dropping the ruled mark as well frees the name: it can be registered again, and then answers to
// the call rule only if strict registration is on at that moment.
bool LocalBackend::unregisterRpc(const QString& name) {
  holding_->ruledRpcs.remove(name);
  return rpcs_.remove(name) > 0;
}
// A stand-in keeps the place of the handler it replaces, the call rule included.
void LocalBackend::replaceRpc(const QString& name, RpcHandler handler) {
  if (!rpcs_.contains(name)) throw tx::StateError(QStringLiteral("remote procedure %1 is not registered").arg(name));
  rpcs_.insert(name, std::move(handler));
}
void LocalBackend::replaceFunction(const QString& name, FunctionHandler handler) {
  if (!functions_.contains(name))
    throw tx::StateError(QStringLiteral("server function %1 is not registered").arg(name));
  functions_.insert(name, std::move(handler));
}
QStringList LocalBackend::rpcNames() const { return rpcs_.keys(); }
QStringList LocalBackend::functionNames() const { return functions_.keys(); }
// The handler keeps its own copy of the result and gives it for any arguments and any caller.
// Registration rules apply as for other handlers.
void LocalBackend::registerRpcResult(const QString& name, const Json& result) {
  registerRpc(name, [result](const Json&, const Caller&) { return Reply::json(200, result); });
}

namespace {
// A table may be given as a bare array of rows or as an object with a "rows" array; anything else
// counts as no rows.
Json rowsOf(const Json& definition) {
  if (definition.is_array()) return definition;
  if (definition.is_object() && definition.contains("rows") && definition["rows"].is_array()) return definition["rows"];
  return Json::array();
}
}  // namespace

// Adds one seed document to another in place. Lists are joined without a check for duplicates, so
// a user present in both appears twice; sections of the wrong type in the added document are
// skipped.
void mergeSeed(Json& into, const Json& more) {
  if (!more.is_object()) throw std::runtime_error("a seed document is a JSON object");
  if (!into.is_object()) into = Json::object();
  if (more.contains("users") && more["users"].is_array()) {
    if (!into.contains("users") || !into["users"].is_array()) into["users"] = Json::array();
    for (const auto& u : more["users"]) into["users"].push_back(u);
  }
  if (more.contains("tables") && more["tables"].is_object()) {
    if (!into.contains("tables") || !into["tables"].is_object()) into["tables"] = Json::object();
    Json& tables = into["tables"];
    for (auto it = more["tables"].begin(); it != more["tables"].end(); ++it) {
      // A table seen for the first time is taken whole, with whatever its definition holds besides
      // rows.
      if (!tables.contains(it.key())) {
        tables[it.key()] = it.value();
        continue;
      }
      Json& existing = tables[it.key()];
      // The bare form is wrapped so that both forms can be extended alike: [r1] joined with
      // {"rows": [r2]} gives {"rows": [r1, r2]}. Only rows are taken from the later definition;
      // the earlier one's other keys stay.
      if (existing.is_array()) existing = Json{{"rows", existing}};
      if (!existing.contains("rows") || !existing["rows"].is_array()) existing["rows"] = Json::array();
      for (const auto& row : rowsOf(it.value())) existing["rows"].push_back(row);
    }
  }
  if (more.contains("buckets") && more["buckets"].is_array()) {
    if (!into.contains("buckets") || !into["buckets"].is_array()) into["buckets"] = Json::array();
    for (const auto& bucket : more["buckets"]) {
      // Buckets are matched by name. An entry that is not an object matches nothing and is
      // appended.
      auto same = std::find_if(into["buckets"].begin(), into["buckets"].end(), [&](const Json& b) {
        return b.is_object() && bucket.is_object() &&
               b.value("name", std::string()) == bucket.value("name", std::string());
      });
      if (same == into["buckets"].end()) {
        into["buckets"].push_back(bucket);
        continue;
      }
      // For a known bucket only the objects are added; its other settings stay as first given.
      if (!same->contains("objects") || !(*same)["objects"].is_array()) (*same)["objects"] = Json::array();
      if (bucket.contains("objects") && bucket["objects"].is_array())
        for (const auto& o : bucket["objects"]) (*same)["objects"].push_back(o);
    }
  }
  if (more.contains("storage_rules") && more["storage_rules"].is_object()) {
    const Json& rules = more["storage_rules"];
    if (!into.contains("storage_rules") || !into["storage_rules"].is_object()) into["storage_rules"] = Json::object();
    Json& merged = into["storage_rules"];
    // The later document's roles_from replaces the earlier one, while the rules for a bucket are
    // appended after those already there.
    if (rules.contains("roles_from")) merged["roles_from"] = rules["roles_from"];
    if (rules.contains("buckets") && rules["buckets"].is_object()) {
      if (!merged.contains("buckets") || !merged["buckets"].is_object()) merged["buckets"] = Json::object();
      for (auto it = rules["buckets"].begin(); it != rules["buckets"].end(); ++it) {
        Json& list = merged["buckets"][it.key()];
        if (!list.is_array()) list = Json::array();
        if (it.value().is_array())
          for (const auto& rule : it.value()) list.push_back(rule);
      }
    }
  }
}

void LocalBackend::loadSeed(const Json& seed) {
  db_->loadSeed(tx::field(seed, "tables"));
  auth_->loadSeed(tx::field(seed, "users"));
  storage_->loadSeed(tx::field(seed, "buckets"));
  // Storage rules are passed on only when the seed has an object for them, so a seed without them
  // does not call setRules.
  if (tx::field(seed, "storage_rules").is_object()) storage_->setRules(seed["storage_rules"]);
}

// Searches everything handle() has recorded, held requests included. The prefix is tested on the
// path without its query, and an empty method matches any.
QList<Request> LocalBackend::requestsTo(const QString& pathPrefix, const QString& method) const {
  QList<Request> out;
  for (const auto& r : requests_)
    if (r.path.startsWith(pathPrefix) && (method.isEmpty() || r.method == method)) out << r;
  return out;
}

// The shared key used as a bearer token gives an anonymous caller, just as a missing or unknown
// token does; answer() separates these cases afterwards.
Caller LocalBackend::callerOf(const Request& request) const {
  QByteArray authz = request.header("authorization");
  if (authz.startsWith("Bearer ")) {
    QString token = QString::fromUtf8(authz.mid(7)).trimmed();
    if (token != key_) {
      if (auto c = auth_->callerForToken(token)) return *c;
    }
  }
  return Caller{};
}

// An empty picker ends the holding of new requests; those already held wait for releaseHeld.
void LocalBackend::holdRequests(HoldPicker pick, Hold mode) {
  holding_->pick = std::move(pick);
  holding_->mode = mode;
}

int LocalBackend::heldCount() const { return int(holding_->held.size()); }

// An index out of range gives a blank Request.
Request LocalBackend::heldRequest(int index) const {
  return index >= 0 && index < holding_->held.size() ? holding_->held[index].request : Request{};
}

// Runs after handle() has returned the id. If the exchange was released in between, no id matches
// and nothing happens.
void LocalBackend::attachHeldConnection(quint64 heldId, QObject* socket) {
  for (Holding::Exchange& exchange : holding_->held)
    if (exchange.id == heldId) exchange.socket = qobject_cast<QTcpSocket*>(socket);
}

bool LocalBackend::releaseHeld(int index) {
  if (index < 0 || index >= holding_->held.size()) return false;
  // Taken out of the list before it is answered, so the later entries move down: releasing index 0
  // twice lets go of the two oldest in order.
  Holding::Exchange exchange = holding_->held.takeAt(index);
  // A request not answered on arrival is worked out now, against the data as it stands at release.
  const Reply reply = exchange.reply ? *exchange.reply : answer(exchange.request);
  // With the client gone, the request has still been carried out and counts as released; only the
  // writing is left out.
  if (!exchange.socket || reply.hang) return true;
  if (reply.dropConnection) {
    exchange.socket->abort();
    return true;
  }
  exchange.socket->write(rawHttpAnswer(reply));
  return true;
}

Reply LocalBackend::handle(const Request& request) {
  // Recorded before any decision, so requestsTo also finds requests that are held or refused.
  requests_.append(request);
  const bool upgrade = request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
  // Upgrades are never held, because the frontend must tell Qt at once whether to accept them.
  if (holding_->pick && !upgrade && holding_->pick(request)) {
    Holding::Exchange exchange{++holding_->lastId, request, holding_->mode, std::nullopt, nullptr};
    // In this mode the request takes effect now and only its answer is delayed.
    if (exchange.mode == Hold::AnsweredOnArrival) exchange.reply = answer(request);
    holding_->held.append(exchange);
    Reply waiting;
    waiting.heldId = exchange.id;
    return waiting;
  }
  return answer(request);
}

Reply LocalBackend::answer(const Request& request) {
  Reply reply = [&]() -> Reply {
    // The interceptor comes ahead of the key and token checks, so it can answer any request; an
    // empty result passes the request on.
    if (interceptor_) {
      if (std::optional<Reply> answer = interceptor_(request)) return std::move(*answer);
    }
    // Signed and public storage links are opened as they are (a browser, a media player), without the key.
    const bool openLink = (request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD")) &&
                          (request.path.startsWith(QLatin1String("/storage/v1/object/sign/")) ||
                           request.path.startsWith(QLatin1String("/storage/v1/object/public/")));
    // The key may come in the header or in the query; the request is refused only when neither
    // matches.
    if (!openLink && QString::fromUtf8(request.header("apikey")) != key_ &&
        request.queryValue(QStringLiteral("apikey")) != key_)
      return Reply::json(401, Json{{"message", "No API key found in request"},
                                   {"hint", "No `apikey` request header or url param was found."}});

    const QString& p = request.path;
    const Caller caller = callerOf(request);
    // A bearer token that is neither the key nor a live session is refused, as the gateway does.
    QByteArray authz = request.header("authorization");
    // Sign-in paths are let through with a dead token, so the auth service itself decides on them.
    if (authz.startsWith("Bearer ") && !caller.signedIn() && QString::fromUtf8(authz.mid(7)).trimmed() != key_ &&
        !p.startsWith(QLatin1String("/auth/v1/")))
      return postgrestError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));

    // This prefix has to be tested before "/rest/v1/", which also matches it and would send the
    // call to the tables. It is 13 characters long, hence mid(13).
    if (p.startsWith(QLatin1String("/rest/v1/rpc/"))) {
      QString name = p.mid(13);
      auto it = rpcs_.find(name);
      if (it == rpcs_.end()) {
        Reply r = postgrestError(404, QStringLiteral("PGRST202"),
                                 QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
        r.understood = false;
        return r;
      }
      // A read (GET, or HEAD for the count alone) passes the arguments in the query.
      const bool read = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
      Json params = read ? Json::object() : request.json();
      if (read) {
        static const QStringList notArguments = {QStringLiteral("select"), QStringLiteral("order"),
                                                 QStringLiteral("limit"), QStringLiteral("offset"),
                                                 QStringLiteral("apikey")};
        // Arguments from the query arrive as strings, whatever type the procedure expects, and a
        // repeated name keeps its last value.
        for (const auto& [name, value] : request.query)
          if (!notArguments.contains(name)) params[name.toStdString()] = value.toStdString();
      }
      // An absent or unreadable body becomes an empty object, so the rule and the handler can look
      // up fields in it.
      if (params.is_null()) params = Json::object();
      // The rule sees the same arguments as the handler and runs first, so a refused call changes
      // nothing. Names registered outside strict registration are not put to it.
      if (callRule_ && holding_->ruledRpcs.contains(name))
        if (std::optional<Reply> refused = callRule_(CallKind::Procedure, name, params, caller)) return *refused;
      Reply reply = (*it)(params, caller);
      // With a count asked for, the rows the procedure gave are counted in Content-Range, as for
      // a table read ("<first>-<last>/<total>", "*/0" for none; a value that is no set is one row).
      const bool counted = request.header("prefer").contains("count=");
      if (counted && reply.status >= 200 && reply.status < 300 && !reply.hang && !reply.dropConnection) {
        qint64 rows = 1;
        try {
          const Json body = reply.body.isEmpty() ? Json() : tx::parseJson(reply.body);
          rows = body.is_array() ? qint64(body.size()) : body.is_null() && reply.body.isEmpty() ? 0 : 1;
        } catch (const tx::FormatException&) {
        }
        reply.headers.append(
            {"Content-Range",
             rows == 0 ? QByteArray("*/0") : "0-" + QByteArray::number(rows - 1) + '/' + QByteArray::number(rows)});
      }
      // Cleared only after the counting, which needs the body.
      if (request.method == QLatin1String("HEAD")) reply.body.clear();
      return reply;
    }
    if (p.startsWith(QLatin1String("/rest/v1/"))) return db_->handle(request, caller);
    if (p.startsWith(QLatin1String("/auth/v1/"))) return auth_->handle(request, caller);
    if (p.startsWith(QLatin1String("/storage/v1/"))) return storage_->handle(request, caller);
    if (p.startsWith(QLatin1String("/realtime/v1/"))) return realtime_->handle(request, caller);
    if (p.startsWith(QLatin1String("/functions/v1/"))) {
      QString name = p.mid(14);
      auto it = functions_.find(name);
      // A function is reached by any method (GET, POST, PUT, PATCH, DELETE, as the official
      // client's invoke() lets a caller choose); the handler sees the method.
      if (it == functions_.end())
        return Reply::notUnderstood(QStringLiteral("Requested function was not found: ") + name);
      if (callRule_ && holding_->ruledFunctions.contains(name)) {
        // The rule gets an empty object when the body is not one; the handler receives the whole
        // request and reads the body itself.
        const Json body = request.json();
        if (std::optional<Reply> refused =
                callRule_(CallKind::Function, name, body.is_object() ? body : Json::object(), caller))
          return *refused;
      }
      return (*it)(request, caller);
    }
    return Reply::notUnderstood(QStringLiteral("no route matched with those values"));
  }();
  // Both not-found routes end here, and so does an interceptor's or service's reply with the flag
  // cleared.
  if (!reply.understood) unhandled_.append(request);
  // A hanging reply sends no signal, as no answer goes out. For a held request the signal comes
  // when the answer is worked out, which may be well before it is written.
  if (!reply.hang) emit requestHandled(request.method, request.path, reply.status);
  qCDebug(lcLocalBackend) << request.method << request.path << reply.status;
  return reply;
}

}  // namespace lb
