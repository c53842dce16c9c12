/*
 * Gives tests a local backend with clients on it, and surroundings such as a port that refuses
 * connections, a TLS certificate, an emptied scratch folder, a child process killed in mid-output
 * and the merged demo seed. The fixture's clients are all given one secrets store. A failed
 * listen, bind, openssl run or seed read ends the process through qFatal, while linesBeforeKill
 * records a test failure and returns nullopt, which its caller must check.
 */
#include "platform/net/trust.h"
#include "test_support.h"

#include "platform/net/http.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

namespace testing {

BackendFixture::BackendFixture() {
  if (!backend.listen()) qFatal("local backend cannot listen");
  client = newClient();
}

BackendFixture::~BackendFixture() = default;

std::unique_ptr<tx::BackendClient> BackendFixture::newClient() {
  return std::make_unique<tx::BackendClient>(backend.baseUrl(), backend.publishableKey(), *secrets);
}

std::unique_ptr<tx::BackendClient> BackendFixture::offlineClient() {
  auto offline = std::make_unique<tx::BackendClient>(QStringLiteral("http://127.0.0.1:%1").arg(deadLoopbackPort()),
                                                     backend.publishableKey(), *secrets);
  await(offline->auth().initialize());
  return offline;
}

quint16 deadLoopbackPort() {
  // Bound but never listening: the port refuses every connection, and while the process lives no
  // other test on the machine can take it (a port merely found free could be taken meanwhile).
  static const quint16 port = [] {
    // Never deleted on purpose: the port stays bound only as long as this socket lives. Binding to
    // port 0 lets the system choose a free one.
    auto* holder = new QTcpSocket;
    if (!holder->bind(QHostAddress::LocalHost, 0)) qFatal("no free loopback port");
    return holder->localPort();
  }();
  return port;
}

void breakTable(lb::Database& db, const QString& table, const QString& key) {
  db.createTable(table, {key}, tx::Json::object(), {key});
}

QSslConfiguration makeLoopbackTls(const QString& scratchName) {
  const QString dir = scratchDir(scratchName);
  const QString cert = dir + QStringLiteral("/cert.pem"), key = dir + QStringLiteral("/key.pem");
  QProcess openssl;
  // Needs the openssl program on the PATH. scratchDir has just emptied the folder, so each call
  // makes a new key and certificate.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) qFatal("openssl could not make a certificate");
  QFile cf(cert), kf(key);
  if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) qFatal("certificate files missing");
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(cf.readAll(), QSsl::Pem));
  tls.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa, QSsl::Pem));
  return tls;
}

QSslConfiguration makeTrustedLoopbackTls(const QString& scratchName) {
  QSslConfiguration tls = makeLoopbackTls(scratchName);
  tx::addTrustedCertificatePem(tls.localCertificate().toPem());
  tx::applyTrustedCertificates();
  return tls;
}

QString scratchDir(const QString& name) {
  QString base = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
  if (base.isEmpty()) base = QDir::tempPath();
  QDir dir(base + QStringLiteral("/test-scratch/") + name);
  // Wipes what an earlier call left under this name, so two users of one name would delete each
  // other's files.
  dir.removeRecursively();
  dir.mkpath(QStringLiteral("."));
  return dir.absolutePath();
}

std::optional<QList<QByteArray>> linesBeforeKill(const QString& program, const QStringList& arguments, int lines) {
  QProcess writer;
  writer.setProcessChannelMode(QProcess::SeparateChannels);
  writer.start(program, arguments);
  if (!writer.waitForStarted()) {
    QTest::qFail(qPrintable(program + QStringLiteral(" did not start")), __FILE__, __LINE__);
    return std::nullopt;
  }
  QByteArray out;
  // The 20 seconds apply to each wait, not to the whole loop. A writer that exits too early also
  // ends here, with its error output as the failure text.
  while (out.count('\n') < lines) {
    if (!writer.waitForReadyRead(20000)) {
      QTest::qFail(writer.readAllStandardError().constData(), __FILE__, __LINE__);
      return std::nullopt;
    }
    out += writer.readAllStandardOutput();
  }
  writer.kill();
  // A normal exit means the writer finished by itself before the kill, so nothing was interrupted
  // and the test would prove nothing.
  if (!writer.waitForFinished(20000) || writer.exitStatus() != QProcess::CrashExit) {
    QTest::qFail("the writer did not die when killed", __FILE__, __LINE__);
    return std::nullopt;
  }
  // Picks up what was written between the last read and the kill, so the result may hold more than
  // `lines` lines.
  out += writer.readAllStandardOutput();
  QList<QByteArray> whole = out.split('\n');
  // The last piece is never a whole line: "a\nb\nc" gives a, b and the cut-off c, and "a\nb\n"
  // gives a, b and an empty piece.
  whole.removeLast();
  return whole;
}

tx::Json demoSeed() {
  const QString root = QStringLiteral(TALVORIX_DEMO_SEED_DIR "/");
  QStringList files{root + QStringLiteral("seed.json")};
  const QDir more(root + QStringLiteral("seed.d"));
  // Sorted by name, after seed.json, so the files merge in the same order on every machine.
  for (const QString& name : more.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
    files << more.filePath(name);
  tx::Json seed = tx::Json::object();
  for (const QString& path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    lb::mergeSeed(seed, tx::parseJson(f.readAll()));
  }
  return seed;
}

}  // namespace testing
