#include "app/features/teacher/presentation/teacher_home_openers.h"

#include "app/core/services/app_services.h"
#include "app/features/messaging/presentation/course_private_messaging_page.h"
#include "app/features/course_chat/presentation/student_course_chat_page.h"
#include "app/features/notifications/presentation/send_notifications_page.h"
#include "app/features/notifications/presentation/teacher_notifications_page.h"
#include "app/features/attendance/presentation/attendance_management_page.h"
#include "app/features/attendance/presentation/teacher_student_presence_page.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/shares/presentation/teacher_course_posts_review_page.h"
#include "app/features/placeholders/placeholder_pages.h"
#include "app/features/support/presentation/support_ticket_list.h"
#include "app/features/sections/presentation/teacher_sections_page.h"
#include "app/features/students/presentation/user_notes_stickers_page.h"
#include "app/features/subscriptions/presentation/teacher_subscription_gate.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/assessments/presentation/question_bank_page.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "app/features/video/presentation/teacher_video_preview_page.h"
#include "app/features/teacher_reports/presentation/teacher_withdrawal_requests_page.h"
#include "app/features/teacher_reports/presentation/teacher_reports_page.h"

namespace teacherhome {

// The private pages of the teacher home share its repository and wrap themselves in the gate.
QWidget* makeCoursePage(AppServices& services, Repository repository, const QString& courseId,
                        const QString& courseTitle) {
  return new TeacherCoursePage(services, std::move(repository), courseId, courseTitle);
}

QWidget* makeQuestionBankPage(AppServices& services, const QString& courseId, const QString& courseTitle) {
  return new QuestionBankPage(services, courseId, courseTitle);
}

QWidget* makeCourseStudentsPage(AppServices& services, Repository repository, const tx::JsonList& courses,
                                const QString& courseId, const QString& courseTitle) {
  return new TeacherCourseStudentsPage(services, std::move(repository), courses, courseId, courseTitle);
}

QWidget* makeEnrollmentRequestsPage(AppServices& services, Repository repository, std::optional<QString> courseId,
                                    std::optional<QString> courseTitle) {
  return new TeacherEnrollmentRequestsPage(services, std::move(repository), std::move(courseId), std::move(courseTitle));
}

QWidget* makeCourseChatPage(AppServices& services, const QString& courseId, const QString& courseTitle) {
  return new StudentCourseChatPage(services, courseId, courseTitle);
}

QWidget* makePrivateMessagingPage(AppServices& services, const QString& courseId, const QString& courseTitle) {
  return new CoursePrivateMessagingPage(services, courseId, courseTitle, false);
}

QWidget* makeHomeworkOverviewPage(AppServices& services, Repository repository) {
  return new TeacherHomeworkOverviewPage(services, std::move(repository));
}

QWidget* makeSendNotificationsPage(AppServices& services) {
  return new SendNotificationsPage(services, false);
}

QWidget* makeTeacherNotificationsPage(AppServices& services) { return new TeacherNotificationsPage(services); }
QWidget* makeStudentPresencePage(AppServices& services) { return new TeacherStudentPresencePage(services); }
QWidget* makeAttendanceManagementPage(AppServices& services) { return new AttendanceManagementPage(services); }
QWidget* makeWithdrawalRequestsPage(AppServices& services) { return new TeacherWithdrawalRequestsPage(services); }
QWidget* makePostsReviewPage(AppServices& services) { return new TeacherCoursePostsReviewPage(services); }
QWidget* makeSectionsPage(AppServices& services) { return new TeacherSectionsPage(services); }
QWidget* makeFinancialPage(AppServices& services) { return new TeacherFinancialPage(services); }

// The video library and the reports sit behind a gate of their own where the home opens them.
QWidget* makeVideoPreviewPage(AppServices& services) {
  return new TeacherSubscriptionGate(services, [&services] { return new TeacherVideoPreviewPage(services); });
}
QWidget* makeReportsPage(AppServices& services) {
  return new TeacherSubscriptionGate(services, [&services] { return new TeacherReportsPage(services); });
}

QWidget* makeNotesPage(AppServices& services) { return new UserNotesStickersPage(services); }
QWidget* makeSupportPage(AppServices& services) { return new TeacherSupportPage(services); }

}  // namespace teacherhome
