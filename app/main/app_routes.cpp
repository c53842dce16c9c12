/*
 * Builds the route table that maps URL-like paths to pages. A factory gets the matched route state
 * and a parent, and returns a new widget made with the shared services. Plain pages go through a
 * template, while the teacher pages are wrapped in a subscription gate and paths with an id read
 * it from the state first. An unusable id leads to a substitute page, so a factory here never
 * answers with null. The factories share ownership of the services, which therefore live at least
 * as long as the table.
 */
#include "app/main/app_routes.h"
#include "platform/ui/plain_text.h"

#include "app/core/services/app_services.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/admin/presentation/admin_applications_page.h"
#include "app/features/admin/presentation/admin_assistants_page.h"
#include "app/features/admin/presentation/admin_courses_page.h"
#include "app/features/admin/presentation/admin_dashboard_page.h"
#include "app/features/admin/presentation/admin_releases_page.h"
#include "app/features/admin/presentation/admin_storage_files_page.h"
#include "app/features/admin/presentation/admin_storage_management_page.h"
#include "app/features/admin/presentation/admin_students_page.h"
#include "app/features/admin/presentation/admin_subscription_finance_page.h"
#include "app/features/admin/presentation/admin_subscriptions_page.h"
#include "app/features/admin/presentation/admin_teacher_permissions_page.h"
#include "app/features/admin/presentation/admin_teachers_page.h"
#include "app/features/admin/presentation/admin_users_page.h"
#include "app/features/auth/presentation/forgot_password_page.h"
#include "app/features/auth/presentation/login_page.h"
#include "app/features/auth/presentation/reset_password_page.h"
#include "app/features/parent/presentation/parent_dashboard_page.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/students/presentation/student_course_page.h"
#include "app/features/students/presentation/student_dashboard_page.h"
#include "app/features/students/presentation/student_lesson_page.h"
#include "app/features/students/presentation/student_schedule_page.h"
#include "app/features/students/presentation/student_assignment_page.h"
#include "app/features/teacher/presentation/teacher_dashboard_page.h"
#include "app/features/teacher/presentation/teacher_students_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using tx::RouteState;
using Services = std::shared_ptr<AppServices>;

// Stands in for the assignment page when the path carries no usable id. It needs no services,
// since it loads nothing and shows only a bar and a fixed message.
QWidget* invalidAssignmentPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("invalidAssignmentPage"));
  // The dynamic property gives stylesheet rules something to match, and the attribute below makes
  // this bare QWidget paint the background such a rule sets.
  page->setProperty("page", true);
  page->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Only the way back: the page has nothing else to offer.
  layout->addWidget(makeAppBar(page, QString(), false));
  auto* label = tx::plainLabel(QStringLiteral("معرّف الواجب غير صالح."), page);
  label->setObjectName(QStringLiteral("invalidAssignmentText"));
  label->setAlignment(Qt::AlignCenter);
  // The stretch of 1 gives the label all the height left under the bar, so its centred text sits
  // in the middle of the page and not directly below the bar.
  layout->addWidget(label, 1);
  return page;
}

template <typename Page>
tx::Route plain(const char* path) {
  return {QString::fromLatin1(path), [](const RouteState&, QWidget* parent) -> QWidget* { return new Page(parent); }};
}

// A page made with the app's services.
template <typename Page>
tx::Route served(const char* path, const Services& services) {
  // The shared pointer is captured by value, although appRoutes() only lends the helper a
  // reference: the factory runs long after that call has returned, and a captured reference would
  // dangle.
  return {QString::fromLatin1(path),
          [services](const RouteState&, QWidget* parent) -> QWidget* { return new Page(*services, parent); }};
}

}  // namespace

QList<tx::Route> appRoutes(Services services) {
  // AdminDashboardPage is registered for both "/admin" and "/", so the bare root opens the same
  // class; a change to one entry does not carry over to the other.
  return {
      served<LoginPage>("/login", services),
      served<ForgotPasswordPage>("/forgot-password", services),
      served<ResetPasswordPage>("/reset-password", services),
      served<AdminAssistantsPage>("/admin/assistants", services),
      served<AdminDashboardPage>("/admin", services),
      served<AdminTeachersPage>("/admin/teachers", services),
      served<AdminTeacherPermissionsPage>("/admin/teacher-permissions", services),
      served<AdminStudentsPage>("/admin/students", services),
      served<AdminCoursesPage>("/admin/courses", services),
      served<AdminApplicationsPage>("/admin/applications", services),
      served<AdminUsersPage>("/admin/users", services),
      served<AdminSubscriptionsPage>("/admin/subscriptions", services),
      served<AdminReleasesPage>("/admin/releases", services),
      served<AdminStorageManagementPage>("/admin/storage-management", services),
      served<AdminSubscriptionFinancePage>("/admin/subscription-finance", services),
      served<AdminStorageFilesPage>("/admin/storage-files", services),
      served<AdminDashboardPage>("/", services),
      {QStringLiteral("/teacher"),
       [services](const RouteState&, QWidget* parent) -> QWidget* {
         // The inner lambda copies the shared pointer again because the gate may build the
         // dashboard after this factory has returned. The page is parented to the widget the gate
         // passes in, not to the outer parent.
         return new TeacherSubscriptionGate(
             *services, [services](QWidget* in) { return new TeacherDashboardPage(*services, in); }, parent);
       }},
      {QStringLiteral("/teacher/students"),
       [services](const RouteState&, QWidget* parent) -> QWidget* {
         // Has a gate of its own: this path can be opened directly, without passing through the
         // one at "/teacher".
         return new TeacherSubscriptionGate(
             *services, [services](QWidget* in) { return new TeacherStudentsPage(*services, in); }, parent);
       }},
      {QStringLiteral("/student"),
       [services](const RouteState&, QWidget* parent) -> QWidget* {
         return new StudentDashboardPage(*services, parent);
       }},
      {QStringLiteral("/student/schedule"),
       [services](const RouteState&, QWidget* parent) -> QWidget* {
         return new StudentSchedulePage(*services, parent);
       }},
      {QStringLiteral("/student/course/:courseId"),
       [services](const RouteState& s, QWidget* parent) -> QWidget* {
         // The name must match the ":courseId" placeholder in the path above, letter for letter;
         // the compiler cannot notice a mismatch between the two strings.
         const QString id = s.param(QStringLiteral("courseId"));
         // Without an id there is no course to load, so the student lands on the dashboard instead
         // of on a page with an empty id. The lesson route below does the same.
         if (id.isEmpty()) return new StudentDashboardPage(*services, parent);
         return new StudentCoursePage(*services, id, parent);
       }},
      {QStringLiteral("/student/lesson/:lessonId"),
       [services](const RouteState& s, QWidget* parent) -> QWidget* {
         const QString id = s.param(QStringLiteral("lessonId"));
         if (id.isEmpty()) return new StudentDashboardPage(*services, parent);
         return new StudentLessonPage(*services, id, parent);
       }},
      {QStringLiteral("/student/assignment/:assignmentId"),
       [services](const RouteState& s, QWidget* parent) -> QWidget* {
         const QString id = s.param(QStringLiteral("assignmentId"));
         // Trimming serves only this test: an id of blanks alone gets the message page, while any
         // other id is passed on exactly as it came, outer blanks included. The course and lesson
         // routes test for an empty id without trimming.
         if (id.trimmed().isEmpty()) return invalidAssignmentPage(parent);
         return new StudentAssignmentPage(*services, id, parent);
       }},
      served<ParentDashboardPage>("/parent", services),
      served<UnauthorizedPage>("/unauthorized", services),
  };
}
