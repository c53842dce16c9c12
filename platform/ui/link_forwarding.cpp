#include "platform/ui/link_forwarding.h"

#include "platform/ui/deep_links.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcForwarding, "talvorix.links")
constexpr qint64 maxLine = 8 * 1024;
constexpr qint64 maxMessage = 64 * 1024;
// Anything longer than "ok" and its newline is not an answer of ours.
constexpr qint64 maxForwardingReply = 256;
// A socket path fills a fixed field of the address (108 bytes on Linux, with its terminator).
constexpr qsizetype maxSocketPath = 100;
// A later start writes its message right after connecting; one that stays silent is let go.
constexpr tx::milliseconds forwardingConnectionLimit(10000);
// Unix sockets do not wait for room in a full queue: the connection is simply asked for again.
constexpr tx::milliseconds forwardingConnectRetry(10);
// Out of descriptors: accepting again at once would only spin.
constexpr tx::milliseconds forwardingAcceptPause(100);

// The session's runtime folder when it is this user's and no one else's; empty otherwise.
QString privateRuntimeFolder() {
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/'))) return {};
  struct stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return QDir::cleanPath(folder);
}

// Where a name's socket lies; a bare name in the temporary folder, as Qt's local sockets put it,
// so that clients of earlier builds still meet this one.
QString forwardingSocketPath(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return name;
  return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

// False when the path does not fit the address: a path cut short would be another socket.
bool forwardingAddress(const QString& path, sockaddr_un& address) {
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.isEmpty() || encoded.contains('\0') || size_t(encoded.size()) >= sizeof(address.sun_path)) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  return true;
}

socklen_t forwardingAddressLength(const sockaddr_un& address) {
  return socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(address.sun_path) + 1);
}

int forwardingSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Closed on every way out, a coroutine destroyed while it waits included.
struct OwnedForwardingSocket {
  explicit OwnedForwardingSocket(int descriptor) : fd(descriptor) {}
  ~OwnedForwardingSocket() {
    if (fd >= 0) ::close(fd);
  }
  OwnedForwardingSocket(const OwnedForwardingSocket&) = delete;
  OwnedForwardingSocket& operator=(const OwnedForwardingSocket&) = delete;
  const int fd;
};

// With ownerOnly the file has rights for this user alone from its first moment, so no one else
// can reach it even briefly. The mask is the whole process's: the window is one system call, and
// a file another thread makes in it only comes out more private.
bool bindForwardingSocket(int fd, const sockaddr_un& address, bool ownerOnly) {
  const mode_t saved = ownerOnly ? ::umask(0077) : 0;
  const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), forwardingAddressLength(address));
  const int error = errno;
  if (ownerOnly) ::umask(saved);
  errno = error;
  return result == 0;
}

// A socket file whose client died refuses connections; a live client takes them (or has its
// queue full). The probe itself reads to the live client as a start that went away.
bool leftoverForwardingSocket(const sockaddr_un& address) {
  const OwnedForwardingSocket probe(forwardingSocket());
  if (probe.fd < 0) return false;
  if (::connect(probe.fd, reinterpret_cast<const sockaddr*>(&address), forwardingAddressLength(address)) == 0)
    return false;
  return errno == ECONNREFUSED || errno == ENOENT;
}

// Waits until the socket can be read or written; false once the deadline has passed.
QCoro::Task<bool> forwardingSocketReady(int fd, QSocketNotifier::Type type, const QTimer& deadline) {
  if (!deadline.isActive()) co_return false;
  tx::Completer<bool> ready;
  QSocketNotifier notifier(fd, type);
  QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [ready]() mutable { ready.complete(true); });
  QObject::connect(&deadline, &QTimer::timeout, &notifier, [ready]() mutable { ready.complete(false); });
  co_return co_await ready;
}
}  // namespace

