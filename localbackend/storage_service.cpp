#include "localbackend/storage_service.h"

#include "localbackend/local_backend.h"

namespace lb {

Reply StorageService::handle(const Request& request, const Caller& caller) {
  return Reply::notUnderstood(QStringLiteral("not implemented: ") + request.path);
}

void StorageService::loadSeed(const Json& section) {}

}  // namespace lb
