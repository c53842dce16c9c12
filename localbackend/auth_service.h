#pragma once

#include "localbackend/types.h"

#include <optional>

namespace lb {

class LocalBackend;

class AuthService {
 public:
  explicit AuthService(LocalBackend& backend) : backend_(backend) {}
  Reply handle(const Request& request, const Caller& caller);
  void loadSeed(const Json& section);
  // The caller an access token stands for; none when it is unknown or expired.
  std::optional<Caller> callerForToken(const QString& token) const;

 private:
  LocalBackend& backend_;
};

}  // namespace lb
