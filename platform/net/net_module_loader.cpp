#include "platform/net/net_module.h"

#include "platform/modules/bundled_module.h"

namespace tx::net {

const NetModule& netModule() {
  static const NetModule* module = nullptr;
  if (!module) {
    auto* entry = reinterpret_cast<const NetModule* (*)()>(bundledModuleEntry(
        QStringLiteral("net.so"), "talvorix_net_module", QStringLiteral("The network module could not be loaded. ")));
    module = entry();
  }
  return *module;
}

}  // namespace tx::net
