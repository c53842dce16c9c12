#pragma once

#include "app/core/routing/page_routes.h"

#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace tx {
class BackendClient;
class Box;
class Clock;
class FilePicker;
class Router;
class UrlLauncher;
namespace docs {
class DocumentOutput;
}
}  // namespace tx
class NetworkStatusService;

// Everything a page needs from outside itself, handed to the route factories by the composition
// root and passed on by a page to the pages it opens. Pages ask it for repositories (one of each
// kind, made on first use over the backend client) and for the app-wide services; they never
// reach the backend client or a process-wide instance themselves, so a test hands a page exactly
// the backend, clock, link launcher, file picker, document output and router it controls.
class AppServices {
 public:
  // The launcher and clock default to the process-wide ones when null, as do the file picker, the
  // document output and the router until one is set; the boxes are the process's box store.
  AppServices(tx::BackendClient& client, NetworkStatusService& network, std::shared_ptr<tx::UrlLauncher> launcher = {},
              tx::Clock* clock = nullptr);
  ~AppServices();
  // Over the process's backend client (made when the session was opened) and network status.
  static std::shared_ptr<AppServices> forInstalledClient();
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
  tx::FilePicker& filePicker() const;
  // Throws tx::StateError as the box store does while it cannot be used.
  tx::Box& box(const QString& name) const;
  tx::docs::DocumentOutput& documentOutput() const;
  tx::Router& router() const;
  // Which page answers a route opened from another feature.
  const PageRoutes& pages() const;
  // The page for a route, made with these services; never null.
  template <typename Route>
  QWidget* page(const Route& route, QWidget* parent = nullptr) {
    return pages().build(*this, route, parent);
  }

  // Null goes back to the process-wide one.
  void setFilePicker(std::shared_ptr<tx::FilePicker> picker) { picker_ = std::move(picker); }
  void setDocumentOutput(std::shared_ptr<tx::docs::DocumentOutput> output) { output_ = std::move(output); }
  // The router is not owned; it must outlive the pages made with these services.
  void setRouter(tx::Router* router) { router_ = router; }

 private:
  tx::BackendClient& client_;
  NetworkStatusService& network_;
  std::shared_ptr<tx::UrlLauncher> launcher_;
  tx::Clock* clock_;
  std::shared_ptr<tx::FilePicker> picker_;
  std::shared_ptr<tx::docs::DocumentOutput> output_;
  tx::Router* router_ = nullptr;
  std::unordered_map<std::type_index, std::shared_ptr<void>> repositories_;
};
