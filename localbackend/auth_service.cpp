#include "localbackend/auth_service.h"

#include "localbackend/local_backend.h"

namespace lb {

Reply AuthService::handle(const Request& request, const Caller& caller) {
  return Reply::notUnderstood(QStringLiteral("not implemented: ") + request.path);
}

void AuthService::loadSeed(const Json& section) {}

}  // namespace lb

namespace lb {
std::optional<Caller> AuthService::callerForToken(const QString& token) const { return std::nullopt; }
}  // namespace lb
