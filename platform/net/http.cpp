/*
 * Runs one HTTP exchange as a coroutine and turns its outcome into a response or a typed
 * exception. The sockets belong to the network module: `send` hands over queued certificates,
 * starts an exchange there and suspends until its finished handler fires. Two timers and an abort
 * signal can end the exchange early, and flags record which it was, because the transport reports
 * both as a cancellation. The final state then becomes either an `HttpResponse` or a failure built
 * by `transportFailure`.
 */
#include "http.h"

#include "platform/net/trust.h"

#include "platform/net/net_module.h"

#include <QLoggingCategory>
#include <QTimer>
#include <memory>
#include <utility>

namespace tx {

// Replaces the value of the first header that matches, keeping its position and the spelling of
// its name: setting "accept" over "Accept" leaves "Accept". Later duplicates stay as they are.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  }
  headers.append({name, value});
}

// The first match wins when a name is repeated; an absent header gives a null array.
static QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

QByteArray HttpRequest::header(const QByteArray& name) const { return findHeader(headers, name); }
QByteArray HttpResponse::header(const QByteArray& name) const { return findHeader(headers, name); }

// "Application/JSON ; charset=utf-8" is cut at the semicolon, then trimmed and lowered to
// "application/json". Trimming last also removes a space before the semicolon. No header gives an
// empty result.
QByteArray HttpResponse::mediaType() const {
  QByteArray ct = header("content-type");
  int semi = ct.indexOf(';');
  if (semi >= 0) ct.truncate(semi);
  return ct.trimmed().toLower();
}

namespace {
// A function-local static, so the list exists for whoever calls first, even during static
// initialisation.
QList<QByteArray>& pendingPem() {
  static QList<QByteArray> pem;
  return pem;
}
}  // namespace

// Only queues the text. Nothing is parsed until `applyTrustedCertificates` runs, which `send` does
// before starting its exchange.
void addTrustedCertificatePem(const QByteArray& pem) { pendingPem() << pem; }

void applyTrustedCertificates() {
  if (pendingPem().isEmpty()) return;
  const auto& module = net::netModule();
  // The queue is emptied before the loop, so each certificate is handed over once; one that cannot
  // be read is warned about and not tried again.
  for (const QByteArray& pem : std::exchange(pendingPem(), {}))
    if (!module.trustPem(pem)) qWarning("a trusted certificate could not be read; it is left out");
}

namespace {

// The error kind decides first; the flags matter only for a cancellation, where a timeout takes
// precedence over an abort. An oversized body therefore stays a `ClientException` whatever the
// flags say. Just the handshake and default cases carry the transport's own error text.
std::exception_ptr transportFailure(const net::ExchangeState& state, const QUrl& url, bool timedOut, bool aborted) {
  const QString host = url.host();
  switch (state.error) {
    case net::TransferError::HostNotFound:
      return std::make_exception_ptr(SocketException(QStringLiteral("Failed host lookup: '%1'").arg(host)));
    case net::TransferError::ConnectionRefused:
      return std::make_exception_ptr(SocketException(
          QStringLiteral("Connection refused (OS Error: Connection refused, errno = 111), address = %1, port = %2")
              .arg(host)
              .arg(url.port())));
    case net::TransferError::RemoteClosed:
      return std::make_exception_ptr(
          ClientException(QStringLiteral("Connection closed before full header was received")));
    case net::TransferError::TimedOut:
      return std::make_exception_ptr(TimeoutException(QStringLiteral("Connection timed out")));
    case net::TransferError::Handshake:
      return std::make_exception_ptr(
          HandshakeException(QStringLiteral("Handshake error in client (%1)").arg(state.errorText)));
    case net::TransferError::Unreachable:
      return std::make_exception_ptr(SocketException(QStringLiteral("Network is unreachable")));
    case net::TransferError::TooLarge:
      return std::make_exception_ptr(ClientException(QStringLiteral("The answer is larger than the limit")));
    case net::TransferError::Cancelled:
      if (timedOut) return std::make_exception_ptr(TimeoutException(QStringLiteral("Connection timed out")));
      if (aborted) return std::make_exception_ptr(AbortedException(QStringLiteral("Request aborted")));
      return std::make_exception_ptr(ClientException(QStringLiteral("Connection closed while receiving data")));
    default: return std::make_exception_ptr(ClientException(state.errorText));
  }
}

}  // namespace

