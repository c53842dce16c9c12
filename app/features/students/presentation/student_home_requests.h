#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QObject>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

class CourseRepository;
class RoleRepository;
class StudentHomeLoad;

// What the student sends from the home: join and withdrawal requests, a course shared through the
// messaging service, and the sign-out. Each tells its outcome as a floating message for the page.
class StudentHomeRequests : public QObject {
  Q_OBJECT
 public:
  // What a floating message reports, for the page to give it its look.
  enum class Notice { Plain, Sent, Refused, Failed };
  Q_ENUM(Notice)

  StudentHomeRequests(AppServices& services, StudentHomeLoad& home, QWidget* page);

  bool isJoining() const { return isJoining_; }
  bool isWithdrawing(const QString& enrollmentId) const;

  // What stands before the withdrawal question of an enrollment.
  enum class WithdrawalCheck { Ask, NoEnrollmentId, AlreadySending, AlreadyPending };
  WithdrawalCheck checkWithdrawal(const EnrollmentRow& enrollment) const;

  void joinCourse(const CourseRow& course);
  // Sends the withdrawal request of a confirmed enrollment, then reloads the home.
  void submitWithdrawal(const QString& enrollmentId);
  void shareCourse(const CourseRow& course);
  void signOut();

 signals:
  void joiningChanged();
  void withdrawingChanged(const QString& enrollmentId);
  void notice(const QString& text, StudentHomeRequests::Notice kind);
  void signedOut();

 private:
  static QCoro::Task<> requestJoin(std::shared_ptr<CourseRepository> courses, QString courseId,
                                   std::optional<double> price);
  QCoro::Task<> joinSeen(std::exception_ptr failure, std::optional<QString> title);
  QCoro::Task<> withdrawalSeen(std::exception_ptr failure);
  QCoro::Task<> share(QUrl link);
  QCoro::Task<> leave();
  // The home the requests belong to, over which their changes run.
  QWidget* homePage() const;

  AppServices& services_;
  StudentHomeLoad& home_;
  std::shared_ptr<CourseRepository> courseRepository_;
  std::shared_ptr<RoleRepository> authRepository_;
  bool isJoining_ = false;
  // The enrollments whose withdrawal request is being sent.
  BusyKeys* withdrawing_;
  tx::AliveToken alive_;
};
