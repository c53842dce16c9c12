// The link hand-over of LinkForwardingServer on Windows: a named pipe that only this user may open
// (QLocalServer with user access), with the same wire form and limits as the Unix socket
// (link_forwarding.cpp).
#include "platform/ui/link_forwarding.h"

#include "platform/ui/deep_links.h"

#include <windows.h>

#include <QCryptographicHash>
#include <algorithm>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcPipeForwarding, "talvorix.links")
constexpr qint64 maxPipeLine = 8 * 1024;
constexpr qint64 maxPipeMessage = 64 * 1024;
constexpr qint64 maxPipeReply = 256;
// A later start writes its message right after connecting; one that stays silent is let go.
constexpr int pipeConnectionLimitMs = 10000;

// The end marker is an empty line: a newline first, or two in a row.
qsizetype endOfMessage(const QByteArray& bytes) {
  if (bytes.startsWith('\n')) return 0;
  const qsizetype at = bytes.indexOf("\n\n");
  return at < 0 ? -1 : at + 1;
}
}  // namespace

namespace tx {

LinkForwardingServer::LinkForwardingServer(QString scheme, DeepLinkReceiver& receiver, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), receiver_(&receiver) {}

LinkForwardingServer::~LinkForwardingServer() { delete pipeServer_; }

QString LinkForwardingServer::serverName(const QString& key) {
  const QByteArray user = qgetenv("USERNAME");
  const QByteArray digest = QCryptographicHash::hash(user + '\n' + key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("talvorix-") + QString::fromLatin1(digest.left(24));
}

bool LinkForwardingServer::listen(const QString& name) {
  if (pipeServer_) return false;
  auto* server = new QLocalServer(this);
  // Only this user may open the pipe: another user's process cannot hand links to this client.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // A pipe of that name held by a live client makes listen fail; none is left behind by a client
  // that died (the system removes a pipe with its last handle).
  if (!server->listen(name)) {
    qCDebug(lcPipeForwarding) << "cannot listen on" << name << server->errorString();
    delete server;
    return false;
  }
  pipeServer_ = server;
  path_ = server->fullServerName();
  connect(server, &QLocalServer::newConnection, this, &LinkForwardingServer::onNewConnection);
  return true;
}

QString LinkForwardingServer::fullServerName() const { return path_; }

// Connection, onReadable and sendReply belong to the socket form; the pipe's connections are
// handled here whole.
void LinkForwardingServer::onNewConnection() {
  auto* server = static_cast<QLocalServer*>(pipeServer_);
  while (QLocalSocket* socket = server->nextPendingConnection()) {
    socket->setParent(this);
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, [socket] { socket->abort(); });
    limit->start(pipeConnectionLimitMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QByteArray received = socket->property("received").toByteArray();
      received += socket->read(maxPipeMessage + 1 - received.size());
      const qsizetype end = endOfMessage(received);
      if (end < 0) {
        if (received.size() > maxPipeMessage) {
          qCDebug(lcPipeForwarding) << "dropped a message over" << maxPipeMessage << "bytes";
          socket->abort();
        } else {
          socket->setProperty("received", received);
        }
        return;
      }
      socket->setProperty("received", QByteArray());
      disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
      QList<QUrl> links;
      for (const QByteArray& line : received.left(end).split('\n')) {
        if (line.isEmpty() || line.size() > maxPipeLine) continue;
        const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(scheme_, Qt::CaseInsensitive) == 0) links << url;
      }
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      const QPointer<LinkForwardingServer> alive(this);
      emit activationRequested();
      if (!alive) return;
      for (const QUrl& link : links) {
        if (!alive) return;
        if (receiver_) receiver_->deliver(link);
      }
    });
  }
}

void LinkForwardingServer::onReadable(Connection*) {}
void LinkForwardingServer::sendReply(Connection*) {}

QCoro::Task<bool> LinkForwardingServer::forwardToRunning(QString name, QStringList arguments, milliseconds limit) {
  QLocalSocket socket;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(scaled(limit));
  socket.connectToServer(name);
  // A name nobody listens on fails at once.
  if (socket.state() != QLocalSocket::ConnectedState) {
    if (socket.state() == QLocalSocket::UnconnectedState) co_return false;
    if (!socket.waitForConnected(std::max(1, int(deadline.remainingTime())))) co_return false;
  }
  QByteArray message;
  for (const QString& argument : arguments) {
    QByteArray line = argument.toUtf8();
    line.replace('\n', ' ');
    if (line.isEmpty()) continue;
    message += line + '\n';
  }
  message += '\n';
  // The user started this one: the running client may then take the foreground when it brings
  // its window back (Windows refuses it to a program in the background otherwise).
  ULONG serverProcess = 0;
  if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverProcess))
    AllowSetForegroundWindow(serverProcess);
  socket.write(message);
  if (!socket.waitForBytesWritten(std::max(1, int(deadline.remainingTime())))) co_return false;
  QByteArray reply;
  while (!reply.contains('\n') && reply.size() < maxPipeReply) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(std::max(1, int(deadline.remainingTime()))))
      break;
    reply += socket.read(maxPipeReply);
  }
  co_return reply.startsWith("ok\n");
}

}  // namespace tx
