#include "platform/docs/docs_module.h"

#include "platform/modules/bundled_module.h"

namespace tx::docs {

const DocsModule& docsModule() {
  static const DocsModule* module = nullptr;
  if (!module) {
    auto* entry = reinterpret_cast<const DocsModule* (*)()>(bundledModuleEntry(
        QStringLiteral("docs.so"), "talvorix_docs_module", QStringLiteral("The documents module could not be loaded. ")));
    module = entry();
  }
  return *module;
}

}  // namespace tx::docs
