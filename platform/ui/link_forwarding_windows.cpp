// The link hand-over of LinkForwardingServer on Windows: a named pipe that only this user may open,
// with the same wire form and limits as the Unix socket (link_forwarding.cpp).
//
// Plain Win32 pipe calls rather than Qt's local sockets: this runs before the first frame, and Qt
// Network (with what it loads) would then be loaded by every start, not only once the client first
// talks to the backend. Every read, write and wait for a client is overlapped and watched by the
// event loop, so neither side ever holds up the window.
#include "platform/ui/link_forwarding.h"

#include "platform/ui/deep_links.h"

#include <windows.h>

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWinEventNotifier>
#include <memory>
#include <string>

namespace {
Q_LOGGING_CATEGORY(lcPipeForwarding, "talvorix.links")
constexpr qint64 maxPipeLine = 8 * 1024;
constexpr qint64 maxPipeMessage = 64 * 1024;
constexpr qint64 maxPipeReply = 256;
constexpr DWORD pipeBufferSize = 16 * 1024;
// A later start writes its message right after connecting; one that stays silent is let go.
constexpr tx::milliseconds pipeConnectionLimit(10000);
// Every instance of a running client's pipe is serving another start: asked for again shortly.
constexpr tx::milliseconds pipeBusyRetry(10);

std::wstring pipePath(const QString& name) {
  return (QStringLiteral("\\\\.\\pipe\\") + name).toStdWString();
}

// The end marker is an empty line: a newline first, or two in a row.
qsizetype endOfMessage(const QByteArray& bytes) {
  if (bytes.startsWith('\n')) return 0;
  const qsizetype at = bytes.indexOf("\n\n");
  return at < 0 ? -1 : at + 1;
}

// One overlapped operation on a pipe at a time: its event, and what it moves. Whatever is pending
// when it goes is cancelled and waited for (at once, as cancelled), so the system never writes
// into freed memory.
struct PipeOperation {
  PipeOperation() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~PipeOperation() {
    cancel();
    if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  }
  PipeOperation(const PipeOperation&) = delete;
  PipeOperation& operator=(const PipeOperation&) = delete;

  bool valid() const { return overlapped.hEvent != nullptr; }
  // The call's own result: true when the operation completed or is under way.
  bool started(HANDLE pipe, BOOL result) {
    if (!result && GetLastError() != ERROR_IO_PENDING) return false;
    handle = pipe;
    pending = true;
    return true;
  }
  // Once the event is set: the bytes moved, or -1 when the operation failed (the other end gone).
  qint64 finish() {
    if (!pending) return -1;
    pending = false;
    DWORD moved = 0;
    return GetOverlappedResult(handle, &overlapped, &moved, FALSE) ? qint64(moved) : -1;
  }
  void cancel() {
    if (!pending) return;
    pending = false;
    DWORD moved = 0;
    CancelIoEx(handle, &overlapped);
    GetOverlappedResult(handle, &overlapped, &moved, TRUE);
  }
  bool read(HANDLE pipe) {
    ResetEvent(overlapped.hEvent);
    return started(pipe, ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped));
  }
  // The bytes are kept here until the write is done.
  bool write(HANDLE pipe, QByteArray bytes) {
    ResetEvent(overlapped.hEvent);
    outgoing = std::move(bytes);
    return started(pipe, WriteFile(pipe, outgoing.constData(), DWORD(outgoing.size()), nullptr, &overlapped));
  }
  // The event may be seen set again once the operation it told of has been taken: only a
  // finished operation counts.
  bool done() const { return pending && HasOverlappedIoCompleted(&overlapped); }

  OVERLAPPED overlapped{};
  HANDLE handle = nullptr;
  bool pending = false;
  char buffer[4096];
  QByteArray outgoing;
};

// The notifier that told of an operation goes on the next turn of the event loop: the waiting
// coroutine is resumed from inside its notification.
struct LaterDeleted {
  void operator()(QWinEventNotifier* notifier) const {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
};

// Waits until the operation is done; false once the deadline has passed.
QCoro::Task<bool> pipeOperationDone(const PipeOperation& operation, const QTimer& deadline) {
  if (operation.done()) co_return true;
  if (!deadline.isActive()) co_return false;
  tx::Completer<bool> done;
  const std::unique_ptr<QWinEventNotifier, LaterDeleted> notifier(new QWinEventNotifier(operation.overlapped.hEvent));
  QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), [&operation, done]() mutable {
    if (operation.done()) done.complete(true);
  });
  QObject::connect(&deadline, &QTimer::timeout, notifier.get(), [done]() mutable { done.complete(false); });
  co_return co_await done;
}

// Only this user may open the pipe (or make further instances of it): another user's process
// cannot hand links to this client. Empty when the user's identity cannot be read.
class OwnerOnlyAccess {
 public:
  OwnerOnlyAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_ = std::make_unique<char[]>(size);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.get(), size, &size);
    CloseHandle(token);
    if (!known) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_ = std::make_unique<char[]>(aclSize);
    auto* acl = reinterpret_cast<PACL>(acl_.get());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
      return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::unique_ptr<char[]> user_;
  std::unique_ptr<char[]> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// The mark that a live client serves the name: a kernel object of the name's own, which the system
