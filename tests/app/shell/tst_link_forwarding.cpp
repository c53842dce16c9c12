#include "platform/ui/deep_links.h"
#include "platform/ui/link_forwarding.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

class TstLinkForwarding : public QObject {
  Q_OBJECT
  static QString uniqueName() { return QStringLiteral("talvorix-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12); }

 private slots:
  // A later start hands its links over; only links of the client's scheme are delivered.
  void linksReachTheRunningClient() {
    tx::DeepLinkReceiver receiver;
    QSignalSpy links(&receiver, &tx::DeepLinkReceiver::linkReceived);
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QSignalSpy activations(&server, &tx::LinkForwardingServer::activationRequested);
    const QString name = uniqueName();
    QVERIFY(server.listen(name));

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

  void nobodyListening() {
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {QStringLiteral("talvorix://x")})));
  }

  // A name whose client is alive is not taken over.
  void secondServerCannotTakeALiveName() {
    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer first(QStringLiteral("talvorix"), receiver), second(QStringLiteral("talvorix"), receiver);
    const QString name = uniqueName();
    QVERIFY(first.listen(name));
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {})));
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
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=xyz")));
  }
};

QTEST_MAIN(TstLinkForwarding)
#include "tst_link_forwarding.moc"
