#pragma once

#include "platform/net/http.h"
#include "platform/net/loopback_http_server.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace tx::net {

// What needs Qt Network (HTTP, TLS, websockets, TCP) lives in the network module (net.so beside
// the app library), loaded the first time the client talks to anyone: Qt Network and what it
// brings (Kerberos, the proxy resolver) then cost nothing before the sign-in page shows. Only Qt
// Core and standard types cross, and only through this table: the app library exports none of
// its own symbols to the module. Everything runs on the calling thread; handlers are called there.

// Why an exchange ended without an answer.
enum class TransferError {
  None,
  HostNotFound,
  ConnectionRefused,
  RemoteClosed,
  TimedOut,
  Handshake,
  Unreachable,
  Cancelled,
  TooLarge,
  Other
};

// What an exchange has brought so far.
struct ExchangeState {
  int status = 0;  // 0 until the status line is in
  QByteArray reason;
  HttpHeaders headers;
  QByteArray body;  // the whole body once finished
  bool finished = false;
  TransferError error = TransferError::None;
  // The connection failed (as against an answer that came with an error status).
  bool connectionError = false;
  QString errorText;
};

struct ExchangeOptions {
  // A connection of its own, closed with the exchange: nothing is shared with other requests.
  bool ownConnection = false;
  // Redirects to equally safe places are followed; when false a redirect is the answer.
  bool followRedirects = true;
  // Zero: none. Otherwise the body is read as it comes, a little at a time, and the exchange ends
  // with TooLarge as soon as its Content-Length or the bytes read so far pass this.
  qint64 maxBodyBytes = 0;
};

struct ExchangeHandlers {
  std::function<void()> metaData;  // the status and headers may have come
  std::function<void()> progress;  // bytes moved in either direction
  std::function<void()> finished;  // ended, with an answer or an error
};

struct WebSocketHandlers {
  std::function<void()> connected;
  std::function<void()> disconnected;
  std::function<void()> failed;
  std::function<void(const QString&)> text;
};

struct NetModule {
  // Starts an exchange. The returned object owns the transfer: deleting it drops the transfer
  // without calling a handler.
  QObject* (*startExchange)(const HttpRequest& request, const ExchangeOptions& options, ExchangeHandlers handlers);
  // Ends the transfer at once; `finished` follows with Cancelled (unless it had finished).
  void (*abortExchange)(QObject* exchange);
  ExchangeState (*exchangeState)(QObject* exchange);
  // Trusts the PEM certificates from the next connection on, besides the system's; false when
  // none could be read.
  bool (*trustPem)(const QByteArray& pem);

  // Opens a websocket; the object is the socket, deleted by closeWebSocket.
  QObject* (*openWebSocket)(const QUrl& url, WebSocketHandlers handlers);
  void (*sendWebSocketText)(QObject* socket, const QString& text);
  // With `graceful` a closing handshake is sent first; no handler runs afterwards.
  void (*closeWebSocket)(QObject* socket, bool graceful);

  // The sockets of a LoopbackHttpServer, not yet listening, owned by `parent`. The handler gets
  // each request (only its fields are filled); one that throws, or answers with a slice outside
  // its bytes, gives 500 with no body.
  QObject* (*createLoopbackServer)(LoopbackHttpServer::Handler handler, qint64 maxHeadBytes, qint64 writeChunk,
                                   QObject* parent);
  // Binds 127.0.0.1 on a port the system picks: the port, or 0 with the reason in `error`.
  quint16 (*listenLoopback)(QObject* server, QString* error);
  // Stops taking connections and drops every open one.
  void (*closeLoopback)(QObject* server);
  int (*loopbackConnections)(QObject* server);
};

// The module's table, the module loaded on first use. Throws StateError when it cannot be loaded.
const NetModule& netModule();

}  // namespace tx::net

// The network module's one entry point.
extern "C" __attribute__((visibility("default"))) const tx::net::NetModule* talvorix_net_module();
