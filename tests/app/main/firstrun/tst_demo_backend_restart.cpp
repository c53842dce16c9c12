// The demo backend program run twice on one state folder, as scripts/run.sh runs it again: a
// session signed in during the first run still holds in the second (its access token and its
// refresh token), and the kept file is its owner's alone. Without the folder each run signs with
// its own secret and the earlier token is refused.
#include "platform/backend/auth.h"
#include "platform/backend/backend_client.h"
#include "platform/store/secure_store.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

using tx::Json;

namespace {
const QString kKey = QStringLiteral("talvorix-demo-publishable-key");

// Starts the program on a free port; gives its address, empty when it did not come up.
QString startDemoBackend(QProcess& program, const QString& stateFolder) {
  QStringList arguments{"--demo",
                        "--seed",
                        QStringLiteral(TALVORIX_SOURCE_DIR) + "/localbackend/demo/seed.json",
                        "--seed",
                        QStringLiteral(TALVORIX_SOURCE_DIR) + "/localbackend/demo/seed.d",
                        "--port",
                        "0",
                        "--key",
                        kKey};
  if (!stateFolder.isEmpty()) arguments << "--state" << stateFolder;
  program.setProcessChannelMode(QProcess::SeparateChannels);
  program.start(LOCAL_BACKEND_PROGRAM, arguments);
  if (!program.waitForStarted()) return {};
  const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
  if (!QTest::qWaitFor([&] { return listening.match(QString::fromUtf8(program.peek(4096))).hasMatch(); }, 10000))
    return {};
  return listening.match(QString::fromUtf8(program.readAllStandardOutput())).captured(1);
}

void stopDemoBackend(QProcess& program) {
  program.terminate();
  if (!program.waitForFinished(5000)) {
    program.kill();
    program.waitForFinished();
  }
}

// Whether the backend takes the client's current access token for the signed-in student.
bool studentTokenAccepted(tx::BackendClient& client) {
  try {
    const Json allowed = testing::await(client.rpc(QStringLiteral("student_can_access_portal"), Json::object()));
    return allowed == Json(true);
  } catch (const std::exception&) {
    return false;
  }
}
// The file's permission bits; -1 when it does not exist.
int modeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
}  // namespace

class TstDemoBackendRestart : public QObject {
  Q_OBJECT
 private slots:
  void sessionAcrossARestart_data() {
    QTest::addColumn<bool>("kept");
    QTest::addRow("state folder kept") << true;
    QTest::addRow("no state folder") << false;
  }
  void sessionAcrossARestart() {
    QFETCH(bool, kept);
    const QString state =
        kept ? testing::scratchDir(QStringLiteral("demo-backend-state")) + QStringLiteral("/state") : QString();
    auto store = std::make_shared<tx::MemorySecureStore>();

    QProcess first;
    const QString firstUrl = startDemoBackend(first, state);
    QVERIFY(!firstUrl.isEmpty());
    tx::BackendClient before(firstUrl, kKey, *store);
    const tx::Session session = testing::await(
        before.auth().signInWithPassword(QStringLiteral("student@talvorix.demo"), QStringLiteral("demo-student-2026")));
    QVERIFY(studentTokenAccepted(before));
    stopDemoBackend(first);

    if (kept) {
      QCOMPARE(modeOf(state + QStringLiteral("/auth-state.json")), 0600);
      QCOMPARE(modeOf(state), 0700);
    }

    QProcess second;
    const QString secondUrl = startDemoBackend(second, state);
    QVERIFY(!secondUrl.isEmpty());
    tx::BackendClient after(secondUrl, kKey, *store);
    testing::await(after.auth().initialize());
    QVERIFY(after.auth().currentSession());
    QCOMPARE(after.auth().currentSession()->accessToken, session.accessToken);
    QCOMPARE(studentTokenAccepted(after), kept);
    if (kept) {
      const tx::Session refreshed = testing::await(after.auth().refreshSession());
      QCOMPARE(refreshed.userId(), session.userId());
      QVERIFY(refreshed.accessToken != session.accessToken);
      QVERIFY(studentTokenAccepted(after));
    }
    stopDemoBackend(second);
  }
};

QTEST_GUILESS_MAIN(TstDemoBackendRestart)
#include "tst_demo_backend_restart.moc"
