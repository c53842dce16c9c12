/*
 * Binds the documents module's file name, entry symbol and failure text to the shared
 * bundled-module loader.
 */
#include "platform/docs/docs_module.h"

#include "platform/modules/bundled_module.h"

namespace tx::docs {

const DocsModule& docsModule() {
  return bundledModuleTable<DocsModule>(QStringLiteral("docs.so"), "talvorix_docs_module",
                                        QStringLiteral("The documents module could not be loaded. "));
}

}  // namespace tx::docs
