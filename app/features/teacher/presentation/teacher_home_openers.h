#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class TeacherRepository;

// Every page the teacher home opens is made here and only here, so that a page that replaces its
// stand-in is wired in by changing its one factory. The private pages get the home's own
// repository; the pages the home wraps in the subscription gate come wrapped.
namespace teacherhome {

using Repository = std::shared_ptr<TeacherRepository>;

QWidget* makeCoursePage(AppServices& services, Repository repository, const QString& courseId,
                        const QString& courseTitle);
QWidget* makeQuestionBankPage(AppServices& services, const QString& courseId, const QString& courseTitle);
QWidget* makeCourseStudentsPage(AppServices& services, Repository repository, const tx::JsonList& courses,
                                const QString& courseId, const QString& courseTitle);
// Without a course: the requests of all the teacher's courses.
QWidget* makeEnrollmentRequestsPage(AppServices& services, Repository repository, std::optional<QString> courseId,
                                    std::optional<QString> courseTitle);
QWidget* makeCourseChatPage(AppServices& services, const QString& courseId, const QString& courseTitle);
QWidget* makePrivateMessagingPage(AppServices& services, const QString& courseId, const QString& courseTitle);
QWidget* makeHomeworkOverviewPage(AppServices& services, Repository repository);
QWidget* makeSendNotificationsPage(AppServices& services);
QWidget* makeTeacherNotificationsPage(AppServices& services);
QWidget* makeStudentPresencePage(AppServices& services);
QWidget* makeAttendanceManagementPage(AppServices& services);
QWidget* makeWithdrawalRequestsPage(AppServices& services);
QWidget* makePostsReviewPage(AppServices& services);
QWidget* makeSectionsPage(AppServices& services);
QWidget* makeFinancialPage(AppServices& services);
QWidget* makeVideoPreviewPage(AppServices& services);
QWidget* makeReportsPage(AppServices& services);
QWidget* makeNotesPage(AppServices& services);
QWidget* makeSupportPage(AppServices& services);

}  // namespace teacherhome