namespace tx {

// A later start's connection: what it sent up to its end marker, then the answer going out.
class LinkForwardingServer::Connection : public QObject {
 public:
  Connection(int fd, LinkForwardingServer* server)
      : QObject(server), readable(fd, QSocketNotifier::Read), writable(fd, QSocketNotifier::Write), fd_(fd) {
    writable.setEnabled(false);
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, this, &Connection::finish);
    limit_.start(scaled(forwardingConnectionLimit));
  }
  ~Connection() override { shut(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  // The descriptor goes at once; the object on the next turn of the event loop, since this may
  // run inside one of its own notifiers.
  void finish() {
    shut();
    deleteLater();
  }

  QSocketNotifier readable;
  QSocketNotifier writable;
  QByteArray received;
  QByteArray reply;

 private:
  void shut() {
    if (fd_ < 0) return;
    readable.setEnabled(false);
    writable.setEnabled(false);
    limit_.stop();
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  QTimer limit_;
};

LinkForwardingServer::LinkForwardingServer(QString scheme, DeepLinkReceiver& receiver, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), receiver_(&receiver) {}

LinkForwardingServer::~LinkForwardingServer() {
  if (listener_ < 0) return;
  delete listenerNotifier_;
  // Only the file bound here: a later client may have taken the name over since. Removed before
  // the socket closes, so that no start in between finds a name that refuses it.
  const QByteArray path = QFile::encodeName(path_);
  struct stat info {};
  if (::lstat(path.constData(), &info) == 0 && quint64(info.st_dev) == device_ && quint64(info.st_ino) == inode_)
    ::unlink(path.constData());
  ::close(listener_);
  // Open connections close with their objects, the children of this one.
}

QString LinkForwardingServer::serverName(const QString& key) {
  const QByteArray user = qgetenv("USER");
  const QByteArray digest = QCryptographicHash::hash(user + '\n' + key.toUtf8(), QCryptographicHash::Sha256).toHex();
  const QString name = QStringLiteral("talvorix-") + QString::fromLatin1(digest.left(24));
  // The user's runtime folder is the user's alone, so a socket there needs no access rights of its
  // own. One in the shared temporary folder does, and gets them through the file mask at bind.
  const QString runtime = privateRuntimeFolder();
  const QString inRuntime = runtime + QLatin1Char('/') + name;
  return !runtime.isEmpty() && QFile::encodeName(inRuntime).size() < maxSocketPath ? inRuntime : name;
}

bool LinkForwardingServer::listen(const QString& name) {
  if (listener_ >= 0) return false;
  const QString path = forwardingSocketPath(name);
  sockaddr_un address;
  if (!forwardingAddress(path, address)) {
    qCWarning(lcForwarding) << "socket path does not fit a socket address:" << path;
    return false;
  }
  const int fd = forwardingSocket();
  if (fd < 0) return false;
  // A bare name lies in the shared temporary folder: the socket itself is then made private.
  const bool ownerOnly = !name.startsWith(QLatin1Char('/'));
  bool bound = bindForwardingSocket(fd, address, ownerOnly);
  if (!bound && errno == EADDRINUSE && leftoverForwardingSocket(address)) {
    ::unlink(address.sun_path);
    bound = bindForwardingSocket(fd, address, ownerOnly);
  }
  struct stat info {};
  const bool listening = bound && ::lstat(address.sun_path, &info) == 0 && ::listen(fd, SOMAXCONN) == 0;
  if (!listening) {
    if (bound) ::unlink(address.sun_path);
    ::close(fd);
    return false;
  }
  listener_ = fd;
  path_ = path;
  device_ = quint64(info.st_dev);
  inode_ = quint64(info.st_ino);
  listenerNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listenerNotifier_, &QSocketNotifier::activated, this, &LinkForwardingServer::onNewConnection);
  return true;
}

QString LinkForwardingServer::fullServerName() const { return path_; }

void LinkForwardingServer::onNewConnection() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      auto* connection = new Connection(fd, this);
      connect(&connection->readable, &QSocketNotifier::activated, connection,
              [this, connection] { onReadable(connection); });
      connect(&connection->writable, &QSocketNotifier::activated, connection,
              [this, connection] { sendReply(connection); });
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // The start waits in the queue meanwhile.
      listenerNotifier_->setEnabled(false);
      QTimer::singleShot(scaled(forwardingAcceptPause), this, [this] { listenerNotifier_->setEnabled(true); });
    }
    return;
  }
}