// removes with its last handle, so none is left behind by a client that died. (Not the pipe's
// first-instance flag: wine lets a second server make a first instance beside a live one.)
HANDLE claimPipeName(const QString& name) {
  OwnerOnlyAccess access;
  if (!access.attributes()) return nullptr;
  const HANDLE mark = CreateMutexW(access.attributes(), FALSE, (name + QStringLiteral("-served")).toStdWString().c_str());
  if (mark && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mark);
    return nullptr;
  }
  return mark;
}

// A new instance of the pipe, waiting for no one yet.
HANDLE newPipeInstance(const QString& name, bool first) {
  OwnerOnlyAccess access;
  if (!access.attributes()) return INVALID_HANDLE_VALUE;
  return CreateNamedPipeW(pipePath(name).c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, pipeBufferSize, pipeBufferSize, 0, access.attributes());
}
}  // namespace

namespace tx {

// One instance of the pipe: it waits for a later start, reads its message up to the end marker,
// answers, and goes once that start has closed its end (or at the time limit). The server keeps
// one instance waiting at all times.
class LinkForwardingServer::Connection : public QObject {
 public:
  Connection(HANDLE pipe, LinkForwardingServer* server) : QObject(server), pipe_(pipe), server_(server) {
    notifier_.setHandle(operation_.overlapped.hEvent);
    QObject::connect(&notifier_, &QWinEventNotifier::activated, this, [this] { onSignalled(); });
    limit_.setSingleShot(true);
    QObject::connect(&limit_, &QTimer::timeout, this, &Connection::finish);
  }
  ~Connection() override { shut(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool waitForClient() {
    if (!operation_.valid()) return false;
    ResetEvent(operation_.overlapped.hEvent);
    stage_ = Stage::Waiting;
    // Overlapped, the call itself always answers "not yet" (or that a start is there already).
    const DWORD state = ConnectNamedPipe(pipe_, &operation_.overlapped) ? ERROR_IO_PENDING : GetLastError();
    if (state == ERROR_PIPE_CONNECTED) {
      // A start connected between the pipe's creation and this call: no operation tells of it.
      connectedAtOnce_ = true;
      SetEvent(operation_.overlapped.hEvent);
    } else if (state == ERROR_IO_PENDING) {
      operation_.handle = pipe_;
      operation_.pending = true;
    } else {
      return false;
    }
    notifier_.setEnabled(true);
    return true;
  }

 private:
  enum class Stage { Waiting, Reading, Answering, Closing };

  // The descriptor goes at once; the object on the next turn of the event loop, since this may
  // run inside one of its own notifications.
  void finish() {
    shut();
    deleteLater();
  }

  void shut() {
    notifier_.setEnabled(false);
    limit_.stop();
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    operation_.cancel();
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

  void readMore() {
    if (!operation_.read(pipe_)) finish();
  }

  void onSignalled() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    qint64 moved = 0;
    if (connectedAtOnce_) {
      connectedAtOnce_ = false;
    } else if (operation_.done()) {
      moved = operation_.finish();
    } else {
      return;
    }
    switch (stage_) {
      case Stage::Waiting: {
        // The next start finds another instance waiting, whatever becomes of this one.
        const QPointer<LinkForwardingServer> server = server_;
        if (server) server->onNewConnection();
        if (moved < 0) {
          finish();
          return;
        }
        stage_ = Stage::Reading;
        limit_.start(scaled(pipeConnectionLimit));
        readMore();
        return;
      }
      case Stage::Reading: {
        if (moved <= 0) {
          // Gone before its end marker: nothing to answer.
          finish();
          return;
        }
        received_.append(operation_.buffer, moved);
        const qsizetype end = endOfMessage(received_);
        if (end < 0) {
          if (received_.size() > maxPipeMessage) {
            qCDebug(lcPipeForwarding) << "dropped a message over" << maxPipeMessage << "bytes";
            finish();
          } else {
            readMore();
          }
          return;
        }
        if (end + 1 > maxPipeMessage) {
          qCDebug(lcPipeForwarding) << "dropped a message over" << maxPipeMessage << "bytes";
          finish();
          return;
        }
        deliver(received_.left(end));
        return;
      }
      case Stage::Answering:
        // The start reads the answer and closes its end; until then the answer stays in the pipe
        // (closing this end at once could take it away unread).
        if (moved < 0) {
          finish();
          return;
        }
        stage_ = Stage::Closing;
        readMore();
        return;
      case Stage::Closing:
        // Anything after the end marker is not read; the other end's close ends it.
        if (moved < 0) finish();
        else readMore();
        return;
    }
  }

  void deliver(const QByteArray& message) {
    received_.clear();
    QList<QUrl> links;
    for (const QByteArray& line : message.split('\n')) {
      if (line.isEmpty() || line.size() > maxPipeLine) continue;
      const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
      if (url.isValid() && server_ && url.scheme().compare(server_->scheme_, Qt::CaseInsensitive) == 0) links << url;
    }
    stage_ = Stage::Answering;
    if (!operation_.write(pipe_, QByteArrayLiteral("ok\n"))) {
      finish();
      return;
    }
    // A handler may end the server; this connection then goes with it.
    const QPointer<LinkForwardingServer> server = server_;
    if (!server) return;
    emit server->activationRequested();
    if (!server) return;
    qCDebug(lcPipeForwarding) << "a later start handed over" << links.size() << "link(s)";
    for (const QUrl& link : links) {
      if (!server) return;
      if (server->receiver_) server->receiver_->deliver(link);
    }
  }

  HANDLE pipe_;
  LinkForwardingServer* server_;
  PipeOperation operation_;
  QWinEventNotifier notifier_;
  QTimer limit_;
  QByteArray received_;
  Stage stage_ = Stage::Waiting;
  bool connectedAtOnce_ = false;
};

LinkForwardingServer::LinkForwardingServer(QString scheme, DeepLinkReceiver& receiver, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), receiver_(&receiver) {}

// The instances, waiting or serving, are children: they close with it, before the name is let go.
LinkForwardingServer::~LinkForwardingServer() {
  const QObjectList children = this->children();
  for (QObject* child : children) delete dynamic_cast<Connection*>(child);
  if (pipeOwner_) CloseHandle(pipeOwner_);
}

QString LinkForwardingServer::serverName(const QString& key) {
  const QByteArray user = qgetenv("USERNAME");
  const QByteArray digest = QCryptographicHash::hash(user + '\n' + key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("talvorix-") + QString::fromLatin1(digest.left(24));
}

bool LinkForwardingServer::listen(const QString& name) {
  if (!path_.isEmpty()) return false;
  const HANDLE mark = claimPipeName(name);
  if (!mark) {
    qCDebug(lcPipeForwarding) << "cannot listen on" << name << ": a live client serves it";
    return false;
  }
  const HANDLE pipe = newPipeInstance(name, true);
  if (pipe == INVALID_HANDLE_VALUE) {
    qCDebug(lcPipeForwarding) << "cannot listen on" << name << "error" << GetLastError();
    CloseHandle(mark);
    return false;
  }
  auto* first = new Connection(pipe, this);
  if (!first->waitForClient()) {
    delete first;
    CloseHandle(mark);
    return false;
  }
  pipeOwner_ = mark;
  pipeServer_ = first;
  path_ = QString::fromStdWString(pipePath(name));
  return true;
}

QString LinkForwardingServer::fullServerName() const { return path_; }

// The waiting instance has met a start: another instance takes over the waiting.
void LinkForwardingServer::onNewConnection() {
  pipeServer_ = nullptr;
  const QString name = path_.mid(QStringLiteral("\\\\.\\pipe\\").size());
  const HANDLE pipe = newPipeInstance(name, false);
  if (pipe == INVALID_HANDLE_VALUE) {
    qCWarning(lcPipeForwarding) << "links from later starts cannot be received: error" << GetLastError();
    return;
  }
  auto* next = new Connection(pipe, this);
  if (!next->waitForClient()) {
    delete next;
    qCWarning(lcPipeForwarding) << "links from later starts cannot be received";
    return;
  }
  pipeServer_ = next;
}

// The socket form's steps; the pipe's instances do their own.
void LinkForwardingServer::onReadable(Connection*) {}
void LinkForwardingServer::sendReply(Connection*) {}

QCoro::Task<bool> LinkForwardingServer::forwardToRunning(QString name, QStringList arguments, milliseconds limit) {
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(scaled(limit));
  const std::wstring path = pipePath(name);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    // Identification only: the running client learns who sent the links, and cannot act as them.
    pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    // A name nobody listens on fails at once; waiting out the limit would slow every first start.
    if (GetLastError() != ERROR_PIPE_BUSY) co_return false;
    co_await delay(pipeBusyRetry);
    if (!deadline.isActive()) co_return false;
  }
  // Closed on every way out, a coroutine destroyed while it waits included (after the operation,
  // declared below, has been cancelled).
  const std::unique_ptr<void, decltype(&CloseHandle)> owned(pipe, &CloseHandle);
  PipeOperation operation;
  if (!operation.valid()) co_return false;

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
  if (GetNamedPipeServerProcessId(pipe, &serverProcess)) AllowSetForegroundWindow(serverProcess);

  for (qsizetype sent = 0; sent < message.size();) {
    if (!operation.write(pipe, message.mid(sent))) co_return false;
    if (!co_await pipeOperationDone(operation, deadline)) co_return false;
    const qint64 moved = operation.finish();
    if (moved <= 0) co_return false;
    sent += moved;
  }
  QByteArray reply;
  while (!reply.contains('\n') && reply.size() < maxPipeReply) {
    if (!operation.read(pipe)) break;
    if (!co_await pipeOperationDone(operation, deadline)) co_return false;
    const qint64 moved = operation.finish();
    if (moved <= 0) break;
    reply.append(operation.buffer, moved);
  }
  co_return reply.startsWith("ok\n");
}

}  // namespace tx
