#include "test_support.h"

#include <QDir>

namespace testing {

BackendFixture::BackendFixture() {
  if (!backend.listen()) qFatal("local backend cannot listen");
  client = newClient();
}

BackendFixture::~BackendFixture() = default;

std::unique_ptr<tx::BackendClient> BackendFixture::newClient() {
  return std::make_unique<tx::BackendClient>(backend.baseUrl(), backend.publishableKey(), *secrets);
}

QString scratchDir(const QString& name) {
  QString base = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
  if (base.isEmpty()) base = QDir::tempPath();
  QDir dir(base + QStringLiteral("/test-scratch/") + name);
  dir.removeRecursively();
  dir.mkpath(QStringLiteral("."));
  return dir.absolutePath();
}

}  // namespace testing
