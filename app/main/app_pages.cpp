/*
 * Binds route types to the page classes that answer them, so that one feature can open another's
 * page by naming a route instead of including its header. Each entry is a factory that receives
 * the services, the route's values and a parent widget, and returns a new page. Small templates
 * cover the common constructor shapes, and routes with other values get a lambda of their own. The
 * table is filled while the Qt application object starts up, before any page is asked for through
 * it in the normal course.
 */
#include "app/main/app_pages.h"

#include "app/core/routing/page_routes.h"
#include "app/core/services/app_services.h"
#include "app/features/assessments/presentation/exam_list_page.h"
#include "app/features/assessments/presentation/question_bank_page.h"
#include "app/features/assessments/presentation/student_exam_details_page.h"
#include "app/features/assessments/presentation/student_exam_list_page.h"
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "app/features/attendance/presentation/student_qr_attendance_page.h"
#include "app/features/attendance/presentation/teacher_student_presence_page.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/features/notifications/presentation/send_notifications_page.h"
#include "app/features/notifications/presentation/student_notifications_page.h"
#include "app/features/notifications/presentation/teacher_notifications_page.h"
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/features/shares/presentation/student_course_shares_page.h"
#include "app/features/shares/presentation/teacher_course_posts_review_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/support/presentation/support_ticket_list.h"
#include "app/features/teacher_reports/presentation/teacher_reports_page.h"
#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"
#include "app/features/video/presentation/kyr_video_player_page.h"
#include "app/features/video/presentation/teacher_video_preview_page.h"

#include <QCoreApplication>

namespace {

// A page that takes nothing but the services.
template <typename Route, typename Page>
void plainPage(PageRoutes& pages) {
  // Route appears in no function parameter, so both template arguments have to be spelled out at
  // the call. Page must have a constructor taking (AppServices&, QWidget*); a class without one
  // fails to compile here instead of failing when the route is opened.
  pages.define<Route>(
      [](AppServices& services, const Route&, QWidget* parent) -> QWidget* { return new Page(services, parent); });
}

// A page that takes a course's id and title.
template <typename Route, typename Page>
void coursePage(PageRoutes& pages) {
  // For routes with courseId and courseTitle members. The two are passed on in that order, which
  // the Page constructor must share: if both are strings, swapping them would still compile.
  pages.define<Route>([](AppServices& services, const Route& r, QWidget* parent) -> QWidget* {
    return new Page(services, r.courseId, r.courseTitle, parent);
  });
}

// The teacher tools that sit behind a subscription gate of their own wherever they are opened.
template <typename Route, typename Page>
void gatedPage(PageRoutes& pages) {
  // The gate gets a factory instead of a finished page, so the page is built only when the gate
  // calls it, with the parent the gate supplies. The inner lambda holds the services by reference,
  // so they must outlive the gate.
  pages.define<Route>([](AppServices& services, const Route&, QWidget* parent) -> QWidget* {
    return new TeacherSubscriptionGate(
        services, [&services](QWidget* in) { return new Page(services, in); }, parent);
  });
}

// The startup macro accepts only a function without arguments, so this wrapper supplies the shared
// table that installAppPages() expects.
void installIntoAppTable() { installAppPages(appPages()); }

}  // namespace

// Tests build pages without the application object, so the table fills itself as soon as a
// process has a Qt application; the composition root installs it again, which changes nothing.
Q_COREAPP_STARTUP_FUNCTION(installIntoAppTable)

void installAppPages(PageRoutes& pages) {
  plainPage<routes::StudentNotifications, StudentNotificationsPage>(pages);
  plainPage<routes::StudentQrAttendance, StudentQrAttendancePage>(pages);
  coursePage<routes::StudentExamList, StudentExamListPage>(pages);
  pages.define<routes::StudentExamDetails>(
      [](AppServices& services, const routes::StudentExamDetails& r, QWidget* parent) -> QWidget* {
        return new StudentExamDetailsPage(services, r.examId, r.courseTitle, parent);
      });
  coursePage<routes::CourseShares, StudentCourseSharesPage>(pages);
  coursePage<routes::CourseChat, StudentCourseChatPage>(pages);
  pages.define<routes::PrivateMessaging>(
      [](AppServices& services, const routes::PrivateMessaging& r, QWidget* parent) -> QWidget* {
        // Both sides of a conversation use the same page class; asStudent from the route tells it
        // which side is opening it, so the caller has to set it correctly.
        return new CoursePrivateMessagingPage(services, r.courseId, r.courseTitle, r.asStudent, parent);
      });
  pages.define<routes::VideoPlayer>(
      [](AppServices& services, const routes::VideoPlayer& r, QWidget* parent) -> QWidget* {
        return new KyrVideoPlayerPage(services, r.materialId, r.title, parent);
      });
  plainPage<routes::NotesBoard, UserNotesStickersPage>(pages);

  coursePage<routes::ExamList, ExamListPage>(pages);
  coursePage<routes::QuestionBank, QuestionBankPage>(pages);
  pages.define<routes::SendNotifications>(
      [](AppServices& services, const routes::SendNotifications& r, QWidget* parent) -> QWidget* {
        return new SendNotificationsPage(services, r.allStudents, parent);
      });
  plainPage<routes::TeacherNotifications, TeacherNotificationsPage>(pages);
  plainPage<routes::StudentPresence, TeacherStudentPresencePage>(pages);
  plainPage<routes::AttendanceManagement, AttendanceManagementPage>(pages);
  plainPage<routes::WithdrawalRequests, TeacherWithdrawalRequestsPage>(pages);
  plainPage<routes::PostsReview, TeacherCoursePostsReviewPage>(pages);
  plainPage<routes::Sections, TeacherSectionsPage>(pages);
  plainPage<routes::Financial, TeacherFinancialPage>(pages);
  // The gate belongs to the entry, not to the page class: a TeacherVideoPreviewPage constructed
  // directly would have no gate around it.
  gatedPage<routes::VideoLibrary, TeacherVideoPreviewPage>(pages);
  gatedPage<routes::Reports, TeacherReportsPage>(pages);
  plainPage<routes::TeacherSupport, TeacherSupportPage>(pages);
  pages.define<routes::TeacherToolsGate>(
      [](AppServices& services, const routes::TeacherToolsGate& r, QWidget* parent) -> QWidget* {
        // Here the screen comes from the route itself, through makeScreen, so a page this table
        // does not name can be gated too. It is wrapped in KeptScreen, unlike the bare factory
        // that gatedPage() passes.
        return new TeacherSubscriptionGate(services, TeacherSubscriptionGate::KeptScreen{r.makeScreen}, parent);
      });

  plainPage<routes::AdminSupport, AdminSupportPage>(pages);
}
