#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/students/data/student_rows.h"
#include "platform/async/async.h"

#include <QObject>
#include <optional>

class CourseRepository;
class StudentHomeCatalogue;
class StudentRepository;

// The home's load: the student's record and the student's own courses, with the load's busy and
// failed states. A load ends once the courses open for joining, which it starts, are in as well.
class StudentHomeLoad : public QObject {
  Q_OBJECT
 public:
  StudentHomeLoad(AppServices& services, StudentHomeCatalogue& catalogue, QWidget* page);
  ~StudentHomeLoad() override;

  const std::optional<Held<CurrentStudentRow>>& student() const { return student_; }
  // The student's enrollments, each with its course nested.
  const HeldRows<EnrollmentRow>& myCourses() const { return myCourses_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }

  int activeCoursesCount() const;
  bool isAlreadyEnrolled(const QString& courseId) const;
  // The enrollments whose course has an id and is published, in their order.
  HeldRows<EnrollmentRow> publishedCourses() const;

  // Completes after the dashboard and then the available courses are loaded, or after a failure.
  // A load started while one runs takes its place; every waiter waits for the newest.
  QCoro::Task<> loadDashboard();
  void reload();

 signals:
  // The body's state: loading, failed or shown.
  void bodyChanged();
  void studentChanged();
  void myCoursesChanged();
  // A dashboard load ended (shown, failed, or its available courses are in).
  void dashboardLoadFinished();

 private:
  struct DashboardAnswer {
    std::optional<Held<CurrentStudentRow>> student;
    HeldRows<EnrollmentRow> rows;
  };
  static QCoro::Task<DashboardAnswer> fetchDashboard(std::shared_ptr<StudentRepository> students,
                                                     std::shared_ptr<CourseRepository> courses,
                                                     tx::AliveToken::Guard guard);
  void finishDashboardLoad();
  void setMyCourses(HeldRows<EnrollmentRow> rows);

  StudentHomeCatalogue& catalogue_;
  std::shared_ptr<StudentRepository> studentRepository_;
  std::shared_ptr<CourseRepository> courseRepository_;
  std::optional<Held<CurrentStudentRow>> student_;
  HeldRows<EnrollmentRow> myCourses_;
  bool isLoading_ = true;
  std::optional<QString> error_;
  PageLoad* dashboardLoad_;
  // Set while the available courses of a dashboard load are still out.
  bool dashboardAwaitsAvailable_ = false;
  // Those who wait for the dashboard load under way.
  std::optional<tx::Completer<void>> dashboardWaiters_;
  tx::AliveToken alive_;
};
