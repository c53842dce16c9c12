/*
 * Sends the student's join and withdrawal requests, opens the share link and signs out, reporting
 * results through the notice and signedOut signals. Both requests go through runWrite: the
 * repository call comes first, then joinSeen or withdrawalSeen turns its outcome into a notice
 * and, on success, awaits a reload of the home. Joining has one busy flag for the whole home,
 * while withdrawals are busy per enrollment. Work that can outlast this object checks a guard from
 * alive_ before it emits.
 */
#include "app/features/students/presentation/student_home_requests.h"

#include "app/core/data/role_repository.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/write_action.h"
#include "app/features/students/data/course_repository.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_home_load.h"
#include "app/features/students/presentation/student_home_rules.h"
#include "platform/ui/url_launcher.h"

#include <QWidget>

StudentHomeRequests::StudentHomeRequests(AppServices& services, StudentHomeLoad& home, QWidget* page)
    : QObject(page),
      services_(services),
      home_(home),
      courseRepository_(services.get<CourseRepository>()),
      authRepository_(services.get<RoleRepository>()),
      withdrawing_(new BusyKeys(this)) {}

// The parent is the page given to the constructor.
QWidget* StudentHomeRequests::homePage() const { return qobject_cast<QWidget*>(parent()); }

// ---- join requests ----------------------------------------------------------------------------------

void StudentHomeRequests::joinCourse(const CourseRow& course) {
  // One join at a time for the whole home: while one is being sent, a tap on another course does
  // nothing.
  if (isJoining_) return;
  const QString courseId = course.id();
  if (courseId.isEmpty()) return;
  // Title and price are copied out now, as the course is only a reference and the request runs on
  // after this call returns.
  std::optional<QString> title;
  if (course.hasTitle()) title = course.title().trimmed();
  // A course without a price is sent with none; this differs from a price that can't be read,
  // which stops the request.
  std::optional<double> price;
  if (course.hasPrice()) {
    price = course.priceNumber();
    // A price that is no number would make a wrong fee: nothing is sent.
    if (!price) {
      emit notice(QStringLiteral("تعذر إرسال طلب الانضمام."), Notice::Plain);
      return;
    }
  }
  WriteSpec spec;
  spec.running = [this, guard = alive_.guard()](bool running) {
    // The end of the write may be reported after the home has closed.
    if (!guard) return;
    isJoining_ = running;
    emit joiningChanged();
  };
  // The buttons keep their sending look until the home has reloaded.
  std::function<QCoro::Task<>()> change = [this, courses = courseRepository_, courseId, price, title] {
    return thenSeen(this, requestJoin(courses, courseId, price),
                    [this, title](std::exception_ptr failure) { return joinSeen(failure, title); });
  };
  tx::detach(runWrite(homePage(), std::move(change), std::move(spec)), "join course");
}

// Static and fed by value, so the request depends on nothing of the home once it is under way.
QCoro::Task<> StudentHomeRequests::requestJoin(std::shared_ptr<CourseRepository> courses, QString courseId,
                                               std::optional<double> price) {
  try {
    co_await courses->requestCourseEnrollment(courseId, price);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("COURSE ENROLLMENT ERROR: ") + AppErrorMessage::safeMessage(e)
                                     << tx::describe(e).typeName;
    // Logged here but passed on, because joinSeen needs the failure to tell the student.
    throw;
  }
}

QCoro::Task<> StudentHomeRequests::joinSeen(std::exception_ptr failure, std::optional<QString> title) {
  if (failure) {
    try {
      // An exception_ptr can be read only by throwing it again.
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      emit notice(studenthome::cleanEnrollmentError(e), Notice::Refused);
    }
    // After a refusal nothing has changed, so the home is not reloaded.
    co_return;
  }
  emit notice(QStringLiteral("تم إرسال طلب الانضمام إلى ") + QLatin1Char('"') +
                  title.value_or(QStringLiteral("هذا المقرر")) + QLatin1Char('"') +
                  QStringLiteral(" بنجاح. بانتظار موافقة المعلم."),
              Notice::Sent);
  // The notice is out before the reload, so the student needn't wait for it. Awaiting the reload
  // makes it part of the write.
  co_await home_.loadDashboard();
}

