#include "app/main/window_frame.h"
#include "platform/ui/deep_links.h"
#include "platform/ui/link_forwarding.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A limit no run of a test waits out (CTest ends a test after two minutes): a call given it ends
// only by what the test is about.
const tx::milliseconds kBeyondTheTest(10 * 60 * 1000);

sockaddr_un addressOf(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(), std::min(size_t(encoded.size()), sizeof(address.sun_path) - 1));
  return address;
}

// A bound unix socket of the test's own; with a queue it takes connections but never answers.
int bindSocketAt(const QString& path, bool withQueue) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (withQueue && ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A later start written by hand, to send what forwardToRunning never would.
class RawPeer {
 public:
  explicit RawPeer(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = addressOf(path);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  bool connected() const { return connected_; }

  // The bytes go out whole (unless the server drops the connection), then the server gets a
  // turn of its own before the next piece.
  void send(const QByteArray& bytes) {
    const QDeadlineTimer deadline(5000);
    for (qsizetype sent = 0; sent < bytes.size() && !deadline.hasExpired();) {
      const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
      if (n > 0) sent += n;
      else if (n < 0 && errno == EAGAIN) QTest::qWait(5);
      else return;
    }
    QTest::qWait(20);
  }
  void endWriting() { ::shutdown(fd_, SHUT_WR); }
  // Everything the server sends until it closes the connection.
  QByteArray readUntilClosed(int limitMs = 5000) {
    QByteArray reply;
    const QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired()) {
      char chunk[256];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) reply.append(chunk, n);
      else if (n < 0 && errno == EAGAIN) QTest::qWait(5);
      else return reply;
    }
    return reply + "(still open)";
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace

class TstLinkForwarding : public QObject {
  Q_OBJECT
  static QString uniqueName() {
    return QStringLiteral("talvorix-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  }
  // A folder with a short path: a socket's path has to fit a fixed field.
  static QString shortFolderTemplate() { return QDir::tempPath() + QStringLiteral("/txlf-XXXXXX"); }

 private slots:
  // A later start hands its links over; only links of the client's scheme are delivered.
  void linksReachTheRunningClient() {
    tx::DeepLinkReceiver receiver;
    QSignalSpy links(&receiver, &tx::DeepLinkReceiver::linkReceived);
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QSignalSpy activations(&server, &tx::LinkForwardingServer::activationRequested);
    const QString name = uniqueName();
    QVERIFY(server.listen(name));
    // Where clients of earlier builds look for a bare name.
    QCOMPARE(server.fullServerName(), QDir(QDir::tempPath()).filePath(name));

    const QStringList arguments = {QStringLiteral("talvorix://reset-password?code=abc123"),
                                   QStringLiteral("https://elsewhere.example/x"), QStringLiteral("--flag")};
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, arguments)));
    QTRY_COMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=abc123")));
    QCOMPARE(activations.size(), 1);

    // A start without links still brings the running client up.
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
    QTRY_COMPARE(activations.size(), 2);
    QCOMPARE(links.size(), 1);
  }

  // The user starts the client again to get its window: a running window in the task bar comes
  // back as it was left (a maximised one stays maximised) and to the front.
  void handOverBringsAMinimisedWindowBack_data() {
    QTest::addColumn<Qt::WindowStates>("left");
    QTest::addColumn<Qt::WindowStates>("back");
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("minimised from maximised") << (Qt::WindowMinimized | Qt::WindowMaximized)
                                              << Qt::WindowStates(Qt::WindowMaximized);
  }
  void handOverBringsAMinimisedWindowBack() {
    QFETCH(Qt::WindowStates, left);
    QFETCH(Qt::WindowStates, back);
    QWidget window;
    QWidget other;
    window.show();
    other.show();
    window.setWindowState(left);
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(window.isMinimized());

    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    connect(&server, &tx::LinkForwardingServer::activationRequested, &window, [&window] { bringWindowBack(&window); });
    const QString name = uniqueName();
    QVERIFY(server.listen(name));
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.windowState() & ~Qt::WindowActive, back);
    QVERIFY(window.isVisible());
  }

  void nobodyListening() {
    QVERIFY(
        !testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {QStringLiteral("talvorix://x")})));
  }

  // A name whose client is alive is not taken over.
  void secondServerCannotTakeALiveName() {
    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer first(QStringLiteral("talvorix"), receiver), second(QStringLiteral("talvorix"), receiver);
    const QString name = uniqueName();
    QVERIFY(first.listen(name));
    QVERIFY(!second.listen(name));
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {})));
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
  }

  // Names no live client answers on end forwarding at once (a first start must not wait out the
  // limit); the leftover file of a client that died is taken over, a path too long for a socket
  // address is refused rather than cut short.
  void unansweredNamesFailAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("canListen");
    QTest::newRow("nothing there") << QStringLiteral("none") << true;
    QTest::newRow("left behind by a client that died") << QStringLiteral("leftover") << true;
    QTest::newRow("path too long") << QStringLiteral("long") << false;
  }
  void unansweredNamesFailAtOnce() {
    QFETCH(QString, kind);
    QFETCH(bool, canListen);
    QTemporaryDir folder(shortFolderTemplate());
    QVERIFY(folder.isValid());
    QString name = folder.path() + QStringLiteral("/s");
    if (kind == QLatin1String("leftover")) {
      const int fd = bindSocketAt(name, false);
      QVERIFY(fd >= 0);
      ::close(fd);
      QVERIFY(QFileInfo::exists(name));
    } else if (kind == QLatin1String("long")) {
      name = folder.path() + QLatin1Char('/') + QString(120, QLatin1Char('x'));
    }
    // A limit far beyond the test's own: only failing at once lets the call end.
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(name, {}, kBeyondTheTest)));

    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    if (!canListen) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not fit")));
    QCOMPARE(server.listen(name), canListen);
    QCOMPARE(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})), canListen);
  }

  // The socket file goes with its server, so the next start finds no leftover; but a file that
  // another client bound under the name meanwhile stays with that client.
  void socketFileGoesWithTheServer() {
    QTemporaryDir folder(shortFolderTemplate());
    QVERIFY(folder.isValid());
    const QString name = folder.path() + QStringLiteral("/s");
    tx::DeepLinkReceiver receiver;
    {
      tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
      QVERIFY(server.listen(name));
      QCOMPARE(server.fullServerName(), name);
      QVERIFY(QFileInfo::exists(name));
    }
    QVERIFY(!QFileInfo::exists(name));

    auto first = std::make_unique<tx::LinkForwardingServer>(QStringLiteral("talvorix"), receiver);
    QVERIFY(first->listen(name));
    QCOMPARE(::unlink(QFile::encodeName(name).constData()), 0);
    tx::LinkForwardingServer second(QStringLiteral("talvorix"), receiver);
    QVERIFY(second.listen(name));
    first.reset();
    QVERIFY(QFileInfo::exists(name));
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
  }

  // What reaches the server byte by byte: the message is handled once its end marker is in, however
  // it was split; over-long lines are dropped, an over-long message or one cut short goes
  // unanswered. Either way the next start is served.
  void messagesOnTheWire_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("split anywhere, the end marker too")
        << QByteArrayList{"talvorix://a\n", "talvo", "rix://b\n", "\n"} << true
        << QStringList{QStringLiteral("talvorix://a"), QStringLiteral("talvorix://b")};
    QTest::newRow("no arguments") << QByteArrayList{"\n"} << true << QStringList{};
    QTest::newRow("scheme in capitals; other schemes and no links dropped")
        << QByteArrayList{"TALVORIX://up\nhttps://elsewhere.example/\nnot a link at all\n\n"} << true
        << QStringList{QStringLiteral("talvorix://up")};
    QByteArray longest = "talvorix://edge?q=";
    longest += QByteArray(8 * 1024 - longest.size(), 'a');
    QByteArray tooLong = "talvorix://over?q=";
    tooLong += QByteArray(8 * 1024 + 1 - tooLong.size(), 'a');
    QTest::newRow("lines up to 8 KiB") << QByteArrayList{longest + '\n' + tooLong + '\n', "talvorix://after\n\n"}
                                       << true
                                       << QStringList{QString::fromLatin1(longest), QStringLiteral("talvorix://after")};
    QTest::newRow("message over 64 KiB") << QByteArrayList{QByteArray("talvorix://x\n").repeated(6000) + '\n'} << false
                                         << QStringList{};
    QTest::newRow("gone before the end marker") << QByteArrayList{"talvorix://a\n"} << false << QStringList{};
    QTest::newRow("bytes that are no text")
        << QByteArrayList{QByteArray("\xff\xfe\0\x01\r\n\n", 7)} << true << QStringList{};
  }
  void messagesOnTheWire() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, answered);
    QFETCH(QStringList, links);
    tx::DeepLinkReceiver receiver;
    QSignalSpy received(&receiver, &tx::DeepLinkReceiver::linkReceived);
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QSignalSpy activations(&server, &tx::LinkForwardingServer::activationRequested);
    QVERIFY(server.listen(uniqueName()));
    {
      RawPeer peer(server.fullServerName());
      QVERIFY(peer.connected());
      for (const QByteArray& piece : pieces) peer.send(piece);
      peer.endWriting();
      QCOMPARE(peer.readUntilClosed(), answered ? QByteArray("ok\n") : QByteArray());
    }
    QCOMPARE(activations.size(), answered ? 1 : 0);
    QCOMPARE(received.size(), links.size());
    for (qsizetype i = 0; i < links.size(); ++i) QCOMPARE(received[i][0].toUrl(), QUrl(links[i]));
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(server.fullServerName(), {})));
  }

  // A start that is slow to finish its message holds up no other; one that stays silent is let go
  // rather than holding its descriptor for good; and open connections go with the server.
  void connectionsAreServedSideBySide() {
    tx::DeepLinkReceiver receiver;
    QSignalSpy received(&receiver, &tx::DeepLinkReceiver::linkReceived);
    auto server = std::make_unique<tx::LinkForwardingServer>(QStringLiteral("talvorix"), receiver);
    QVERIFY(server->listen(uniqueName()));
    const QString path = server->fullServerName();

    RawPeer slow(path);
    QVERIFY(slow.connected());
    slow.send("talvorix://first\n");
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(path, {QStringLiteral("talvorix://second")})));
    slow.send("\n");
    QCOMPARE(slow.readUntilClosed(), QByteArray("ok\n"));
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[0][0].toUrl(), QUrl(QStringLiteral("talvorix://second")));
    QCOMPARE(received[1][0].toUrl(), QUrl(QStringLiteral("talvorix://first")));

    tx::setTimeScale(0.01);
    const auto restoreScale = qScopeGuard([] { tx::setTimeScale(1.0); });
    RawPeer silent(path);
    QVERIFY(silent.connected());
    QCOMPARE(silent.readUntilClosed(3000), QByteArray());

    RawPeer pending(path);
    QVERIFY(pending.connected());
    pending.send("talvorix://late\n");
    server.reset();
    QCOMPARE(pending.readUntilClosed(), QByteArray());
    QCOMPARE(received.size(), 2);
  }

  // Forwarding ends with the limit when the running client takes the connection but never
  // answers, and sooner when it goes away.
  void forwardingGivesUpOnASilentClient_data() {
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<int>("atLeast");
    QTest::newRow("never answers") << -1 << 250;
    QTest::newRow("goes away") << 50 << 0;
  }
  void forwardingGivesUpOnASilentClient() {
    QFETCH(int, goneAfter);
    QFETCH(int, atLeast);
    QTemporaryDir folder(shortFolderTemplate());
    QVERIFY(folder.isValid());
    const QString name = folder.path() + QStringLiteral("/s");
    int fd = bindSocketAt(name, true);
    QVERIFY(fd >= 0);
    const auto closeSocket = qScopeGuard([&fd] {
      if (fd >= 0) ::close(fd);
    });
    if (goneAfter >= 0) QTimer::singleShot(goneAfter, [&fd] { ::close(std::exchange(fd, -1)); });
    // When the client goes away, the limit is far beyond the test's own: only its going ends the
    // call. A busy machine can only make the silent one's wait longer, never shorter.
    const tx::milliseconds limit = goneAfter >= 0 ? kBeyondTheTest : tx::milliseconds(300);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(name, {QStringLiteral("talvorix://x")}, limit)));
    QVERIFY2(elapsed.elapsed() >= atLeast, qPrintable(QString::number(elapsed.elapsed())));
  }

  // The socket is this user's alone: in the runtime folder when that folder is private, otherwise
  // in the shared temporary folder with owner-only rights of its own.
  void socketIsPrivateToTheUser_data() {
    QTest::addColumn<QFileDevice::Permissions>("runtimeRights");
    QTest::addColumn<bool>("inRuntime");
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QTest::newRow("private runtime folder") << QFileDevice::Permissions(owner) << true;
    QTest::newRow("runtime folder others can read")
        << QFileDevice::Permissions(owner | QFileDevice::ReadOther | QFileDevice::ExeOther) << false;
  }
  void socketIsPrivateToTheUser() {
    QFETCH(QFileDevice::Permissions, runtimeRights);
    QFETCH(bool, inRuntime);
    // A short path: a socket's path has to fit a fixed field.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/txrt-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString runtime = folder.path();
    QVERIFY(QFile::setPermissions(runtime, runtimeRights));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString name = tx::LinkForwardingServer::serverName(QUuid::createUuid().toString());
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);

    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QVERIFY(server.listen(name));
    const QFileInfo socket(server.fullServerName());
    QCOMPARE(socket.absolutePath() == QDir(runtime).absolutePath(), inRuntime);
    if (!inRuntime) {
      QCOMPARE(socket.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup),
               QFileDevice::Permissions());
    }
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
  }

  // The real program started a second time with the reset link hands it to the running client
  // (here: this test, listening under the program's name) and ends at once.
  void secondStartOfTheProgramForwardsAndExits() {
    const QString build = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
    const QString program = build + QStringLiteral("/bundle/talvorix");
    if (!QFileInfo::exists(program)) QSKIP("launcher not built");
    const QString home = testing::scratchDir(QStringLiteral("forwarding-home"));
    const QString dataDir = home + QStringLiteral("/data/talvorix/talvorix");

    tx::DeepLinkReceiver receiver;
    QSignalSpy links(&receiver, &tx::DeepLinkReceiver::linkReceived);
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QVERIFY(server.listen(tx::LinkForwardingServer::serverName(dataDir)));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(program, {QStringLiteral("talvorix://reset-password?code=xyz")});
    // A cold start of the launcher takes seconds on a machine busy with a build and other tests.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=xyz")));
  }
};

QTEST_MAIN(TstLinkForwarding)
#include "tst_link_forwarding.moc"
