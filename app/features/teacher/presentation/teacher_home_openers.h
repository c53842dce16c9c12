#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class AppServices;
class TeacherRepository;

// The teacher's own pages the home opens; the content pages share its repository, the others take
// theirs from the services. The pages of other features are opened by their routes.
namespace teacherhome {

using Repository = std::shared_ptr<TeacherRepository>;

// Each page is made under `parent`, the navigator that will show it.
QWidget* makeCoursePage(AppServices& services, Repository repository, const QString& courseId,
                        const QString& courseTitle, QWidget* parent = nullptr);
QWidget* makeCourseStudentsPage(AppServices& services, const HeldRows<CourseRow>& courses, const QString& courseId,
                                const QString& courseTitle, QWidget* parent = nullptr);
// Without a course: the requests of all the teacher's courses.
QWidget* makeEnrollmentRequestsPage(AppServices& services, std::optional<QString> courseId,
                                    std::optional<QString> courseTitle, QWidget* parent = nullptr);
QWidget* makeHomeworkOverviewPage(AppServices& services, Repository repository, QWidget* parent = nullptr);

}  // namespace teacherhome
