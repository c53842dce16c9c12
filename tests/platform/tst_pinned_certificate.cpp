// The network module's trust in the certificates it is told to trust, where the TLS stack does not
// take them as authorities (Windows' schannel ignores the list): a peer presenting exactly such a
// certificate is let through when only its issuer is unknown, and nothing else is.
#include "platform/failures/failures.h"
#include "platform/net/http.h"
#include "platform/net/trust.h"
#include "tests/support/test_support.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTest>

namespace {

// Answers every request with "ok" over TLS, with the given certificate.
class PinnedTlsServer : public QObject {
 public:
  explicit PinnedTlsServer(const QSslConfiguration& tls) {
    server_.setSslConfiguration(tls);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
      while (auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection())) {
        connect(socket, &QSslSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("TLS server cannot listen");
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QSslServer server_;
};

}  // namespace

class TestPinnedCertificate : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    trusted_ = std::make_unique<PinnedTlsServer>(testing::makeTrustedLoopbackTls(QStringLiteral("pinned-trusted")));
    untrusted_ = std::make_unique<PinnedTlsServer>(testing::makeLoopbackTls(QStringLiteral("pinned-untrusted")));
    // As schannel does: the authorities are the system's alone, whatever the client added.
    QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    system.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(system);
  }

  void onlyThePinnedCertificateAtItsOwnAddressPasses_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("pinnedServer");
    QTest::addColumn<bool>("passes");
    QTest::addRow("pinned, its address") << QStringLiteral("127.0.0.1") << true << true;
    // The certificate names 127.0.0.1 only: another name for the same machine is refused.
    QTest::addRow("pinned, another host name") << QStringLiteral("localhost") << true << false;
    QTest::addRow("another certificate") << QStringLiteral("127.0.0.1") << false << false;
  }
  void onlyThePinnedCertificateAtItsOwnAddressPasses() {
    QFETCH(QString, host);
    QFETCH(bool, pinnedServer);
    QFETCH(bool, passes);
    tx::HttpRequest request;
    request.url = QUrl(QStringLiteral("https://%1:%2/").arg(host).arg((pinnedServer ? trusted_ : untrusted_)->port()));
    if (passes) {
      const tx::HttpResponse response = testing::await(tx::Http::send(request));
      QCOMPARE(response.status, 200);
      QCOMPARE(response.body, QByteArray("ok"));
    } else {
      QCOMPARE(testing::failureOf(tx::Http::send(request)).typeName, QStringLiteral("HandshakeException"));
    }
  }

 private:
  std::unique_ptr<PinnedTlsServer> trusted_;
  std::unique_ptr<PinnedTlsServer> untrusted_;
};

QTEST_MAIN(TestPinnedCertificate)
#include "tst_pinned_certificate.moc"
