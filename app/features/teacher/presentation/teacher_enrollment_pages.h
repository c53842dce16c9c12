#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"

#include "app/features/teacher/presentation/teacher_gated_page.h"

#include <QString>
#include <memory>
#include <optional>

class AppServices;
class CourseStudentsScreen;
class EnrollmentRequestsScreen;
class EnrollmentRepository;

// The teacher home's private pages on enrollments. The home hands each its own repository
// instance (the pages make none of their own) and reloads its figures when one closes. Each page
// wraps its whole screen in a subscription gate of its own.

// The students' pending requests to join the teacher's courses, accepted or rejected one by one
// after a confirmation: those of every course, or of the one course given.
class TeacherEnrollmentRequestsPage : public TeacherScreenPage<EnrollmentRequestsScreen> {
  Q_OBJECT
 public:
  TeacherEnrollmentRequestsPage(AppServices& services, std::shared_ptr<EnrollmentRepository> repository,
                                std::optional<QString> courseId = std::nullopt,
                                std::optional<QString> courseTitle = std::nullopt, QWidget* parent = nullptr);
};

// The students enrolled in one course with their status, fee and paid amount: summary, search,
// filters, details, and adding, editing and cancelling enrollments. `courses` is the home's list
// of the teacher's courses, offered by the add dialog.
class TeacherCourseStudentsPage : public TeacherScreenPage<CourseStudentsScreen> {
  Q_OBJECT
 public:
  TeacherCourseStudentsPage(AppServices& services, std::shared_ptr<EnrollmentRepository> repository,
                            HeldRows<CourseRow> courses, QString courseId, QString courseTitle, QWidget* parent = nullptr);
};
