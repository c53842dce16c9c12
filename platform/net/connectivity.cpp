#include "connectivity.h"

namespace tx {
namespace {
class NullChecker : public ConnectivityChecker {
 public:
  QCoro::Task<bool> hasInternetAccess() override { co_return true; }
  void listen() override {}
  void unlisten() override {}
};
ConnectivityChecker* installed = nullptr;
}  // namespace
ConnectivityChecker& ConnectivityChecker::instance() {
  static NullChecker fallback;
  return installed ? *installed : fallback;
}
void ConnectivityChecker::install(ConnectivityChecker* checker) { installed = checker; }
}  // namespace tx
