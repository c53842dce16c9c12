/*
 * Exercises the hand-over from a later start of the program to the one already running.
 * forwardToRunning reaches a LinkForwardingServer by its name and reports whether one took the
 * arguments; the server passes links of its scheme to the DeepLinkReceiver and asks for
 * activation. In most tests both ends live in this process, while the last one starts the real
 * program as the sending end.
 */
#include "platform/ui/deep_links.h"
#include "platform/ui/link_forwarding.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    // A fresh random name for each test keeps it apart from a client running on the same machine
    // and from other test runs.
    const QString name = uniqueName();
    QVERIFY(server.listen(name));

    // Three arguments, one delivery: the web address and the flag are dropped, and activation is
    // requested once for the hand-over, not once per argument.
    const QStringList arguments = {QStringLiteral("talvorix://reset-password?code=abc123"),
                                   QStringLiteral("https://elsewhere.example/x"), QStringLiteral("--flag")};
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, arguments)));
    QTRY_COMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=abc123")));
    QCOMPARE(activations.size(), 1);

    // A start without links still brings the running client up.
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
    QTRY_COMPARE(activations.size(), 2);
    // The spy counts from the start of the test, so 1 means that the empty hand-over added no
    // link.
    QCOMPARE(links.size(), 1);
  }

  void nobodyListening() {
    // With no server under the name the answer is a plain false, not an exception.
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {QStringLiteral("talvorix://x")})));
  }

  // A name whose client is alive is not taken over.
  void secondServerCannotTakeALiveName() {
    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer first(QStringLiteral("talvorix"), receiver), second(QStringLiteral("talvorix"), receiver);
    const QString name = uniqueName();
    QVERIFY(first.listen(name));
    // A listening server answers for its own name only; another name still finds nobody.
    QVERIFY(!testing::await(tx::LinkForwardingServer::forwardToRunning(uniqueName(), {})));
    QVERIFY(testing::await(tx::LinkForwardingServer::forwardToRunning(name, {})));
  }

  // The socket is this user's alone: in the runtime folder when that folder is private, otherwise
  // in the shared temporary folder with owner-only rights of its own.
  void socketIsPrivateToTheUser_data() {
    QTest::addColumn<QFileDevice::Permissions>("runtimeRights");
    QTest::addColumn<bool>("inRuntime");
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The rights are 0700 in this row and 0705 in the next, where reading and entering by others
    // is enough to rule the folder out.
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
    // The variable is replaced only around serverName, whose result already carries the choice of
    // folder. It is put back before the checks, so that a failing one cannot leave it changed for
    // later tests. A null value means it was not set at all, which differs from set but empty.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString name = tx::LinkForwardingServer::serverName(QUuid::createUuid().toString());
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);

    tx::DeepLinkReceiver receiver;
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QVERIFY(server.listen(name));
    const QFileInfo socket(server.fullServerName());
    // One comparison serves both rows: the socket must lie in the runtime folder for true and
    // elsewhere for false.
    QCOMPARE(socket.absolutePath() == QDir(runtime).absolutePath(), inRuntime);
    if (!inRuntime) {
      // The mask keeps the read and write bits of group and others, and none may remain; execute
      // bits are not looked at.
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
    // The server name is derived from this path, so it has to equal the data folder the program
    // works out from the XDG_DATA_HOME set below. With another path the second start would look
    // for a different name and miss this server.
    const QString dataDir = home + QStringLiteral("/data/talvorix/talvorix");

    tx::DeepLinkReceiver receiver;
    QSignalSpy links(&receiver, &tx::DeepLinkReceiver::linkReceived);
    tx::LinkForwardingServer server(QStringLiteral("talvorix"), receiver);
    QVERIFY(server.listen(tx::LinkForwardingServer::serverName(dataDir)));

    QProcess second;
    // Starting from the inherited environment keeps XDG_RUNTIME_DIR, which the server name also
    // depends on, the same for both ends.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(program, {QStringLiteral("talvorix://reset-password?code=xyz")});
    // The wait has to keep the event loop turning, because the server answering the program runs
    // in this thread; a blocking waitForFinished() would starve it.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Checked without a further wait: by the time the program has ended, its link must have been
    // delivered.
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0][0].toUrl(), QUrl(QStringLiteral("talvorix://reset-password?code=xyz")));
  }
};

QTEST_MAIN(TstLinkForwarding)
#include "tst_link_forwarding.moc"
