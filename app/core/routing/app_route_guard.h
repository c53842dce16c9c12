#pragma once

#include "platform/ui/router.h"

#include <QList>
#include <memory>
#include <optional>

class AppServices;
class RoleRepository;

// Gives appRouter its route table and the guard below, which reads through these services; the
// connectivity flag of their network status becomes one of the router's refresh sources.
void installAppRoutes(QList<tx::Route> routes, std::shared_ptr<AppServices> services);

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
