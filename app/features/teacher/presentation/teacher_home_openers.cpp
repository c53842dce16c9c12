#include "app/features/teacher/presentation/teacher_home_openers.h"

#include "app/core/services/app_services.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"

namespace teacherhome {

// The private pages of the teacher home wrap themselves in the gate.
QWidget* makeCoursePage(AppServices& services, Repository repository, const QString& courseId,
                        const QString& courseTitle, QWidget* parent) {
  return new TeacherCoursePage(services, std::move(repository), courseId, courseTitle, parent);
}

QWidget* makeCourseStudentsPage(AppServices& services, const HeldRows<CourseRow>& courses, const QString& courseId,
                                const QString& courseTitle, QWidget* parent) {
  return new TeacherCourseStudentsPage(services, services.get<EnrollmentRepository>(), courses, courseId, courseTitle,
                                       parent);
}

QWidget* makeEnrollmentRequestsPage(AppServices& services, std::optional<QString> courseId,
                                    std::optional<QString> courseTitle, QWidget* parent) {
  return new TeacherEnrollmentRequestsPage(services, services.get<EnrollmentRepository>(), std::move(courseId),
                                           std::move(courseTitle), parent);
}

QWidget* makeHomeworkOverviewPage(AppServices& services, Repository repository, QWidget* parent) {
  return new TeacherHomeworkOverviewPage(services, std::move(repository), parent);
}

}  // namespace teacherhome
