// The TCP side of LoopbackHttpServer: sockets, request heads, the handler's answer and the paced
// body writes.
#include "platform/net/net_module_parts.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>

namespace tx::net {

namespace {

// The reason phrase for the status line; a status outside this list, such as 204, goes out with
// the plain word "Status".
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

// Names are compared without case, as HTTP requires, so a handler's "Content-Length" counts as
// "content-length".
bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Serves one request per connection: accept() registers the socket, onReadable() gathers the head,
// respond() runs the handler, and pump() sends the body and then disconnects. A socket counts as
// live only while it has an entry in connections_, which is why the methods look it up again
// before acting.
class LoopbackServer : public QObject {
 public:
  LoopbackServer(LoopbackHttpServer::Handler handler, qint64 maxHeadBytes, qint64 writeChunk, QObject* parent)
      : QObject(parent),
        handler_(std::move(handler)),
        maxHeadBytes_(maxHeadBytes),
        writeChunk_(std::max<qint64>(writeChunk, 1)),
        server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
  }

  quint16 listen(QString* error) {
    // A second call changes nothing and gives the port already bound.
    if (server_->isListening()) return server_->serverPort();
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
      if (error) *error = server_->errorString();
      return 0;
    }
    return server_->serverPort();
  }

  void close() {
    server_->close();
    // The keys are copied first because drop() removes entries from the hash while the loop runs.
    const auto sockets = connections_.keys();
    for (QTcpSocket* s : sockets) drop(s);
  }

  int connections() const { return int(connections_.size()); }

 private:
  struct Connection {
    QByteArray head;
    bool answered = false;
    QByteArray body;  // shares the handler's bytes
    // Positions in `body`, `end` exclusive: offset 100 with length 50 gives next 100 and end 150.
    qint64 next = 0, end = 0;
  };

  void accept() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      connections_.insert(socket, Connection{});
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
      connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
      // A close by the peer is left to the disconnected handler; other errors drop the socket
      // here.
      connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) drop(socket);
      });
      // Bytes that came before readyRead was connected would otherwise wait for a signal that may
      // not come again.
      if (socket->bytesAvailable() > 0) onReadable(socket);
    }
  }

  void drop(QTcpSocket* socket) {
    // Removing the entry first makes a repeated call harmless. Deletion is deferred because drop()
    // can run inside one of the socket's own signals.
    if (!connections_.remove(socket)) return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }

  void onReadable(QTcpSocket* socket) {
    auto c = connections_.find(socket);
    if (c == connections_.end() || c->answered) {
      if (socket->isOpen()) socket->readAll();  // a request body nobody asked for
      return;
    }
    c->head += socket->readAll();
    // The search covers everything gathered so far, so a blank line split over two reads is still
    // found.
    const int endOfHead = c->head.indexOf("\r\n\r\n");
    if (endOfHead < 0) {
      if (c->head.size() > maxHeadBytes_) drop(socket);
      return;
    }
    // Set before the handler runs, so later bytes are discarded instead of being parsed as another
    // request.
    c->answered = true;
    // Splitting at the line feed leaves a carriage return on each line; trimmed() takes it off
    // below.
    const QList<QByteArray> lines = c->head.left(endOfHead).split('\n');
    c->head.clear();
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
      socket->write("HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    }
    LoopbackRequest request;
    request.method = start[0];
    const QByteArray target = start[1];
    const int q = target.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%20b?x=1" gives path "/a b" and query "x=1".
    request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    if (q >= 0) request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const int colon = line.indexOf(':');
      // Lines without a colon, or with nothing before it, are skipped.
      if (colon <= 0) continue;
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    request.peer = socket->peerAddress().toString();
    respond(socket, request);
  }

  void respond(QTcpSocket* socket, const LoopbackRequest& request) {
    LoopbackResponse response;
    // The handler runs app code that may close or delete this server before it returns.
    const QPointer<LoopbackServer> alive(this);
    bool answered = false;
    try {
      if (handler_) {
        response = handler_(request);
        answered = true;
      }
    } catch (...) {
    }
    if (!alive || !connections_.contains(socket)) return;
    const qint64 offset = response.offset, length = response.length;
    // Subtracting avoids an overflow in offset + length. With a body of 100 bytes, offset 90 and
    // length 20, 20 exceeds the 10 left and the answer becomes 500.
    if (!answered || offset < 0 || length < 0 || offset > response.body.size() ||
        length > response.body.size() - offset) {
      response = LoopbackResponse();
      response.status = 500;
      response.headers = {{"content-length", "0"}};
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    // A length the handler set itself is kept; otherwise the slice's length is announced, not the
    // whole body's.
    if (!hasHeader(response.headers, "content-length"))
      response.headers.append({"content-length", QByteArray::number(response.length)});
    for (const auto& h : response.headers) head += h.first + ": " + h.second + "\r\n";
    head += "connection: close\r\n\r\n";
    Connection& c = connections_[socket];
    c.body = response.body;
    c.next = response.offset;
    c.end = response.offset + response.length;
    if (socket->write(head) < 0) {
      drop(socket);
      return;
    }
    pump(socket);
  }

  // Writes the next piece of the body once the socket has room, so a large reply never sits in the
  // socket's buffer as a whole copy.
  void pump(QTcpSocket* socket) {
    auto c = connections_.find(socket);
    if (c == connections_.end() || !c->answered) return;
    // Less than one chunk pending allows one more, so the buffer stays below two chunks: with a
    // chunk of 64 and 63 bytes waiting, it grows to 127. Each bytesWritten signal resumes the
    // loop.
    while (c->next < c->end && socket->bytesToWrite() < writeChunk_) {
      const qint64 n = std::min(writeChunk_, c->end - c->next);
      const qint64 written = socket->write(c->body.constData() + c->next, n);
      if (written <= 0) {
        drop(socket);
        return;
      }
      c->next += written;
    }
    // Disconnecting waits until the buffer is empty; the state check keeps later signals from
    // starting it twice.
    if (c->next >= c->end && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
      socket->disconnectFromHost();
    }
  }

  LoopbackHttpServer::Handler handler_;
  const qint64 maxHeadBytes_;
  const qint64 writeChunk_;
  QTcpServer* server_;
  QHash<QTcpSocket*, Connection> connections_;
};

}  // namespace

namespace parts {

QObject* createLoopbackServer(LoopbackHttpServer::Handler handler, qint64 maxHeadBytes, qint64 writeChunk,
                              QObject* parent) {
  return new LoopbackServer(std::move(handler), maxHeadBytes, writeChunk, parent);
}

// The cast is unchecked: this and the two functions below take only an object made by
// createLoopbackServer().
quint16 listenLoopback(QObject* server, QString* error) { return static_cast<LoopbackServer*>(server)->listen(error); }

void closeLoopback(QObject* server) { static_cast<LoopbackServer*>(server)->close(); }

int loopbackConnections(QObject* server) { return static_cast<LoopbackServer*>(server)->connections(); }

}  // namespace parts

}  // namespace tx::net