// Both parameters are taken by value because the coroutine still reads them after suspending, when
// the caller's objects may be gone.
QCoro::Task<HttpResponse> Http::send(HttpRequest request, HttpOptions options) {
  if (options.abort && options.abort->isAborted()) throw AbortedException(QStringLiteral("Request aborted"));
  const auto& net = net::netModule();
  applyTrustedCertificates();

  bool timedOut = false, aborted = false;
  Completer<void> finished;
  QTimer timer, idleTimer;
  net::ExchangeHandlers handlers;
  handlers.finished = [finished]() mutable { finished.complete(); };
  if (options.idleTimeout.count() > 0) handlers.progress = [&idleTimer] { idleTimer.start(); };
  net::ExchangeOptions exchangeOptions;
  exchangeOptions.maxBodyBytes = options.maxBodyBytes;
  // Declared after the timers so that it is destroyed before them: its progress handler restarts
  // `idleTimer`, and as context object of the connections below it cuts them when it goes.
  const std::unique_ptr<QObject> exchange(net.startExchange(request, exchangeOptions, std::move(handlers)));
  // The flag is set before the abort, since aborting can call the finished handler at once and the
  // flag must already explain the cancellation.
  const auto give_up = [&net, ex = exchange.get()](bool& flag) {
    flag = true;
    net.abortExchange(ex);
  };

  if (options.timeout.count() > 0) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, exchange.get(), [&] { give_up(timedOut); });
    timer.start(scaled(options.timeout));
  }
  // Each progress call restarts this timer with its stored interval. With 5000 ms unscaled, bytes
  // moving at 4 s push the deadline to 9 s.
  if (options.idleTimeout.count() > 0) {
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(scaled(options.idleTimeout));
    QObject::connect(&idleTimer, &QTimer::timeout, exchange.get(), [&] { give_up(timedOut); });
    idleTimer.start();
  }
  QMetaObject::Connection abortConnection;
  if (options.abort)
    abortConnection =
        QObject::connect(options.abort.data(), &AbortSignal::aborted, exchange.get(), [&] { give_up(aborted); });

  co_await finished;
  timer.stop();
  idleTimer.stop();
  QObject::disconnect(abortConnection);

  // Read only after the finish, because the module fills in the body only for a finished exchange.
  const net::ExchangeState state = net.exchangeState(exchange.get());
  // Any HTTP status counts as an answer, so a 404 that the transport flags as an error still
  // becomes a response. A timeout, abort or oversized body fails even when a status had arrived.
  if (state.status == 0 || timedOut || aborted || state.error == net::TransferError::TooLarge)
    std::rethrow_exception(transportFailure(state, request.url, timedOut, aborted));

  HttpResponse response;
  response.status = state.status;
  response.reasonPhrase = state.reason;
  response.headers = state.headers;
  response.body = state.body;
  // A peer that closes before sending the whole body it announced gave no answer, even when the
  // transport let the close pass without an error. (A compressed body is measured before
  // decoding, so only an uncompressed one can be compared.)
  const QByteArray encoding = response.header("content-encoding").trimmed().toLower();
  bool lengthKnown = false;
  const qint64 announced = response.header("content-length").trimmed().toLongLong(&lengthKnown);
  // These answers may announce a length yet carry no body, so the comparison below would wrongly
  // reject them.
  const bool bodyless = request.method == "HEAD" || response.status == 204 || response.status == 304;
  // An announced 1000 with 600 bytes received throws; a missing or unreadable length skips the
  // check.
  if (lengthKnown && !bodyless && (encoding.isEmpty() || encoding == "identity") && announced > response.body.size())
    throw ClientException(QStringLiteral("Connection closed while receiving data"));
  co_return response;
}

}  // namespace tx
