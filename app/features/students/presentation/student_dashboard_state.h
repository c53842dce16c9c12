#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/write_action.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

class RoleRepository;
class CourseRepository;
class NotificationRepository;
class StudentRepository;

// Everything the student home knows, and the loads and requests that change it. The views draw
// it and call its actions; each change is told by the signal of the part it concerns, so a view
// redraws only what changed. Navigation, dialogs and floating messages belong to the page.
class StudentDashboardState : public QObject {
  Q_OBJECT
 public:
  static constexpr tx::milliseconds heartbeatPeriod{30000};
  static inline const QString settingsBoxName = QStringLiteral("student_dashboard_settings");
  static inline const QString expandedKey = QStringLiteral("available_courses_expanded");

  // Grounds of the floating messages: a sent request, a refused join request, a failed withdrawal.
  static inline const QColor sentGround{0x2E, 0x7D, 0x32};
  static inline const QColor refusedGround{0xEF, 0x6C, 0x00};
  static inline const QColor failedGround{0xC6, 0x28, 0x28};

  // The loads are tied to the page: they stop touching anything once it is gone.
  StudentDashboardState(AppServices& services, QWidget* page);
  ~StudentDashboardState() override;

  // What the home does when it opens: the dashboard load, the unread count, the first heartbeat,
  // the saved fold of the available courses, then a heartbeat every period.
  void open();

  // ---- the state
  const std::optional<tx::Json>& student() const { return student_; }
  // The student's enrollments, each with its course nested.
  const tx::JsonList& myCourses() const { return myCourses_; }
  const tx::JsonList& availableCourses() const { return availableCourses_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }
  bool isLoadingAvailableCourses() const { return isLoadingAvailableCourses_; }
  const std::optional<QString>& availableCoursesError() const { return availableCoursesError_; }
  bool isJoining() const { return isJoining_; }
  bool isWithdrawing(const QString& enrollmentId) const;
  int unreadNotificationsCount() const { return unreadNotificationsCount_; }
  bool availableCoursesExpanded() const { return availableCoursesExpanded_; }
  // The text of the search field, as typed.
  const QString& searchText() const { return searchText_; }

  // ---- rules read by the views
  int activeCoursesCount() const;
  bool isAlreadyEnrolled(const QString& courseId) const;
  // The student's join request for this available course waits for the teacher.
  static bool isJoinPending(const tx::Json& course);
  bool isNewCourse(const tx::Json& course) const;
  // The courses of the student's enrollments that have an id and are published, in their order.
  tx::JsonList publishedCourses() const;
  // Announced less than seven whole days before now (and not in the future).
  static bool isNewCourse(const tx::Json& course, const QDateTime& nowUtc);
  // The messaging service's host of the share link (a build setting).
  static QString shareHost();
  // The text a course is recommended with, every line ended by a line feed.
  static QString shareMessage(const tx::Json& course);
  // https://<host>/?text=<message encoded as a URI component>.
  static QUrl shareLink(const QString& message);
  // The failure's own text without its first "Exception: ", or the fallback when that leaves nothing.
  static QString cleanEnrollmentError(const std::exception& failure);

  // What stands before the withdrawal question of an enrollment.
  enum class WithdrawalCheck { Ask, NoEnrollmentId, AlreadySending, AlreadyPending };
  WithdrawalCheck checkWithdrawal(const tx::Json& enrollment) const;

  // ---- actions
  // Completes after the dashboard and then the available courses are loaded, or after a failure.
  // A load started while one runs takes its place; every waiter waits for the newest.
  QCoro::Task<> loadDashboard();
  void reload();
  void loadUnreadNotificationsCount();
  void loadAvailableCourses();
  void setSearchText(const QString& text);
  void searchAvailableCourses();
  void toggleAvailableCoursesExpanded();
  void joinCourse(const tx::Json& course);
  // Sends the withdrawal request of a confirmed enrollment, then reloads the home.
  void submitWithdrawal(const QString& enrollmentId);
  void shareCourse(const tx::Json& course);
  void signOut();
  // Sent when the home opens, on every tick and when the application comes back to the front.
  void sendPresenceHeartbeat();

