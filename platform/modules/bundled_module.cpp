#include "bundled_module.h"

#include "platform/failures/failures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>

namespace tx {

namespace {

// Beside the library this code is in (the app library in the bundle's data folder), in the
// bundle's data folder beside the program or one folder up (a benchmark in the build folder), or
// in the build folder a test runs from.
QStringList candidates(const QString& fileName) {
  QStringList paths;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&candidates), &info) && info.dli_fname)
    paths << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' + fileName;
  if (QCoreApplication::instance()) {
    const QString dir = QCoreApplication::applicationDirPath();
    paths << dir + QStringLiteral("/data/") + fileName << dir + QStringLiteral("/bundle/data/") + fileName
          << dir + QStringLiteral("/../bundle/data/") + fileName;
  }
  const QString tests = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
  if (!tests.isEmpty()) paths << tests + QStringLiteral("/bundle/data/") + fileName;
  return paths;
}

}  // namespace

void* bundledModuleEntry(const QString& fileName, const char* entryPoint, const QString& failureLead) {
  QString why;
  for (const QString& path : candidates(fileName)) {
    if (!QFileInfo::exists(path)) continue;
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = QString::fromLocal8Bit(dlerror());
      continue;
    }
    if (void* entry = dlsym(module, entryPoint)) return entry;
    why = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(entryPoint));
  }
  throw StateError(failureLead + why);
}

}  // namespace tx