void LinkForwardingServer::onReadable(Connection* connection) {
  // The end marker is an empty line: a newline first, or two in a row.
  auto endOf = [](const QByteArray& bytes) -> qsizetype {
    if (bytes.startsWith('\n')) return 0;
    const qsizetype at = bytes.indexOf("\n\n");
    return at < 0 ? -1 : at + 1;
  };
  qsizetype end = -1;
  while (end < 0 && connection->received.size() <= maxMessage) {
    char chunk[16 * 1024];
    const ssize_t n = ::read(connection->fd(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      // Gone before its end marker: nothing to answer.
      connection->finish();
      return;
    }
    connection->received.append(chunk, n);
    end = endOf(connection->received);
  }
  if (end < 0 || end + 1 > maxMessage) {
    qCDebug(lcForwarding) << "dropped a message over" << maxMessage << "bytes";
    connection->finish();
    return;
  }
  connection->readable.setEnabled(false);
  QList<QUrl> links;
  for (const QByteArray& line : connection->received.left(end).split('\n')) {
    if (line.isEmpty() || line.size() > maxLine) continue;
    const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(scheme_, Qt::CaseInsensitive) == 0) links << url;
  }
  connection->received.clear();
  connection->reply = "ok\n";
  sendReply(connection);
  // A handler may end this server; the connection then goes with it.
  const QPointer<LinkForwardingServer> alive(this);
  emit activationRequested();
  if (!alive) return;
  qCDebug(lcForwarding) << "a later start handed over" << links.size() << "link(s)";
  for (const QUrl& link : links) {
    if (!alive) return;
    if (receiver_) receiver_->deliver(link);
  }
}

void LinkForwardingServer::sendReply(Connection* connection) {
  if (connection->fd() < 0) return;
  while (!connection->reply.isEmpty()) {
    // No SIGPIPE when the start has gone meanwhile: it would end this process.
    const ssize_t n =
        ::send(connection->fd(), connection->reply.constData(), size_t(connection->reply.size()), MSG_NOSIGNAL);
    if (n > 0) {
      connection->reply.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      connection->writable.setEnabled(true);
      return;
    }
    break;
  }
  connection->finish();
}

QCoro::Task<bool> LinkForwardingServer::forwardToRunning(QString name, QStringList arguments, milliseconds limit) {
  sockaddr_un address;
  if (!forwardingAddress(forwardingSocketPath(name), address)) co_return false;
  const OwnedForwardingSocket socket(forwardingSocket());
  if (socket.fd < 0) co_return false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(scaled(limit));
  // A name nobody listens on (no file, or one its client left behind) fails at once; waiting out
  // the limit would slow every first start.
  for (;;) {
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), forwardingAddressLength(address)) == 0) break;
    if (errno == EAGAIN) {
      co_await delay(forwardingConnectRetry);
      if (!deadline.isActive()) co_return false;
      continue;
    }
    if (errno != EINPROGRESS && errno != EINTR) co_return false;
    if (!co_await forwardingSocketReady(socket.fd, QSocketNotifier::Write, deadline)) co_return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) co_return false;
    break;
  }
  QByteArray message;
  for (const QString& argument : arguments) {
    QByteArray line = argument.toUtf8();
    line.replace('\n', ' ');
    if (line.isEmpty()) continue;
    message += line + '\n';
  }
  message += '\n';
  for (qsizetype sent = 0; sent < message.size();) {
    const ssize_t n = ::send(socket.fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!co_await forwardingSocketReady(socket.fd, QSocketNotifier::Write, deadline)) co_return false;
      continue;
    }
    co_return false;
  }
  QByteArray reply;
  while (!reply.contains('\n') && reply.size() < maxForwardingReply) {
    char chunk[64];
    const ssize_t n = ::read(socket.fd, chunk, sizeof chunk);
    if (n > 0) {
      reply.append(chunk, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!co_await forwardingSocketReady(socket.fd, QSocketNotifier::Read, deadline)) co_return false;
      continue;
    }
    break;
  }
  co_return reply.startsWith("ok\n");
}

}  // namespace tx
