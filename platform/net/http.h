#pragma once

#include "platform/async/async.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>

namespace tx {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;

  void setHeader(const QByteArray& name, const QByteArray& value);
  QByteArray header(const QByteArray& name) const;  // case-insensitive
};

struct HttpResponse {
  int status = 0;
  QByteArray reasonPhrase;
  HttpHeaders headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // case-insensitive
  // Media type without parameters, lower case ("application/json").
  QByteArray mediaType() const;
  bool isSuccess() const { return status >= 200 && status < 300; }
};

struct HttpOptions {
  // Zero: no limit of our own. Otherwise the whole exchange must finish within it (scaled).
  milliseconds timeout{0};
  // When given and fired, the request is given up with AbortedException.
  QPointer<AbortSignal> abort;
  // Zero: none. Otherwise the connection must be made, and then some bytes must move in either
  // direction, within this long (scaled), so a long transfer that keeps moving is never cut.
  milliseconds idleTimeout{0};
  // Zero: none. Otherwise an answer whose Content-Length or body read so far passes this many
  // bytes is given up at once with ClientException; the body is never held beyond it.
  qint64 maxBodyBytes = 0;
};

// The process-wide HTTP transport. Transport errors come out as the failures the error texts know:
// SocketException (lookup, refused, reset, unreachable), HandshakeException (TLS),
// TimeoutException, AbortedException, ClientException (anything else, a body cut short of its
// Content-Length or one larger than maxBodyBytes included). Any HTTP status, 4xx and 5xx included, is a response, not a
// failure.
class Http {
 public:
  static QCoro::Task<HttpResponse> send(HttpRequest request, HttpOptions options = {});
};

}  // namespace tx
