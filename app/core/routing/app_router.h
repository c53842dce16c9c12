#pragma once

#include "platform/ui/navigator.h"
#include "platform/ui/notifier.h"
#include "platform/ui/router.h"

#include <memory>
#include <optional>

class AppServices;
class RoleRepository;

// The client's one router: initial location "/login", the role guard below, and two refresh
// sources (the connectivity flag and authRefreshNotifier). Created on first use; its routes come
// from the composition root.
tx::Router& appRouter();
// Gives appRouter its route table and the services its guard reads through.
void installAppRoutes(QList<tx::Route> routes, std::shared_ptr<AppServices> services);
// The root navigator: dialogs and snack bars over every page.
tx::NavigatorKey& rootNavigatorKey();
// Bumped on every auth-state event, so that the guard runs again.
tx::IntNotifier& authRefreshNotifier();

// The guard of appRouter: which role the backend gives the signed-in user right now and whether
// the path being opened belongs to it. Nothing is cached between runs.
class AppRouteGuard {
 public:
  AppRouteGuard() = delete;
  // Each backend read of the role lookup must answer within this (scaled) limit.
  static constexpr tx::milliseconds roleReadLimit{5000};

  // The path to open instead of the state's location; none to stay.
  static QCoro::Task<std::optional<QString>> redirect(std::shared_ptr<AppServices> services, tx::RouteState state);

 private:
  // A role text, "offline", or none (no usable profile row or another failure).
  static QCoro::Task<std::optional<QString>> getUserRole(std::shared_ptr<RoleRepository> roles, QString userId);
  static QString routeForRole(const QString& role);
  static std::optional<QString> assistantPermissionForPath(const QString& path);
  static QCoro::Task<bool> assistantHasPermission(std::shared_ptr<RoleRepository> roles, QString key);
};
