// The network module: HTTP exchanges, TLS trust, websockets and the loopback server, the only code
// of the client that links Qt Network (see net_module.h).
#include "platform/net/net_module.h"
#include "platform/net/net_module_parts.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QThreadStorage>
#include <QWebSocket>

namespace tx::net {
namespace {

// The certificates trusted besides the system's, as given; exchanges on other threads read them.
QMutex pinnedLock;
QList<QSslCertificate>& pinnedCertificates() {
  static QList<QSslCertificate> certificates;
  return certificates;
}

// A TLS stack may not take the added certificates as authorities (Windows' schannel, under wine
// at least, ignores the list it is given). A peer that presents exactly one of those
// certificates is then let through when the only complaints are about who issued it; a wrong
// host name, an expired certificate or any other certificate still fail.
bool onlyIssuerOfPinnedUnknown(const QList<QSslError>& errors, const QSslCertificate& peer) {
  if (errors.isEmpty() || peer.isNull()) return false;
  {
    const QMutexLocker locker(&pinnedLock);
    if (!pinnedCertificates().contains(peer)) return false;
  }
  for (const QSslError& error : errors) {
    switch (error.error()) {
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::UnableToVerifyFirstCertificate:
      case QSslError::CertificateUntrusted:
        continue;
      default:
        return false;
    }
  }
  return true;
}

// The manager of the application's thread.
QPointer<QNetworkAccessManager>& applicationManager() {
  static QPointer<QNetworkAccessManager> manager;
  return manager;
}

// Called from the application's destructor while the application is still whole. Left to go
// with the application's children, the manager would stop its transport thread only after the
// application had torn itself down, and that thread, still delivering its last events, would
// take the program down on its way out.
void dropApplicationManager() { delete applicationManager().data(); }

// One manager per thread; the application thread's goes with the application (above).
QNetworkAccessManager& sharedManager() {
  // Qt's thread storage rather than a thread_local: with MinGW's emulated thread-local storage
  // the destructor of a thread_local can run after its storage is freed, and the thread would
  // crash on its way out.
  static QThreadStorage<QPointer<QNetworkAccessManager>> managers;
  QPointer<QNetworkAccessManager>& current = managers.localData();
  if (!current) {
    QObject* owner = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread()) owner = nullptr;
    current = new QNetworkAccessManager(owner);
    current->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (owner) {
      applicationManager() = current;
      qAddPostRoutine(dropApplicationManager);
    }
  }
  return *current;
}

TransferError transferErrorOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::NoError: return TransferError::None;
    case QNetworkReply::HostNotFoundError: return TransferError::HostNotFound;
    case QNetworkReply::ConnectionRefusedError: return TransferError::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError: return TransferError::RemoteClosed;
    case QNetworkReply::TimeoutError: return TransferError::TimedOut;
    case QNetworkReply::SslHandshakeFailedError: return TransferError::Handshake;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: return TransferError::Unreachable;
    case QNetworkReply::OperationCanceledError: return TransferError::Cancelled;
    default: return TransferError::Other;
  }
}

// Handlers are called through a copy: the owner may delete the exchange (and so the handlers)
// from inside one.
void call(const std::function<void()>& handler) {
  if (!handler) return;
  const auto copy = handler;
  copy();
}

// The most room an announced body length takes ahead of the bytes.
constexpr qint64 kReserveAtMost = qint64(256) * 1024 * 1024;

