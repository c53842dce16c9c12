#include "bundled_module.h"

#include "platform/failures/failures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tx {

namespace {

// Beside the library this code is in (the app library in the bundle's data folder), in the
// bundle's data folder beside the program or one folder up (a benchmark in the build folder), or
// in the build folder a test runs from.
QStringList candidates(const QString& fileName) {
  QStringList paths;
  if (const QString own = folderOfCodeAt(reinterpret_cast<const void*>(&candidates)); !own.isEmpty())
    paths << own + u'/' + fileName;
  if (QCoreApplication::instance()) {
    const QString dir = QCoreApplication::applicationDirPath();
    paths << dir + QStringLiteral("/data/") + fileName << dir + QStringLiteral("/bundle/data/") + fileName
          << dir + QStringLiteral("/../bundle/data/") + fileName;
  }
  const QString tests = qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR");
  if (!tests.isEmpty()) paths << tests + QStringLiteral("/bundle/data/") + fileName;
  return paths;
}

#ifdef Q_OS_WIN
// The modules are named as on the other systems ("media.so"); on Windows they are DLLs.
QString systemModuleName(const QString& fileName) {
  return fileName.endsWith(QLatin1String(".so")) ? fileName.chopped(3) + QStringLiteral(".dll") : fileName;
}

void* loadModuleEntry(const QString& path, const char* entryPoint, QString& why) {
  // Dependencies are looked for beside the module and the program and in the system folder, never
  // in the current folder.
  HMODULE module = LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) {
    why = QStringLiteral("%1 could not be loaded (error %2)").arg(path).arg(GetLastError());
    return nullptr;
  }
  if (void* entry = reinterpret_cast<void*>(GetProcAddress(module, entryPoint))) return entry;
  why = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(entryPoint));
  return nullptr;
}
#else
QString systemModuleName(const QString& fileName) { return fileName; }

void* loadModuleEntry(const QString& path, const char* entryPoint, QString& why) {
  void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    why = QString::fromLocal8Bit(dlerror());
    return nullptr;
  }
  if (void* entry = dlsym(module, entryPoint)) return entry;
  why = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(entryPoint));
  return nullptr;
}
#endif

}  // namespace

QString folderOfCodeAt(const void* address) {
#ifdef Q_OS_WIN
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(address), &module))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(path))).absolutePath();
#else
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  return {};
#endif
}

void* bundledModuleEntry(const QString& fileName, const char* entryPoint, const QString& failureLead) {
  QString why;
  for (const QString& path : candidates(systemModuleName(fileName))) {
    if (!QFileInfo::exists(path)) continue;
    if (void* entry = loadModuleEntry(path, entryPoint, why)) return entry;
  }
  throw StateError(failureLead + why);
}

}  // namespace tx