// ---- withdrawal requests ----------------------------------------------------------------------------

bool StudentHomeRequests::isWithdrawing(const QString& enrollmentId) const {
  return withdrawing_->isBusy(enrollmentId);
}

// The order matters. A request being sent is not yet in the loaded rows, so the busy key is asked
// first: during sending the answer is AlreadySending, and once reloaded rows say "pending" it is
// AlreadyPending. Every other status leads to Ask.
StudentHomeRequests::WithdrawalCheck StudentHomeRequests::checkWithdrawal(const EnrollmentRow& enrollment) const {
  const QString id = enrollment.id();
  if (id.isEmpty()) return WithdrawalCheck::NoEnrollmentId;
  if (withdrawing_->isBusy(id)) return WithdrawalCheck::AlreadySending;
  if (enrollment.withdrawalStatus() == QLatin1String("pending")) return WithdrawalCheck::AlreadyPending;
  return WithdrawalCheck::Ask;
}

void StudentHomeRequests::submitWithdrawal(const QString& enrollmentId) {
  // Only a missing id is refused here. The other cases are checkWithdrawal's, to be asked before
  // the student confirms.
  if (enrollmentId.isEmpty()) return;
  WriteSpec spec;
  // Marks this enrollment as busy in withdrawing_, which isWithdrawing and checkWithdrawal read;
  // other enrollments stay free.
  spec.row = {withdrawing_, enrollmentId};
  // The flag is ignored: the signal only names the enrollment, and listeners ask isWithdrawing for
  // its state.
  spec.running = [this, guard = alive_.guard(), enrollmentId](bool) {
    if (guard) emit withdrawingChanged(enrollmentId);
  };
  // The row keeps its sending look until the home has reloaded.
  std::function<QCoro::Task<>()> change = [this, courses = courseRepository_, enrollmentId] {
    return thenSeen(this, keepAlive(courses, courses->submitCourseWithdrawalRequest(enrollmentId)),
                    [this](std::exception_ptr failure) { return withdrawalSeen(failure); });
  };
  tx::detach(runWrite(homePage(), std::move(change), std::move(spec)), "withdrawal request");
}

QCoro::Task<> StudentHomeRequests::withdrawalSeen(std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      // Shown with a prefix and as Failed, unlike a refused join, which shows the cleaned text
      // alone.
      emit notice(QStringLiteral("تعذر إرسال الطلب: ") + AppErrorMessage::safeMessage(e), Notice::Failed);
    }
    co_return;
  }
  emit notice(QStringLiteral("تم إرسال طلب الانسحاب إلى المعلم بنجاح."), Notice::Sent);
  co_await home_.loadDashboard();
}

// ---- sharing and sign-out ---------------------------------------------------------------------------

void StudentHomeRequests::shareCourse(const CourseRow& course) {
  // The link is built before the coroutine starts, so the course need not outlive this call.
  tx::detach(share(studenthome::shareLink(studenthome::shareMessage(course))), "share course");
}

QCoro::Task<> StudentHomeRequests::share(QUrl link) {
  // Taken before the first wait, since afterwards this object may be gone and alive_ with it.
  const auto guard = alive_.guard();
  try {
    const bool opened = co_await services_.urlLauncher().launch(link);
    // A launcher that answers false and one that throws get different messages.
    if (!opened && guard) emit notice(QStringLiteral("تعذر فتح واتساب للمشاركة."), Notice::Plain);
  } catch (const std::exception&) {
    if (guard) emit notice(QStringLiteral("حدث خطأ أثناء مشاركة المقرر."), Notice::Plain);
  }
}

void StudentHomeRequests::signOut() { tx::detach(leave(), "student sign-out"); }

QCoro::Task<> StudentHomeRequests::leave() {
  const auto guard = alive_.guard();
  // A local share keeps the repository alive until the sign-out is through, even if the home
  // closes meanwhile.
  const auto auth = authRepository_;
  try {
    co_await auth->signOut();
    if (guard) emit signedOut();
  } catch (const std::exception& e) {
    if (guard) emit notice(QStringLiteral("تعذر تسجيل الخروج: ") + AppErrorMessage::safeMessage(e), Notice::Plain);
  }
}
