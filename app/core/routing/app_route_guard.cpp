/*
 * Decides for each navigation whether a path may open or where the user goes instead. The guard
 * tests the session and the connectivity flag first, then reads the role from the backend and
 * compares it with the section the path belongs to. An empty redirect means the path may open; a
 * returned path replaces it. A failed role read has two outcomes that must stay apart: a lost
 * connection leads to the login page with the session kept, while any other failure, or a missing
 * role, signs the user out.
 */
#include "app/core/routing/app_route_guard.h"

#include "app/core/data/role_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/network/network_status_service.h"
#include "app/core/routing/app_router.h"
#include "app/core/services/app_services.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcGuard, "talvorix.routing")

const QString offlineRole = QStringLiteral("offline");
}  // namespace

void installAppRoutes(QList<tx::Route> routes, std::shared_ptr<AppServices> services) {
  tx::Router& router = appRouter();
  router.setRoutes(std::move(routes));
  // The guard holds its own share of the services, so they live as long as the router keeps it.
  router.setGuard([services](tx::RouteState state) { return AppRouteGuard::redirect(services, std::move(state)); });
  // The guard reads the connectivity flag, so a change of it runs the guard again (once per flag).
  static QPointer<NetworkStatusService> watched;
  if (watched != &services->network()) {
    // Drops the former flag's link to the router before the new one is added; otherwise a service
    // still alive from an earlier call would keep running the guard.
    if (watched) QObject::disconnect(watched, &NetworkStatusService::isOnlineChanged, &router, nullptr);
    watched = &services->network();
    router.addRefreshSource(watched.data(), &NetworkStatusService::isOnlineChanged);
  }
}

QString AppRouteGuard::routeForRole(const QString& role) {
  if (role == QLatin1String("admin") || role == QLatin1String("admin_assistant")) return QStringLiteral("/admin");
  if (role == QLatin1String("teacher")) return QStringLiteral("/teacher");
  if (role == QLatin1String("student")) return QStringLiteral("/student");
  if (role == QLatin1String("parent")) return QStringLiteral("/parent");
  if (role == QLatin1String("unauthorized")) return QStringLiteral("/unauthorized");
  // Any role not listed above has no home of its own and ends at the login page.
  return QStringLiteral("/login");
}

std::optional<QString> AppRouteGuard::assistantPermissionForPath(const QString& path) {
  static const QHash<QString, QString> keys = {
      {QStringLiteral("/admin/teachers"), QStringLiteral("manage_teachers")},
      {QStringLiteral("/admin/students"), QStringLiteral("manage_students")},
      {QStringLiteral("/admin/courses"), QStringLiteral("manage_courses")},
      {QStringLiteral("/admin/teacher-permissions"), QStringLiteral("teacher_permissions")},
      {QStringLiteral("/admin/applications"), QStringLiteral("teacher_applications")},
      {QStringLiteral("/admin/users"), QStringLiteral("manage_users")},
      {QStringLiteral("/admin/subscriptions"), QStringLiteral("subscriptions")},
      {QStringLiteral("/admin/releases"), QStringLiteral("releases")},
      {QStringLiteral("/admin/storage-management"), QStringLiteral("storage_management")},
      {QStringLiteral("/admin/storage-files"), QStringLiteral("storage_files")},
      {QStringLiteral("/admin/subscription-finance"), QStringLiteral("subscription_finance")},
  };
  // Matches the whole path, so a deeper path has no key of its own. An admin page without an entry
  // here is closed to assistants, because redirect sends them back to "/admin".
  auto it = keys.find(path);
  if (it == keys.end()) return std::nullopt;
  return *it;
}

// Answers false for a failed read or an answer that is not a list, so a doubtful case keeps the
// page closed. The parameters are taken by value because they must outlive the wait.
QCoro::Task<bool> AppRouteGuard::assistantHasPermission(std::shared_ptr<RoleRepository> roles, QString key) {
  try {
    const tx::Json answer = co_await roles->myAssistantPermissions();
    if (!answer.is_array()) co_return false;
    for (const auto& element : answer)
      if (tx::textOf(element) == key) co_return true;
    co_return false;
  } catch (const std::exception& e) {
    qCDebug(lcGuard).noquote() << QStringLiteral("Assistant permission check failed (") + tx::describe(e).typeName +
                                      QStringLiteral(").");
    co_return false;
  }
}

