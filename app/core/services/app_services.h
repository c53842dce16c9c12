#pragma once

#include <QString>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace tx {
class BackendClient;
class Clock;
class UrlLauncher;
}  // namespace tx
class NetworkStatusService;

// Everything a page needs from outside itself, handed to the route factories by the composition
// root and passed on by a page to the pages it opens. Pages ask it for repositories (one of each
// kind, made on first use over the backend client) and for the app-wide services; they never
// reach the backend client or a process-wide instance themselves, so a test hands a page exactly
// the backend, clock and link launcher it controls.
class AppServices {
 public:
  // The launcher and clock default to the process-wide ones when null.
  AppServices(tx::BackendClient& client, NetworkStatusService& network, std::shared_ptr<tx::UrlLauncher> launcher = {},
              tx::Clock* clock = nullptr);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The repository of that kind over this backend; every caller gets the same one.
  template <typename Repository>
  std::shared_ptr<Repository> get() {
    auto& slot = repositories_[std::type_index(typeid(Repository))];
    if (!slot) slot = std::make_shared<Repository>(client_);
    return std::static_pointer_cast<Repository>(slot);
  }

  NetworkStatusService& network() const { return network_; }
  tx::UrlLauncher& urlLauncher() const;
  const tx::Clock& clock() const;

 private:
  tx::BackendClient& client_;
  NetworkStatusService& network_;
  std::shared_ptr<tx::UrlLauncher> launcher_;
  tx::Clock* clock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> repositories_;
};
