#pragma once

#include <QString>

namespace tx {

// Parts of the client that need large libraries, and are not needed to show the first page, live
// in modules of their own beside the app library (the bundle's data folder), loaded the first time
// they are used. Returns the address of `entryPoint` in the module `fileName` ("media.so"); the
// module stays loaded for the life of the process. Throws StateError, led by `failureLead`, when no
// copy of the module can be loaded.
void* bundledModuleEntry(const QString& fileName, const char* entryPoint, const QString& failureLead);

// The folder of the library (or program) that holds the code at `address`; empty when it cannot
// be told.
QString folderOfCodeAt(const void* address);

// The function table a module's entry point (`const Table* entryPoint()`) gives, the module loaded
// on the first call for that table.
template <typename Table>
const Table& bundledModuleTable(const QString& fileName, const char* entryPoint, const QString& failureLead) {
  static const Table* table = nullptr;
  if (!table) table = reinterpret_cast<const Table* (*)()>(bundledModuleEntry(fileName, entryPoint, failureLead))();
  return *table;
}

}  // namespace tx
