#pragma once

#include "platform/async/async.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <functional>

namespace tx {

// One request as it reached a loopback server.
struct LoopbackRequest {
  QByteArray method;
  QString path;  // decoded
  QUrlQuery query;
  HttpHeaders headers;
  QString peer;  // the peer's address as text; empty when the connection could not tell

  QByteArray header(const QByteArray& name) const;  // case-insensitive; null when absent
  bool hasHeader(const QByteArray& name) const;
  QString queryValue(const QString& name) const;  // decoded; null when absent
};

// What the handler answers. The body is written from `body` between `offset` and `offset +
// length` without being copied first; headers go out as given (the server adds only
// "connection: close").
struct LoopbackResponse {
  int status = 200;
  HttpHeaders headers;
  QByteArray body;
  qint64 offset = 0;
  qint64 length = 0;

  void setHeader(const QByteArray& name, const QByteArray& value);
  QByteArray header(const QByteArray& name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 for handing in-memory data to local readers (a media
// player that only reads URLs). One request per connection; requests are handled as they come, so
// a slow reader never holds up another. A handler that throws gives 500 with no body. The sockets
// live in the network module, loaded on construction (StateError when it cannot be).
class LoopbackHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<LoopbackResponse(const LoopbackRequest&)>;

  explicit LoopbackHttpServer(Handler handler, QObject* parent = nullptr);
  ~LoopbackHttpServer() override;

  // Binds 127.0.0.1 on a port the system picks; throws SocketException when it cannot.
  void listen();
  quint16 port() const;
  bool isListening() const;
  // Stops taking connections and drops every open one.
  void close();
  int openConnections() const;

  static constexpr qint64 maxHeadBytes = 64 * 1024;
  static constexpr qint64 writeChunk = 256 * 1024;

 private:
  QObject* server_;   // the network module's, a child of this
  quint16 port_ = 0;  // non-zero while listening
};

// Whether `host` (an address as text or a host name) names this machine's loopback interface:
// IPv4 127.0.0.0/8 in plain dotted form, "::1", IPv4-mapped "::ffff:127.x.y.z", or "localhost".
// Anything it cannot read with certainty is not loopback.
bool isLoopbackAddress(const QString& host);

}  // namespace tx
