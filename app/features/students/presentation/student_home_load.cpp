/*
 * Loads the student's record and enrollments, then has the catalogue load the joinable courses,
 * and counts the dashboard as loaded only when both steps are over. reload starts the work, and
 * its handlers store the answer and end in finishDashboardLoad, either directly on failure or
 * through the catalogue's loadEnded. Callers of loadDashboard share one completer, which passes
 * from a replaced load to the newer one. The remaining methods answer questions from the
 * enrollments held at that moment.
 */
#include "app/features/students/presentation/student_home_load.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/data/course_repository.h"
#include "app/features/students/data/student_repository.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_home_catalogue.h"

namespace {
const QString kDashboardFailed = QStringLiteral("حدث خطأ أثناء تحميل بيانات لوحة الطالب.");
const QString kNoStudent = QStringLiteral("تعذر العثور على بيانات الطالب.");
}  // namespace

StudentHomeLoad::StudentHomeLoad(AppServices& services, StudentHomeCatalogue& catalogue, QWidget* page)
    : QObject(page),
      catalogue_(catalogue),
      studentRepository_(services.get<StudentRepository>()),
      courseRepository_(services.get<CourseRepository>()),
      dashboardLoad_(new PageLoad(page)) {
  // The catalogue also ends loads that come from a search. The flag lets an end through only while
  // a dashboard load waits for it.
  connect(&catalogue_, &StudentHomeCatalogue::loadEnded, this, [this] {
    if (dashboardAwaitsAvailable_) finishDashboardLoad();
  });
}

StudentHomeLoad::~StudentHomeLoad() {
  // Whoever still waits for a load wakes up to find the home gone.
  alive_.reset();
  if (dashboardWaiters_) dashboardWaiters_->complete();
}

QCoro::Task<> StudentHomeLoad::loadDashboard() {
  reload();
  // A copy, because finishDashboardLoad empties the member before it completes the waiters.
  // Nothing of this object is touched after the wait, which the destructor may have ended.
  const tx::Completer<void> done = *dashboardWaiters_;
  co_await done;
}

void StudentHomeLoad::reload() {
  // An existing completer stays, so those who waited for the replaced load now wait for this one.
  if (!dashboardWaiters_) dashboardWaiters_.emplace();
  // The joinable courses of an earlier dashboard load may still be out, and their end must not
  // finish this load.
  dashboardAwaitsAvailable_ = false;
  isLoading_ = true;
  error_.reset();
  emit bodyChanged();
  dashboardLoad_->start<DashboardAnswer>(
      fetchDashboard(studentRepository_, courseRepository_, alive_.guard()),
      [this](DashboardAnswer answer) {
        isLoading_ = false;
        if (!answer.student) {
          // Without a record the earlier rows stay and the available courses are not loaded.
          error_ = kNoStudent;
          emit bodyChanged();
          finishDashboardLoad();
          return;
        }
        // Compared before the move below replaces the old record.
        const bool studentChanged = !student_ || *student_ != *answer.student;
        student_ = std::move(answer.student);
        setMyCourses(std::move(answer.rows));
        // The local variable hides the signal of the same name, hence this->.
        if (studentChanged) emit this->studentChanged();
        emit bodyChanged();
        // Set before the catalogue starts, so that no loadEnded can come while the flag is still
        // down and leave the waiters hanging.
        dashboardAwaitsAvailable_ = true;
        catalogue_.loadAvailableCourses();
      },
      [this](const std::exception&) {
        isLoading_ = false;
        error_ = kDashboardFailed;
        emit bodyChanged();
        finishDashboardLoad();
      });
}

void StudentHomeLoad::finishDashboardLoad() {
  // A newer load under way ends the wait itself.
  if (dashboardLoad_->isBusy()) return;
  dashboardAwaitsAvailable_ = false;
  emit dashboardLoadFinished();
  if (dashboardWaiters_) {
    tx::Completer<void> waiters = *dashboardWaiters_;
    // Emptied before completing: a waiter that wakes and loads again then gets a fresh completer
    // instead of the finished one.
    dashboardWaiters_.reset();
    waiters.complete();
  }
}

QCoro::Task<StudentHomeLoad::DashboardAnswer> StudentHomeLoad::fetchDashboard(
    std::shared_ptr<StudentRepository> students, std::shared_ptr<CourseRepository> courses,
    tx::AliveToken::Guard guard) {
  // The record and the enrollments are asked for side by side, and both are needed to go on.
  auto [record, enrolled] = co_await tx::whenAll(students->getCurrentStudent(), courses->getMyCourses());
  if (!guard) co_return DashboardAnswer{};
  HeldRows<EnrollmentRow> rows = enrolled;
  try {
    // Each of the two additions assigns rows only when it succeeds, so a failure leaves the rows
    // as they were before that step.
    rows = co_await courses->withCourseTeachersAndAnnouncements(rows);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر جلب أسماء المعلمين وتاريخ إعلان المقرر: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  // Without a record the caller shows an error and drops the rows, so the withdrawal statuses are
  // not asked for.
  if (!record || !guard) co_return DashboardAnswer{std::nullopt, std::move(rows)};
  try {
    rows = co_await courses->withWithdrawalStatuses(rows);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالات طلبات الانسحاب: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  co_return DashboardAnswer{std::move(record), std::move(rows)};
}

void StudentHomeLoad::setMyCourses(HeldRows<EnrollmentRow> rows) {
  // Equal rows are dropped silently, so a reload that brings nothing new does not make listeners
  // rebuild.
  if (rows == myCourses_) return;
  myCourses_ = std::move(rows);
  emit myCoursesChanged();
}

// Only an active enrollment counts: a course whose enrollment is still "pending" gives false.
bool StudentHomeLoad::isAlreadyEnrolled(const QString& courseId) const {
  for (const EnrollmentRow enrollment : myCourses_) {
    if (enrollment.hasCourse() && enrollment.course().id() == courseId &&
        enrollment.status() == QLatin1String("active"))
      return true;
  }
  return false;
}

// Counts by status alone, even where no course is nested: active, pending, active gives 2.
int StudentHomeLoad::activeCoursesCount() const {
  int active = 0;
  for (const EnrollmentRow enrollment : myCourses_)
    if (enrollment.status() == QLatin1String("active")) ++active;
  return active;
}

// The enrollment's status plays no part, so a row that activeCoursesCount leaves out can still be
// listed here.
HeldRows<EnrollmentRow> StudentHomeLoad::publishedCourses() const {
  return myCourses_.filtered([](const EnrollmentRow& enrollment) {
    const CourseRow course = enrollment.course();
    return enrollment.hasCourse() && course.namesId() && course.isPublished();
  });
}
