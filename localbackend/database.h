#pragma once

#include "localbackend/types.h"

namespace lb {

class LocalBackend;

class Database {
 public:
  explicit Database(LocalBackend& backend) : backend_(backend) {}
  Reply handle(const Request& request, const Caller& caller);
  void loadSeed(const Json& section);

 private:
  LocalBackend& backend_;
};

}  // namespace lb
