#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

// Stand-ins for pages whose subsystems are not built yet: each shows its class name and
// constructor arguments. A subsystem that builds its page removes the page's line here and points
// the route table at the real one.
class PlaceholderPage : public QWidget {
 public:
  PlaceholderPage(const QString& className, const QStringList& arguments, QWidget* parent = nullptr);
  const QStringList& arguments() const { return arguments_; }

 private:
  QStringList arguments_;
};

#define TALVORIX_PLACEHOLDER_PAGE(Name)                                                     \
  class Name : public PlaceholderPage {                                                     \
   public:                                                                                  \
    explicit Name(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral(#Name), {}, parent) {} \
  };
#define TALVORIX_PLACEHOLDER_PAGE_1(Name)                                                   \
  class Name : public PlaceholderPage {                                                     \
   public:                                                                                  \
    explicit Name(const QString& argument, QWidget* parent = nullptr)                       \
        : PlaceholderPage(QStringLiteral(#Name), {argument}, parent) {}                     \
  };
#define TALVORIX_PLACEHOLDER_PAGE_2(Name)                                                   \
  class Name : public PlaceholderPage {                                                     \
   public:                                                                                  \
    Name(const QString& first, const QString& second, QWidget* parent = nullptr)            \
        : PlaceholderPage(QStringLiteral(#Name), {first, second}, parent) {}                \
  };

// Administration: people and permissions.
TALVORIX_PLACEHOLDER_PAGE(AdminAssistantsPage)
TALVORIX_PLACEHOLDER_PAGE(AdminTeachersPage)
TALVORIX_PLACEHOLDER_PAGE(AdminTeacherPermissionsPage)
TALVORIX_PLACEHOLDER_PAGE(AdminStudentsPage)
TALVORIX_PLACEHOLDER_PAGE(AdminApplicationsPage)
TALVORIX_PLACEHOLDER_PAGE(AdminUsersPage)
// Administration: courses, subscriptions, storage and releases.
TALVORIX_PLACEHOLDER_PAGE(AdminDashboardPage)
TALVORIX_PLACEHOLDER_PAGE(AdminCoursesPage)
TALVORIX_PLACEHOLDER_PAGE(AdminSubscriptionsPage)
TALVORIX_PLACEHOLDER_PAGE(AdminReleasesPage)
TALVORIX_PLACEHOLDER_PAGE(AdminStorageManagementPage)
TALVORIX_PLACEHOLDER_PAGE(AdminSubscriptionFinancePage)
TALVORIX_PLACEHOLDER_PAGE(AdminStorageFilesPage)
// Teacher home and students.
TALVORIX_PLACEHOLDER_PAGE(TeacherDashboardPage)
TALVORIX_PLACEHOLDER_PAGE(TeacherStudentsPage)
// Student side.
TALVORIX_PLACEHOLDER_PAGE_1(StudentAssignmentPage)
// Pages the student home and the student course and lesson pages push.
TALVORIX_PLACEHOLDER_PAGE(StudentAssignmentsPage)
TALVORIX_PLACEHOLDER_PAGE_2(StudentExamListPage)
TALVORIX_PLACEHOLDER_PAGE_2(StudentCourseChatPage)
TALVORIX_PLACEHOLDER_PAGE_2(StudentCourseSharesPage)
TALVORIX_PLACEHOLDER_PAGE(StudentNotificationsPage)
// Course id and title are optional; an absent one shows as "null".
class CoursePrivateMessagingPage : public PlaceholderPage {
 public:
  CoursePrivateMessagingPage(std::optional<QString> courseId, std::optional<QString> courseTitle, bool studentMode,
                             QWidget* parent = nullptr)
      : PlaceholderPage(QStringLiteral("CoursePrivateMessagingPage"),
                        {courseId.value_or(QStringLiteral("null")), courseTitle.value_or(QStringLiteral("null")),
                         studentMode ? QStringLiteral("true") : QStringLiteral("false")},
                        parent) {}
};

// The subscription gate around the teacher routes: shows its child under its own name.
class TeacherSubscriptionGate : public QWidget {
 public:
  explicit TeacherSubscriptionGate(QWidget* child, QWidget* parent = nullptr);
};
