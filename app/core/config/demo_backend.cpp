/*
 * Decides at compile time whether this is a demo build, and prepares the network layer to trust
 * and probe such a backend. The certificate must be added before the first connection, since it is
 * parsed at that point.
 */
#include "demo_backend.h"

#include "platform/net/connectivity.h"
#include "platform/net/http.h"
#include "platform/net/trust.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDemo, "talvorix.demo")

namespace DemoBackend {

bool isDemoBuild() {
#ifdef TALVORIX_DEMO_BACKEND
  return true;
#else
  return false;
#endif
}

QString certificatePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/data/demo/cert.pem"); }

bool trustCertificate() {
  QFile file(certificatePath());
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcDemo) << "demo backend certificate missing:" << file.fileName();
    return false;
  }
  const QByteArray pem = file.readAll();
  // An empty read or a binary certificate ends here, since only the PEM text marker is looked for.
  if (!pem.contains("-----BEGIN CERTIFICATE-----")) {
    qCWarning(lcDemo) << "demo backend certificate unreadable:" << file.fileName();
    return false;
  }
  // Parsed before the first connection, not here: that loads the TLS library.
  tx::addTrustedCertificatePem(pem);
  return true;
}

void probeBackendForReachability(const QString& backendUrl, const QString& publishableKey) {
  static tx::ReachabilityChecker* checker = nullptr;
  // The first call wins: a later one with another address or key changes nothing, and one checker
  // stays installed.
  if (checker) return;
  tx::ReachabilityOptions options;
  options.endpoints = {QUrl(backendUrl + QStringLiteral("/auth/v1/health"))};
  // The gateway refuses every path, the health one included, without the project's key.
  options.headers = {{"apikey", publishableKey.toUtf8()}};
  checker = new tx::ReachabilityChecker(options, QCoreApplication::instance());
  tx::ConnectivityChecker::install(checker);
}

}  // namespace DemoBackend