class Exchange : public QObject {
 public:
  Exchange(const HttpRequest& request, const ExchangeOptions& options, ExchangeHandlers handlers)
      : handlers_(std::move(handlers)) {
    QNetworkRequest nr(request.url);
    for (const auto& h : request.headers) nr.setRawHeader(h.first, h.second);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.followRedirects
                                                                  ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                  : QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager* manager = &sharedManager();
    if (options.ownConnection) manager = own_ = new QNetworkAccessManager;
    reply_ = manager->sendCustomRequest(nr, request.method, request.body);
    if (options.maxBodyBytes > 0) {
      maxBody_ = options.maxBodyBytes;
      // The transport reads no further ahead than this, so a large or endless body neither
      // piles up in memory nor floods the event loop; what it read is taken as it comes.
      reply_->setReadBufferSize(std::min<qint64>(maxBody_ + 1, 256 * 1024));
      // Said again once the transfer exists on the transport's thread (said before, only the
      // reply's own buffer heard it), before any byte of the answer can have come.
      QMetaObject::invokeMethod(
          this, [this] { reply_->setReadBufferSize(reply_->readBufferSize()); }, Qt::QueuedConnection);
      connect(reply_, &QNetworkReply::readyRead, this, [this] {
        // Room for the largest body allowed is taken once: pages are only used as bytes come,
        // and the body is never copied into a larger buffer on the way.
        if (body_.capacity() <= maxBody_) body_.reserve(maxBody_ + 1);
        body_ += reply_->read(maxBody_ + 1 - body_.size());
        if (body_.size() > maxBody_) refuseBody();
      });
    } else {
      // The body is taken as it comes, a few kilobytes an event: a reply of tens of megabytes is
      // then never held twice (the transport's buffer and the body), nor copied in one go when
      // it ends, which would hold the window still.
      connect(reply_, &QNetworkReply::readyRead, this, [this] { body_ += reply_->readAll(); });
    }
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
      bool known = false;
      const qint64 announced = reply_->rawHeader("content-length").trimmed().toLongLong(&known);
      if (maxBody_ > 0 && known && announced > maxBody_) return refuseBody();
      // An announced length is room taken once, not a body grown by copies; a lying peer gets no
      // more room than a sensible reply needs.
      const QByteArray encoding = reply_->rawHeader("content-encoding").trimmed().toLower();
      if (maxBody_ == 0 && known && announced > body_.capacity() && announced <= kReserveAtMost &&
          (encoding.isEmpty() || encoding == "identity"))
        body_.reserve(announced);
      const auto metaData = handlers_.metaData, progress = handlers_.progress;
      call(metaData);
      call(progress);
    });
    connect(reply_, &QNetworkReply::uploadProgress, this, [this] { call(handlers_.progress); });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this] { call(handlers_.progress); });
    connect(reply_, &QNetworkReply::finished, this, [this] { call(handlers_.finished); });
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
      if (onlyIssuerOfPinnedUnknown(errors, reply_->sslConfiguration().peerCertificate()))
        reply_->ignoreSslErrors(errors);
    });
  }

  ~Exchange() override {
    // Deleted later: the owner may be inside one of the reply's signals. An exchange that
    // outlives the application's manager finds its reply gone with it.
    if (reply_) {
      reply_->disconnect(this);
      if (!reply_->isFinished()) reply_->abort();
      reply_->deleteLater();
    }
    if (own_) own_->deleteLater();
  }

  void abort() { reply_->abort(); }

  // Gives the transfer up as too large. The last thing a handler does: ending the reply calls
  // `finished`, whose owner may delete this exchange.
  void refuseBody() {
    tooLarge_ = true;
    body_ = QByteArray();
    reply_->abort();
  }

  ExchangeState state() {
    ExchangeState s;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) s.status = status.toInt();
    s.reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& pair : reply_->rawHeaderPairs()) s.headers.append(pair);
    s.finished = reply_->isFinished();
    if (s.finished && !tooLarge_ && reply_->isOpen()) {
      body_ += reply_->readAll();
      s.body = body_;
    }
    s.error = tooLarge_ ? TransferError::TooLarge : transferErrorOf(reply_->error());
    s.connectionError = reply_->error() != QNetworkReply::NoError && int(reply_->error()) < 200;
    if (reply_->error() != QNetworkReply::NoError) s.errorText = reply_->errorString();
    return s;
  }

 private:
  ExchangeHandlers handlers_;
  QPointer<QNetworkReply> reply_;
  QNetworkAccessManager* own_ = nullptr;
  QByteArray body_;
  qint64 maxBody_ = 0;
  bool tooLarge_ = false;
};

QObject* startExchange(const HttpRequest& request, const ExchangeOptions& options, ExchangeHandlers handlers) {
  return new Exchange(request, options, std::move(handlers));
}

void abortExchange(QObject* exchange) { static_cast<Exchange*>(exchange)->abort(); }

ExchangeState exchangeState(QObject* exchange) { return static_cast<Exchange*>(exchange)->state(); }

bool trustPem(const QByteArray& pem) {
  const auto certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  if (certificates.isEmpty()) return false;
  auto config = QSslConfiguration::defaultConfiguration();
  auto cas = config.caCertificates();
  cas += certificates;
  config.setCaCertificates(cas);
  QSslConfiguration::setDefaultConfiguration(config);
  const QMutexLocker locker(&pinnedLock);
  pinnedCertificates() += certificates;
  return true;
}

class WebSocket : public QObject {
 public:
  WebSocket(const QUrl& url, WebSocketHandlers handlers)
      : handlers_(std::move(handlers)), socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    connect(socket_, &QWebSocket::connected, this, [this] { call(handlers_.connected); });
    connect(socket_, &QWebSocket::disconnected, this, [this] { call(handlers_.disconnected); });
    connect(socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { call(handlers_.failed); });
    connect(socket_, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      if (onlyIssuerOfPinnedUnknown(errors, socket_->sslConfiguration().peerCertificate()))
        socket_->ignoreSslErrors(errors);
    });
    connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
      if (!handlers_.text) return;
      const auto handler = handlers_.text;
      handler(text);
    });
    socket_->open(url);
  }

  void send(const QString& text) { socket_->sendTextMessage(text); }

  void close(bool graceful) {
    socket_->disconnect(this);
    if (graceful) socket_->close();
    else socket_->abort();
    deleteLater();
  }

 private:
  WebSocketHandlers handlers_;
  QWebSocket* socket_;
};

QObject* openWebSocket(const QUrl& url, WebSocketHandlers handlers) { return new WebSocket(url, std::move(handlers)); }
void sendWebSocketText(QObject* socket, const QString& text) { static_cast<WebSocket*>(socket)->send(text); }
void closeWebSocket(QObject* socket, bool graceful) { static_cast<WebSocket*>(socket)->close(graceful); }

const NetModule table = {
    startExchange,
    abortExchange,
    exchangeState,
    trustPem,
    openWebSocket,
    sendWebSocketText,
    closeWebSocket,
    parts::createLoopbackServer,
    parts::listenLoopback,
    parts::closeLoopback,
    parts::loopbackConnections,
};

}  // namespace
}  // namespace tx::net

const tx::net::NetModule* talvorix_net_module() { return &tx::net::table; }
