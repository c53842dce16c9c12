#include "loopback_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tx {

namespace {
QByteArray headerOrEmpty(const HttpHeaders& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second.isNull() ? QByteArray("") : h.second;
  return {};
}

QByteArray reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}
}  // namespace

QByteArray LoopbackRequest::header(const QByteArray& name) const { return headerOrEmpty(headers, name); }
bool LoopbackRequest::hasHeader(const QByteArray& name) const { return !headerOrEmpty(headers, name).isNull(); }
QString LoopbackRequest::queryValue(const QString& name) const {
  if (!query.hasQueryItem(name)) return {};
  return query.queryItemValue(name, QUrl::FullyDecoded);
}

void LoopbackResponse::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  headers.append({name, value});
}
QByteArray LoopbackResponse::header(const QByteArray& name) const { return headerOrEmpty(headers, name); }

struct LoopbackHttpServer::Connection {
  QByteArray head;
  bool answered = false;
  QByteArray body;  // shares the handler's bytes
  qint64 next = 0, end = 0;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

void LoopbackHttpServer::listen() {
  if (server_->isListening()) return;
  if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0))
    throw SocketException(QStringLiteral("Failed to create server socket: %1").arg(server_->errorString()));
}

quint16 LoopbackHttpServer::port() const { return server_->serverPort(); }
bool LoopbackHttpServer::isListening() const { return server_->isListening(); }

void LoopbackHttpServer::close() {
  server_->close();
  const auto sockets = connections_.keys();
  for (QTcpSocket* s : sockets) drop(s);
}

void LoopbackHttpServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connections_.insert(socket, new Connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
      if (error != QAbstractSocket::RemoteHostClosedError) drop(socket);
    });
    if (socket->bytesAvailable() > 0) onReadable(socket);
  }
}

void LoopbackHttpServer::drop(QTcpSocket* socket) {
  Connection* c = connections_.take(socket);
  if (!c) return;
  delete c;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket) {
  Connection* c = connections_.value(socket);
  if (!c || c->answered) {
    if (socket->isOpen()) socket->readAll();  // a request body nobody asked for
    return;
  }
  c->head += socket->readAll();
  const int endOfHead = c->head.indexOf("\r\n\r\n");
  if (endOfHead < 0) {
    if (c->head.size() > maxHeadBytes) drop(socket);
    return;
  }
  const QList<QByteArray> lines = c->head.left(endOfHead).split('\n');
  const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
  LoopbackRequest request;
  request.peer = socket->peerAddress();
  if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
    c->answered = true;
    const QByteArray out = "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
    socket->write(out);
    socket->disconnectFromHost();
    return;
  }
  request.method = start[0];
  const QByteArray target = start[1];
  const int q = target.indexOf('?');
  request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
  if (q >= 0) request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  c->answered = true;
  respond(socket, request);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const LoopbackRequest& request) {
  Connection* c = connections_.value(socket);
  LoopbackResponse response;
  try {
    response = handler_(request);
    if (response.offset < 0 || response.length < 0 || response.offset + response.length > response.body.size())
      throw StateError(QStringLiteral("reply slice outside its bytes"));
  } catch (...) {
    response = LoopbackResponse();
    response.status = 500;
    response.setHeader("content-length", "0");
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  if (response.header("content-length").isNull()) response.setHeader("content-length", QByteArray::number(response.length));
  for (const auto& h : response.headers) head += h.first + ": " + h.second + "\r\n";
  head += "connection: close\r\n\r\n";
  c->body = response.body;
  c->next = response.offset;
  c->end = response.offset + response.length;
  if (socket->write(head) < 0) {
    drop(socket);
    return;
  }
  pump(socket);
}

// Writes the next piece of the body once the socket has room, so a large reply never sits in the
// socket's buffer as a whole copy.
void LoopbackHttpServer::pump(QTcpSocket* socket) {
  Connection* c = connections_.value(socket);
  if (!c || !c->answered) return;
  while (c->next < c->end && socket->bytesToWrite() < writeChunk) {
    const qint64 n = std::min(writeChunk, c->end - c->next);
    const qint64 written = socket->write(c->body.constData() + c->next, n);
    if (written <= 0) {
      drop(socket);
      return;
    }
    c->next += written;
  }
  if (c->next >= c->end && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
    socket->disconnectFromHost();
  }
}

}  // namespace tx
