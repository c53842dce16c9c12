#include "app/core/routing/app_router.h"

namespace {
tx::Router* createRouter() {
  // The composition root gives the routes and the guard (installAppRoutes).
  auto* router = new tx::Router({}, QStringLiteral("/login"));
  router->addRefreshSource(&authRefreshNotifier(), &tx::IntNotifier::changed);
  return router;
}
}  // namespace

tx::Router& appRouter() {
  static tx::Router* router = createRouter();
  return *router;
}

tx::NavigatorKey& rootNavigatorKey() {
  static tx::NavigatorKey key;
  return key;
}

tx::IntNotifier& authRefreshNotifier() {
  static tx::IntNotifier notifier(0);
  return notifier;
}