 signals:
  // The body's state: loading, failed or shown.
  void bodyChanged();
  void studentChanged();
  void myCoursesChanged();
  // Loading or failure of the available courses, or their rows.
  void availableCoursesChanged();
  // The rows of the available courses were replaced by different ones.
  void availableRowsChanged();
  void unreadCountChanged();
  void expandedChanged();
  void searchTextChanged();
  void joiningChanged();
  void withdrawingChanged(const QString& enrollmentId);
  // A dashboard load ended (shown, failed, or its available courses are in).
  void dashboardLoadFinished();
  // A floating message for the page to show; an invalid ground means the theme's.
  void notice(const QString& text, const QColor& ground);
  void signedOut();

 private:
  struct DashboardAnswer {
    std::optional<tx::Json> student;
    tx::JsonList rows;
  };
  static QCoro::Task<DashboardAnswer> fetchDashboard(std::shared_ptr<StudentRepository> students,
                                                     std::shared_ptr<CourseRepository> courses,
                                                     tx::AliveToken::Guard guard);
  static QCoro::Task<tx::JsonList> fetchAvailableCourses(std::shared_ptr<CourseRepository> courses,
                                                         std::optional<QString> query, tx::AliveToken::Guard guard);
  static QCoro::Task<tx::JsonList> attachTeacherNames(std::shared_ptr<CourseRepository> courses, tx::JsonList rows,
                                                      bool nested);
  static QCoro::Task<tx::JsonList> markPendingJoins(std::shared_ptr<CourseRepository> courses, tx::JsonList rows);
  // Set on an available course row whose join request is pending.
  static constexpr const char* joinPendingKey = "join_pending";
  static QCoro::Task<tx::JsonList> attachWithdrawalStatuses(std::shared_ptr<CourseRepository> courses,
                                                            tx::JsonList rows);
  static QCoro::Task<> heartbeat(std::shared_ptr<StudentRepository> students);
  static QCoro::Task<> requestJoin(std::shared_ptr<CourseRepository> courses, QString courseId,
                                   std::optional<double> price);
  QCoro::Task<> joinSeen(std::exception_ptr failure, std::optional<QString> title);
  QCoro::Task<> withdrawalSeen(std::exception_ptr failure);
  // The home the state belongs to, over which its changes run.
  QWidget* homePage() const;
  QCoro::Task<> share(tx::Json course);
  QCoro::Task<> leave();

  void startDashboardLoad();
  void startAvailableLoad(std::optional<QString> query);
  void finishDashboardLoad();
  void loadAvailableCoursesExpandedState();
  void setMyCourses(tx::JsonList rows);
  void setAvailableCourses(tx::JsonList rows);

  AppServices& services_;
  std::shared_ptr<StudentRepository> studentRepository_;
  std::shared_ptr<CourseRepository> courseRepository_;
  std::shared_ptr<RoleRepository> authRepository_;
  std::shared_ptr<NotificationRepository> notificationRepository_;

  std::optional<tx::Json> student_;
  tx::JsonList myCourses_;
  tx::JsonList availableCourses_;
  QString searchText_;
  bool isLoading_ = true;
  bool isLoadingAvailableCourses_ = false;
  bool isJoining_ = false;
  // The enrollments whose withdrawal request is being sent.
  BusyKeys* withdrawing_ = new BusyKeys(this);
  int unreadNotificationsCount_ = 0;
  std::optional<QString> error_;
  std::optional<QString> availableCoursesError_;
  QTimer* heartbeatTimer_ = nullptr;
  bool availableCoursesExpanded_ = true;

  PageLoad* dashboardLoad_;
  PageLoad* availableLoad_;
  PageLoad* unreadLoad_;
  // Set while the available courses of a dashboard load are still out.
  bool dashboardAwaitsAvailable_ = false;
  // Those who wait for the dashboard load under way.
  std::optional<tx::Completer<void>> dashboardWaiters_;
  tx::AliveToken alive_;
};
