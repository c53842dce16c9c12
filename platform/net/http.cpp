#include "http.h"

#include "platform/net/trust.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <utility>

namespace tx {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  }
  headers.append({name, value});
}

static QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

QByteArray HttpRequest::header(const QByteArray& name) const { return findHeader(headers, name); }
QByteArray HttpResponse::header(const QByteArray& name) const { return findHeader(headers, name); }

QByteArray HttpResponse::mediaType() const {
  QByteArray ct = header("content-type");
  int semi = ct.indexOf(';');
  if (semi >= 0) ct.truncate(semi);
  return ct.trimmed().toLower();
}

QNetworkAccessManager& Http::manager() {
  // Owned by the application object on the main thread, so it goes before the application does
  // and never outlives the network stack it uses.
  thread_local QPointer<QNetworkAccessManager> current;
  if (!current) {
    QObject* owner = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread()) owner = nullptr;
    current = new QNetworkAccessManager(owner);
    current->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return *current;
}

namespace {
QList<QSslCertificate>& pendingTrust() {
  static QList<QSslCertificate> certificates;
  return certificates;
}
}  // namespace

void Http::addTrustedCertificates(const QList<QSslCertificate>& certificates) { pendingTrust() += certificates; }

QList<QByteArray>& pendingPem() {
  static QList<QByteArray> pem;
  return pem;
}

void addTrustedCertificatePem(const QByteArray& pem) { pendingPem() << pem; }

void applyTrustedCertificates() {
  for (const QByteArray& pem : std::exchange(pendingPem(), {})) {
    const auto certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty()) qWarning("a trusted certificate could not be read; it is left out");
    pendingTrust() += certificates;
  }
  if (pendingTrust().isEmpty()) return;
  auto config = QSslConfiguration::defaultConfiguration();
  auto cas = config.caCertificates();
  cas += pendingTrust();
  pendingTrust().clear();
  config.setCaCertificates(cas);
  QSslConfiguration::setDefaultConfiguration(config);
}

namespace {

std::exception_ptr transportFailure(QNetworkReply* reply, bool timedOut, bool aborted) {
  const QString host = reply->url().host();
  switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
      return std::make_exception_ptr(SocketException(QStringLiteral("Failed host lookup: '%1'").arg(host)));
    case QNetworkReply::ConnectionRefusedError:
      return std::make_exception_ptr(SocketException(
          QStringLiteral("Connection refused (OS Error: Connection refused, errno = 111), address = %1, port = %2")
              .arg(host)
              .arg(reply->url().port())));
    case QNetworkReply::RemoteHostClosedError:
      return std::make_exception_ptr(ClientException(QStringLiteral("Connection closed before full header was received")));
    case QNetworkReply::TimeoutError:
      return std::make_exception_ptr(TimeoutException(QStringLiteral("Connection timed out")));
    case QNetworkReply::SslHandshakeFailedError:
      return std::make_exception_ptr(HandshakeException(QStringLiteral("Handshake error in client (%1)").arg(reply->errorString())));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return std::make_exception_ptr(SocketException(QStringLiteral("Network is unreachable")));
    case QNetworkReply::OperationCanceledError:
      if (timedOut) return std::make_exception_ptr(TimeoutException(QStringLiteral("Connection timed out")));
      if (aborted) return std::make_exception_ptr(AbortedException(QStringLiteral("Request aborted")));
      return std::make_exception_ptr(ClientException(QStringLiteral("Connection closed while receiving data")));
    default:
      return std::make_exception_ptr(ClientException(reply->errorString()));
  }
}

}  // namespace

QCoro::Task<HttpResponse> Http::send(HttpRequest request, HttpOptions options) {
  if (options.abort && options.abort->isAborted()) throw AbortedException(QStringLiteral("Request aborted"));
  applyTrustedCertificates();

  QNetworkRequest nr(request.url);
  for (const auto& h : request.headers) nr.setRawHeader(h.first, h.second);
  nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      manager().sendCustomRequest(nr, request.method, request.body), [](QNetworkReply* r) { r->deleteLater(); });

  bool timedOut = false, aborted = false;
  QTimer timer;
  if (options.timeout.count() > 0) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
      timedOut = true;
      r->abort();
    });
    timer.start(scaled(options.timeout));
  }
  QTimer idleTimer;
  if (options.idleTimeout.count() > 0) {
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(scaled(options.idleTimeout));
    QObject::connect(&idleTimer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
      timedOut = true;
      r->abort();
    });
    const auto moved = [&idleTimer] { idleTimer.start(); };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &idleTimer, moved);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &idleTimer, moved);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &idleTimer, moved);
    idleTimer.start();
  }
  QMetaObject::Connection abortConnection;
  if (options.abort) {
    abortConnection = QObject::connect(options.abort.data(), &AbortSignal::aborted, reply.get(), [&aborted, r = reply.get()] {
      aborted = true;
      r->abort();
    });
  }

  co_await reply.get();
  timer.stop();
  idleTimer.stop();
  QObject::disconnect(abortConnection);

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttr.isValid() || timedOut || aborted) std::rethrow_exception(transportFailure(reply.get(), timedOut, aborted));

  HttpResponse response;
  response.status = statusAttr.toInt();
  response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
  for (const auto& pair : reply->rawHeaderPairs()) response.headers.append(pair);
  response.body = reply->readAll();
  // A peer that closes before sending the whole body it announced gave no answer, even when the
  // transport let the close pass without an error. (A compressed body is measured before
  // decoding, so only an uncompressed one can be compared.)
  const QByteArray encoding = response.header("content-encoding").trimmed().toLower();
  bool lengthKnown = false;
  const qint64 announced = response.header("content-length").trimmed().toLongLong(&lengthKnown);
  const bool bodyless = request.method == "HEAD" || response.status == 204 || response.status == 304;
  if (lengthKnown && !bodyless && (encoding.isEmpty() || encoding == "identity") && announced > response.body.size())
    throw ClientException(QStringLiteral("Connection closed while receiving data"));
  co_return response;
}

}  // namespace tx
