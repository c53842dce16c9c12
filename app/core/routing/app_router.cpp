#include "app/core/routing/app_router.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/network/network_status_service.h"
#include "app/features/auth/presentation/forgot_password_page.h"
#include "app/features/auth/presentation/login_page.h"
#include "app/features/auth/presentation/reset_password_page.h"
#include "app/features/parent/presentation/parent_dashboard_page.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "platform/backend/backend_client.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcGuard, "talvorix.routing")

using tx::RouteState;

QWidget* invalidAssignmentPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("invalidAssignmentPage"));
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("معرّف الواجب غير صالح."), page);
  label->setObjectName(QStringLiteral("invalidAssignmentText"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}

template <typename Page>
tx::Route plain(const char* path) {
  return {QString::fromLatin1(path), [](const RouteState&) -> QWidget* { return new Page; }};
}

QList<tx::Route> appRoutes() {
  return {
      plain<LoginPage>("/login"),
      plain<ForgotPasswordPage>("/forgot-password"),
      plain<ResetPasswordPage>("/reset-password"),
      plain<AdminAssistantsPage>("/admin/assistants"),
      plain<AdminDashboardPage>("/admin"),
      plain<AdminTeachersPage>("/admin/teachers"),
      plain<AdminTeacherPermissionsPage>("/admin/teacher-permissions"),
      plain<AdminStudentsPage>("/admin/students"),
      plain<AdminCoursesPage>("/admin/courses"),
      plain<AdminApplicationsPage>("/admin/applications"),
      plain<AdminUsersPage>("/admin/users"),
      plain<AdminSubscriptionsPage>("/admin/subscriptions"),
      plain<AdminReleasesPage>("/admin/releases"),
      plain<AdminStorageManagementPage>("/admin/storage-management"),
      plain<AdminSubscriptionFinancePage>("/admin/subscription-finance"),
      plain<AdminStorageFilesPage>("/admin/storage-files"),
      plain<AdminDashboardPage>("/"),
      {QStringLiteral("/teacher"),
       [](const RouteState&) -> QWidget* { return new TeacherSubscriptionGate(new TeacherDashboardPage); }},
      {QStringLiteral("/teacher/students"),
       [](const RouteState&) -> QWidget* { return new TeacherSubscriptionGate(new TeacherStudentsPage); }},
      plain<StudentDashboardPage>("/student"),
      plain<StudentSchedulePage>("/student/schedule"),
      {QStringLiteral("/student/course/:courseId"),
       [](const RouteState& s) -> QWidget* {
         const QString id = s.param(QStringLiteral("courseId"));
         if (id.isEmpty()) return new StudentDashboardPage;
         return new StudentCoursePage(id);
       }},
      {QStringLiteral("/student/lesson/:lessonId"),
       [](const RouteState& s) -> QWidget* {
         const QString id = s.param(QStringLiteral("lessonId"));
         if (id.isEmpty()) return new StudentDashboardPage;
         return new StudentLessonPage(id);
       }},
      {QStringLiteral("/student/assignment/:assignmentId"),
       [](const RouteState& s) -> QWidget* {
         const QString id = s.param(QStringLiteral("assignmentId"));
         if (id.trimmed().isEmpty()) return invalidAssignmentPage();
         return new StudentAssignmentPage(id);
       }},
      plain<ParentDashboardPage>("/parent"),
      plain<UnauthorizedPage>("/unauthorized"),
  };
}

tx::Router* createRouter() {
  auto* router = new tx::Router(appRoutes(), QStringLiteral("/login"));
  router->setGuard(&AppRouteGuard::redirect);
  router->addRefreshSource(&NetworkStatusService::instance(), &NetworkStatusService::isOnlineChanged);
  router->addRefreshSource(&authRefreshNotifier(), &tx::IntNotifier::changed);
  return router;
}

const QString offlineRole = QStringLiteral("offline");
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

QString AppRouteGuard::routeForRole(const QString& role) {
  if (role == QLatin1String("admin") || role == QLatin1String("admin_assistant")) return QStringLiteral("/admin");
  if (role == QLatin1String("teacher")) return QStringLiteral("/teacher");
  if (role == QLatin1String("student")) return QStringLiteral("/student");
  if (role == QLatin1String("parent")) return QStringLiteral("/parent");
  if (role == QLatin1String("unauthorized")) return QStringLiteral("/unauthorized");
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
  auto it = keys.find(path);
  if (it == keys.end()) return std::nullopt;
  return *it;
}

QCoro::Task<bool> AppRouteGuard::assistantHasPermission(QString key) {
  try {
    const tx::Json answer = co_await tx::BackendClient::instance().rpc(QStringLiteral("admin_assistant_my_permissions"));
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

QCoro::Task<std::optional<QString>> AppRouteGuard::getUserRole(QString userId) {
  tx::BackendClient& client = tx::BackendClient::instance();
  try {
    const auto profile = co_await tx::withTimeout(
        client.from(QStringLiteral("profiles")).select(QStringLiteral("role,status")).eq(QStringLiteral("id"), userId).maybeSingle(),
        roleReadLimit);
    if (!profile) co_return std::nullopt;
    const QString role = tx::textOf(*profile, "role").trimmed().toLower();
    std::optional<QString> status;
    if (profile->contains("status") && !(*profile)["status"].is_null())
      status = tx::textOf(*profile, "status").trimmed().toLower();
    if (role.isEmpty()) co_return std::nullopt;

    if (role == QLatin1String("student")) {
      const tx::Json allowed =
          co_await tx::withTimeout(client.rpc(QStringLiteral("student_can_access_portal")), roleReadLimit);
      co_return allowed.is_boolean() && allowed.get<bool>() ? QStringLiteral("student") : QStringLiteral("unauthorized");
    }
    if (status != QStringLiteral("active")) co_return QStringLiteral("unauthorized");
    if (role == QLatin1String("staff")) {
      const auto assistant = co_await tx::withTimeout(client.from(QStringLiteral("admin_assistants"))
                                                          .select(QStringLiteral("is_active"))
                                                          .eq(QStringLiteral("user_id"), userId)
                                                          .maybeSingle(),
                                                      roleReadLimit);
      const bool active = assistant && assistant->contains("is_active") && (*assistant)["is_active"].is_boolean() &&
                          (*assistant)["is_active"].get<bool>();
      co_return active ? QStringLiteral("admin_assistant") : QStringLiteral("unauthorized");
    }
    co_return role;
  } catch (const std::exception& e) {
    if (AppErrorMessage::isNetworkError(e)) {
      qCDebug(lcGuard) << "Role check skipped because internet is unavailable.";
      co_return offlineRole;
    }
    qCDebug(lcGuard).noquote() << QStringLiteral("Error getting user role (") + tx::describe(e).typeName +
                                      QStringLiteral(").");
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> AppRouteGuard::redirect(tx::RouteState state) {
  const QString path = state.path;
  const QString login = QStringLiteral("/login");
  if (path == QLatin1String("/reset-password")) co_return std::nullopt;

  tx::AuthClient& auth = tx::BackendClient::instance().auth();
  const bool signedIn = auth.currentSession().has_value() && !auth.currentUser().is_null();
  if (!signedIn) {
    if (path == login || path == QLatin1String("/forgot-password")) co_return std::nullopt;
    co_return login;
  }
  if (NetworkStatusService::instance().isOnline() == false) {
    if (path == login) co_return std::nullopt;
    co_return login;
  }
  const QString userId = auth.currentUserId();

  if (path == QLatin1String("/forgot-password")) {
    const auto role = co_await getUserRole(userId);
    if (role == offlineRole) co_return login;
    if (!role) {
      co_await auth.signOut();
      co_return login;
    }
    co_return routeForRole(*role);
  }
  if (path == QLatin1String("/unauthorized")) co_return std::nullopt;

  const auto found = co_await getUserRole(userId);
  if (found == offlineRole) co_return login;
  if (!found) {
    co_await auth.signOut();
    co_return login;
  }
  const QString role = *found;
  const QString home = routeForRole(role);

  if (path == QLatin1String("/admin") || path.startsWith(QLatin1String("/admin/"))) {
    if (role == QLatin1String("admin")) co_return std::nullopt;
    if (role != QLatin1String("admin_assistant")) co_return home;
    if (path == QLatin1String("/admin") || path == QLatin1String("/admin/")) co_return std::nullopt;
    if (path == QLatin1String("/admin/assistants")) co_return QStringLiteral("/admin");
    const auto key = assistantPermissionForPath(path);
    if (!key) co_return QStringLiteral("/admin");
    if (co_await assistantHasPermission(*key)) co_return std::nullopt;
    co_return QStringLiteral("/admin");
  }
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
  co_return std::nullopt;
}
