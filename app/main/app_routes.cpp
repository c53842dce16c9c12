#include "app/main/app_routes.h"

#include "app/core/services/app_services.h"
#include "app/features/auth/presentation/forgot_password_page.h"
#include "app/features/auth/presentation/login_page.h"
#include "app/features/auth/presentation/reset_password_page.h"
#include "app/features/parent/presentation/parent_dashboard_page.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "app/features/students/presentation/student_schedule_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using tx::RouteState;
using Services = std::shared_ptr<AppServices>;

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

}  // namespace

QList<tx::Route> appRoutes(Services services) {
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
      {QStringLiteral("/student"), [services](const RouteState&) -> QWidget* { return new StudentDashboardPage(*services); }},
      plain<StudentSchedulePage>("/student/schedule"),
      {QStringLiteral("/student/course/:courseId"),
       [services](const RouteState& s) -> QWidget* {
         const QString id = s.param(QStringLiteral("courseId"));
         if (id.isEmpty()) return new StudentDashboardPage(*services);
         return new StudentCoursePage(*services, id);
       }},
      {QStringLiteral("/student/lesson/:lessonId"),
       [services](const RouteState& s) -> QWidget* {
         const QString id = s.param(QStringLiteral("lessonId"));
         if (id.isEmpty()) return new StudentDashboardPage(*services);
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
