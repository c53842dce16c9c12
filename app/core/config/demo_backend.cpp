#include "demo_backend.h"

#include "platform/net/connectivity.h"
#include "platform/net/http.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>

Q_LOGGING_CATEGORY(lcDemo, "talvorix.demo")

namespace DemoBackend {

bool isDemoBuild() {
#ifdef TALVORIX_DEMO_BACKEND
  return true;
#else
  return false;
#endif
}

QString certificatePath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data/demo/cert.pem");
}

bool trustCertificate() {
  QFile file(certificatePath());
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcDemo) << "demo backend certificate missing:" << file.fileName();
    return false;
  }
  const auto certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
  if (certificates.isEmpty()) {
    qCWarning(lcDemo) << "demo backend certificate unreadable:" << file.fileName();
    return false;
  }
  tx::Http::addTrustedCertificates(certificates);
  return true;
}

void probeBackendForReachability(const QString& backendUrl, const QString& publishableKey) {
  static tx::ReachabilityChecker* checker = nullptr;
  if (checker) return;
  tx::ReachabilityOptions options;
  options.endpoints = {QUrl(backendUrl + QStringLiteral("/auth/v1/health"))};
  // The gateway refuses every path, the health one included, without the project's key.
  options.headers = {{"apikey", publishableKey.toUtf8()}};
  checker = new tx::ReachabilityChecker(options, QCoreApplication::instance());
  tx::ConnectivityChecker::install(checker);
}

}  // namespace DemoBackend