// Gives the role used for routing, which is not always the stored one: "staff" becomes
// "admin_assistant" or "unauthorized", and a lost connection becomes the offline marker. None
// means no profile, no role or another failure, and the caller signs the user out for it.
QCoro::Task<std::optional<QString>> AppRouteGuard::getUserRole(std::shared_ptr<RoleRepository> roles, QString userId) {
  try {
    const auto profile = co_await roles->fetchProfileRole(userId, roleReadLimit);
    if (!profile) co_return std::nullopt;
    const QString role = tx::textOf(*profile, "role").trimmed().toLower();
    std::optional<QString> status;
    if (profile->contains("status") && !(*profile)["status"].is_null())
      status = tx::textOf(*profile, "status").trimmed().toLower();
    if (role.isEmpty()) co_return std::nullopt;

    // For students the portal check alone decides; the status read above is not consulted.
    if (role == QLatin1String("student")) {
      const bool allowed = co_await roles->studentCanAccessPortal(roleReadLimit);
      co_return allowed ? QStringLiteral("student") : QStringLiteral("unauthorized");
    }
    // A missing or null status leaves the optional empty, which also differs from "active" and so
    // refuses access.
    if (status != QStringLiteral("active")) co_return QStringLiteral("unauthorized");
    if (role == QLatin1String("staff")) {
      const auto assistant = co_await roles->fetchAssistant(userId, roleReadLimit);
      // Only a JSON true counts; a missing row, a missing field, the text "true" or the number 1
      // does not.
      const bool active = assistant && assistant->contains("is_active") && (*assistant)["is_active"].is_boolean() &&
                          (*assistant)["is_active"].get<bool>();
      co_return active ? QStringLiteral("admin_assistant") : QStringLiteral("unauthorized");
    }
    co_return role;
  } catch (const std::exception& e) {
    // Kept apart from other failures so that a dropped connection does not end the session.
    if (AppErrorMessage::isNetworkError(e)) {
      qCDebug(lcGuard) << "Role check skipped because internet is unavailable.";
      co_return offlineRole;
    }
    qCDebug(lcGuard).noquote() << QStringLiteral("Error getting user role (") + tx::describe(e).typeName +
                                      QStringLiteral(").");
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> AppRouteGuard::redirect(std::shared_ptr<AppServices> services,
                                                            tx::RouteState state) {
  const auto roles = services->get<RoleRepository>();
  const QString path = state.path;
  const QString login = QStringLiteral("/login");
  // Opens with or without a session, so it comes before the sign-in and network tests.
  if (path == QLatin1String("/reset-password")) co_return std::nullopt;

  if (!roles->isSignedIn()) {
    if (path == login || path == QLatin1String("/forgot-password")) co_return std::nullopt;
    co_return login;
  }
  // Only a known offline state stops here. Before the first check the flag is empty, which does
  // not equal false, and navigation goes on to the role read.
  if (services->network().isOnline() == false) {
    if (path == login) co_return std::nullopt;
    co_return login;
  }
  const QString userId = roles->currentUserId();

  // A signed-in user has no use for this page and is sent to the home of their role, with the same
  // handling of failed reads as below.
  if (path == QLatin1String("/forgot-password")) {
    const auto role = co_await getUserRole(roles, userId);
    if (role == offlineRole) co_return login;
    if (!role) {
      co_await roles->signOut();
      co_return login;
    }
    co_return routeForRole(*role);
  }
  // Leaves before the role read, so a failed read cannot sign the user out of this page.
  if (path == QLatin1String("/unauthorized")) co_return std::nullopt;

  const auto found = co_await getUserRole(roles, userId);
  if (found == offlineRole) co_return login;
  if (!found) {
    co_await roles->signOut();
    co_return login;
  }
  const QString role = *found;
  const QString home = routeForRole(role);

  // The slash in the prefix keeps a path such as "/administrator" out of this branch.
  if (path == QLatin1String("/admin") || path.startsWith(QLatin1String("/admin/"))) {
    if (role == QLatin1String("admin")) co_return std::nullopt;
    if (role != QLatin1String("admin_assistant")) co_return home;
    // The start page of the section needs no permission key, which matters because the refusals
    // below lead to it.
    if (path == QLatin1String("/admin") || path == QLatin1String("/admin/")) co_return std::nullopt;
    if (path == QLatin1String("/admin/assistants")) co_return QStringLiteral("/admin");
    const auto key = assistantPermissionForPath(path);
    if (!key) co_return QStringLiteral("/admin");
    if (co_await assistantHasPermission(roles, *key)) co_return std::nullopt;
    co_return QStringLiteral("/admin");
  }
  // An admin may also open the teacher, student and parent sections; other roles are sent to their
  // own home.
  const bool admin = role == QLatin1String("admin");
  if (path.startsWith(QLatin1String("/teacher"))) {
    if (role == QLatin1String("teacher") || admin) co_return std::nullopt;
    co_return home;
  }
  if (path.startsWith(QLatin1String("/student"))) {
    if (role == QLatin1String("student") || admin) co_return std::nullopt;
    co_return home;
  }
  if (path.startsWith(QLatin1String("/parent"))) {
    if (role == QLatin1String("parent") || admin) co_return std::nullopt;
    co_return home;
  }
  if (path == QLatin1String("/") || path == login) co_return home;
  // Other paths open for every signed-in user whose role could be read, so a new section limited
  // to one role needs its own branch above.
  co_return std::nullopt;
}
