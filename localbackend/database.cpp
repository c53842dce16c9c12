#include "localbackend/database.h"

#include "localbackend/local_backend.h"

namespace lb {

Reply Database::handle(const Request& request, const Caller& caller) {
  return Reply::notUnderstood(QStringLiteral("not implemented: ") + request.path);
}

void Database::loadSeed(const Json& section) {}

}  // namespace lb
