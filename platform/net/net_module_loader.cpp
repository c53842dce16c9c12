/*
 * Fetches the network module's function table through the bundled-module loader, giving the
 * library, entry symbol and failure text.
 */
#include "platform/net/net_module.h"

#include "platform/modules/bundled_module.h"

namespace tx::net {

const NetModule& netModule() {
  return bundledModuleTable<NetModule>(QStringLiteral("net.so"), "talvorix_net_module",
                                       QStringLiteral("The network module could not be loaded. "));
}

}  // namespace tx::net
