#pragma once

#include "platform/ui/navigator.h"
#include "platform/ui/notifier.h"
#include "platform/ui/router.h"

#include <optional>

// The client's one router: 26 flat paths, initial location "/login", the role guard below, and
// two refresh sources (the connectivity flag and authRefreshNotifier). Created on first use.
tx::Router& appRouter();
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
  static QCoro::Task<std::optional<QString>> redirect(tx::RouteState state);

 private:
  // A role text, "offline", or none (no usable profile row or another failure).
  static QCoro::Task<std::optional<QString>> getUserRole(QString userId);
  static QString routeForRole(const QString& role);
  static std::optional<QString> assistantPermissionForPath(const QString& path);
  static QCoro::Task<bool> assistantHasPermission(QString key);
};
