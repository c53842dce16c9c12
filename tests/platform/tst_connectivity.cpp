#include "platform/net/connectivity.h"
#include "tests/support/test_support.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// A stand-in for a public endpoint on loopback. It answers every request with an error status
// (any answer proves reachability) and closes the connection, so that no pooled connection
// outlives down(). A silent server accepts connections and never answers.
class ProbeServer : public QObject {
 public:
  explicit ProbeServer(bool silent = false) : silent_(silent) {
    connect(&server_, &QTcpServer::newConnection, this, &ProbeServer::accept);
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("probe server cannot listen");
    port_ = server_.serverPort();
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/probe").arg(port_)); }
  int requests() const { return requests_; }
  void down() {
    server_.close();
    for (const auto& s : sockets_)
      if (s) s->abort();
  }
  bool up() { return server_.listen(QHostAddress::LocalHost, port_); }

 private:
  void accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      sockets_.append(socket);
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (!socket->readAll().contains("\r\n\r\n") || silent_) return;
        ++requests_;
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
    }
  }

  QTcpServer server_;
  quint16 port_ = 0;
  bool silent_;
  int requests_ = 0;
  QList<QPointer<QTcpSocket>> sockets_;
};

// A loopback port that nothing listens on.
QUrl closedPortUrl() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

using Status = tx::ConnectivityChecker::Status;

tx::ReachabilityOptions optionsFor(QList<QUrl> endpoints) {
  tx::ReachabilityOptions options;
  options.endpoints = std::move(endpoints);
  options.probeTimeout = std::chrono::seconds(30);
  return options;
}

Status statusAt(const QSignalSpy& spy, int i) { return spy.at(i).at(0).value<Status>(); }

}  // namespace

class TstConnectivity : public QObject {
  Q_OBJECT
 private slots:
  // 10 s between checks become 100 ms; probes get 300 ms so a busy machine still answers in time.
  void initTestCase() {
    tx::setTimeScale(0.01);
    QLoggingCategory::setFilterRules(QStringLiteral("talvorix.net.connectivity.debug=false"));
  }

  void onDemandCheck_data() {
    QTest::addColumn<QString>("endpoints");
    QTest::addColumn<bool>("reachable");
    QTest::addRow("an endpoint answers, even with an error status") << "up" << true;
    QTest::addRow("any one of several answers") << "closed,silent,up" << true;
    QTest::addRow("connection refused") << "closed" << false;
    QTest::addRow("accepted but never answered") << "silent" << false;
    QTest::addRow("all fail") << "closed,silent" << false;
    QTest::addRow("no endpoints") << "" << false;
  }
  void onDemandCheck() {
    QFETCH(QString, endpoints);
    QFETCH(bool, reachable);
    ProbeServer up;
    ProbeServer silent(true);
    auto options = optionsFor({});
    for (const QString& kind : endpoints.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      options.endpoints.append(kind == QLatin1String("up")       ? up.url()
                               : kind == QLatin1String("silent") ? silent.url()
                                                                 : closedPortUrl());
    }
    tx::ReachabilityChecker checker(options);
    QCOMPARE(testing::await(checker.hasInternetAccess()), reachable);
    QCOMPARE(up.requests(), endpoints.contains(QLatin1String("up")) ? 1 : 0);
  }

  // connected -> disconnected -> connected: one signal per change, none while nothing changes.
  void streamReportsEachChangeOnce() {
    ProbeServer server;
    tx::ReachabilityChecker checker(optionsFor({server.url()}));
    QSignalSpy spy(&checker, &tx::ConnectivityChecker::statusChanged);

    checker.listen();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(statusAt(spy, 0), Status::Connected);
    int checks = checker.completedStreamChecks();
    QTRY_VERIFY(checker.completedStreamChecks() >= checks + 3);
    QCOMPARE(spy.count(), 1);

    server.down();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(statusAt(spy, 1), Status::Disconnected);
    checks = checker.completedStreamChecks();
    QTRY_VERIFY(checker.completedStreamChecks() >= checks + 3);
    QCOMPARE(spy.count(), 2);
    // The on-demand check agrees and leaves the stream alone.
    QCOMPARE(testing::await(checker.hasInternetAccess()), false);

    QVERIFY(server.up());
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(statusAt(spy, 2), Status::Connected);
    checks = checker.completedStreamChecks();
    QTRY_VERIFY(checker.completedStreamChecks() >= checks + 2);
    QCOMPARE(spy.count(), 3);
  }

  // The stream runs while anyone listens; listening anew reports the status again.
  void listenersAreCounted() {
    ProbeServer server;
    tx::ReachabilityChecker checker(optionsFor({server.url()}));
    QSignalSpy spy(&checker, &tx::ConnectivityChecker::statusChanged);

    checker.listen();
    checker.listen();
    QTRY_COMPARE(spy.count(), 1);
    checker.unlisten();
    const int checks = checker.completedStreamChecks();
    QTRY_VERIFY(checker.completedStreamChecks() >= checks + 2);

    checker.unlisten();
    checker.unlisten();  // one too many does no harm
    QCOMPARE(checker.listenerCount(), 0);
    const int requests = server.requests();
    QTest::qWait(tx::scaled(std::chrono::seconds(40)));  // four periods
    QVERIFY(server.requests() <= requests + 1);          // at most the check that was under way
    const int stopped = server.requests();
    QTest::qWait(tx::scaled(std::chrono::seconds(20)));
    QCOMPARE(server.requests(), stopped);
    QCOMPARE(spy.count(), 1);

    checker.listen();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(statusAt(spy, 1), Status::Connected);
    checker.unlisten();
  }

  void processCheckerIsTheDefaultUnlessReplaced() {
    auto* fallback = qobject_cast<tx::ReachabilityChecker*>(&tx::ConnectivityChecker::instance());
    QVERIFY(fallback);
    QCOMPARE(fallback->options().period, std::chrono::milliseconds(10000));
    QVERIFY(!fallback->options().endpoints.isEmpty());
    for (const QUrl& url : fallback->options().endpoints) QCOMPARE(url.scheme(), QStringLiteral("https"));

    tx::ReachabilityChecker mine(tx::ReachabilityOptions{{}, std::chrono::seconds(1), std::chrono::seconds(1)});
    tx::ConnectivityChecker::install(&mine);
    QCOMPARE(&tx::ConnectivityChecker::instance(), &mine);
    tx::ConnectivityChecker::install(nullptr);
    QCOMPARE(&tx::ConnectivityChecker::instance(), fallback);
  }

  // A program that has talked over HTTP ends cleanly: the transport's thread is stopped while the
  // application object is still whole. Stopped later, with the application's children, that
  // thread could still be delivering an event when the application was gone, and the program
  // crashed on its way out on a busy machine. The child shows the order, which a crash shows
  // only by chance.
  void theTransportGoesBeforeTheApplication() {
    QProcess child;
    child.start(QStringLiteral(HTTP_EXIT_CHILD), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, err.constData());
    // The answer came, and no manager was left for the application's last part to delete.
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("200 0"));
  }
};

QTEST_GUILESS_MAIN(TstConnectivity)
#include "tst_connectivity.moc"
