#include "platform/ui/link_forwarding.h"

#include "platform/ui/deep_links.h"

#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcForwarding, "talvorix.links")
constexpr qint64 maxLine = 8 * 1024;
constexpr qint64 maxMessage = 64 * 1024;
// A socket path fills a fixed field of the address (108 bytes on Linux, with its terminator).
constexpr qsizetype maxSocketPath = 100;

// The session's runtime folder when it is this user's and no one else's; empty otherwise.
QString privateRuntimeFolder() {
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/'))) return {};
  struct stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return QDir::cleanPath(folder);
}
}  // namespace

namespace tx {

LinkForwardingServer::LinkForwardingServer(QString scheme, DeepLinkReceiver& receiver, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), receiver_(&receiver), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &LinkForwardingServer::onNewConnection);
}

LinkForwardingServer::~LinkForwardingServer() = default;

QString LinkForwardingServer::serverName(const QString& key) {
  const QByteArray user = qgetenv("USER");
  const QByteArray digest = QCryptographicHash::hash(user + '\n' + key.toUtf8(), QCryptographicHash::Sha256).toHex();
  const QString name = QStringLiteral("talvorix-") + QString::fromLatin1(digest.left(24));
  // The user's runtime folder is the user's alone, so a socket there needs no access rights of its
  // own. One in the shared temporary folder does, and Qt binds it in a folder it makes and removes
  // again: a removal that can wait on the disk at every start.
  const QString runtime = privateRuntimeFolder();
  const QString inRuntime = runtime + QLatin1Char('/') + name;
  return !runtime.isEmpty() && QFile::encodeName(inRuntime).size() < maxSocketPath ? inRuntime : name;
}

bool LinkForwardingServer::listen(const QString& name) {
  // A bare name lies in the shared temporary folder: the socket itself is then made private.
  server_->setSocketOptions(name.startsWith(QLatin1Char('/')) ? QLocalServer::NoOptions : QLocalServer::UserAccessOption);
  if (server_->listen(name)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Only reached after forwarding found nobody answering: the name is a leftover.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

QString LinkForwardingServer::fullServerName() const { return server_->fullServerName(); }

void LinkForwardingServer::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

void LinkForwardingServer::onReadyRead(QLocalSocket* socket) {
  if (socket->bytesAvailable() > maxMessage || socket->property("tooLong").toBool()) {
    socket->setProperty("tooLong", true);
    socket->abort();
    return;
  }
  // Wait for the end marker before handling any line.
  const QByteArray buffered = socket->peek(socket->bytesAvailable());
  if (!buffered.startsWith('\n') && !buffered.contains("\n\n")) return;
  QList<QUrl> links;
  while (socket->canReadLine()) {
    QByteArray line = socket->readLine(maxLine + 2);
    if (line == "\n") break;
    line.chop(1);
    if (line.size() > maxLine) continue;
    const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(scheme_, Qt::CaseInsensitive) == 0) links << url;
  }
  socket->write("ok\n");
  socket->flush();
  emit activationRequested();
  qCDebug(lcForwarding) << "a later start handed over" << links.size() << "link(s)";
  for (const QUrl& link : links)
    if (receiver_) receiver_->deliver(link);
  socket->disconnectFromServer();
}

QCoro::Task<bool> LinkForwardingServer::forwardToRunning(QString name, QStringList arguments, milliseconds limit) {
  QLocalSocket socket;
  auto co = qCoro(socket);
  {
    // A name nobody listens on fails at once; waiting out the limit would slow every first start.
    Completer<bool> connected;
    QObject::connect(&socket, &QLocalSocket::connected, &socket, [connected]() mutable { connected.complete(true); });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket,
                     [connected](QLocalSocket::LocalSocketError) mutable { connected.complete(false); });
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &socket, [connected]() mutable { connected.complete(false); });
    limitTimer.start(scaled(limit));
    socket.connectToServer(name);
    if (!co_await connected) co_return false;
  }
  QByteArray message;
  for (const QString& argument : arguments) {
    QByteArray line = argument.toUtf8();
    line.replace('\n', ' ');
    if (line.isEmpty()) continue;
    message += line + '\n';
  }
  message += '\n';
  socket.write(message);
  QByteArray reply;
  while (!reply.contains('\n')) {
    if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) break;
    if (socket.bytesAvailable() == 0 && !co_await co.waitForReadyRead(milliseconds(scaled(limit)))) break;
    reply += socket.readAll();
  }
  co_return reply.startsWith("ok\n");
}

}  // namespace tx
