#pragma once

#include "app/features/students/data/course_repository.h"
#include "app/features/students/data/student_repository.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class BusyIndicator;
class CardGrid;

// "/student": the student's home. It loads the student's record and courses, keeps the student's
// presence alive with a heartbeat, counts unread notifications, offers the published courses for
// joining, sends join and withdrawal requests, shares courses through the messaging service and
// leads to every other student page.
class StudentDashboardPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr tx::milliseconds heartbeatPeriod{30000};
  static inline const QString settingsBoxName = QStringLiteral("student_dashboard_settings");
  static inline const QString expandedKey = QStringLiteral("available_courses_expanded");

  explicit StudentDashboardPage(QWidget* parent = nullptr);
  ~StudentDashboardPage() override;

  // The messaging service's host of the share link (a build setting).
  static QString shareHost();
  // The text a course is recommended with, every line ended by a line feed.
  static QString shareMessage(const tx::Json& course);
  // https://<host>/?text=<message encoded as a URI component>.
  static QUrl shareLink(const QString& message);
  // Announced less than seven whole days before now (and not in the future).
  static bool isNewCourse(const tx::Json& course, const QDateTime& nowUtc);

 signals:
  // A dashboard load ended (shown, failed, or its available courses are in).
  void dashboardLoadFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- state operations
  static QCoro::Task<> sendPresenceHeartbeat();
  QCoro::Task<> loadUnreadNotificationsCount();
  QCoro::Task<> loadAvailableCoursesExpandedState();
  QCoro::Task<> loadDashboard();
  static QCoro::Task<tx::JsonList> attachTeacherNames(tx::JsonList rows, bool nested);
  static QCoro::Task<tx::JsonList> attachWithdrawalStatuses(tx::JsonList rows);
  QCoro::Task<> loadAvailableCourses();
  // The available courses, or those matching a search query; each with its own failure text.
  QCoro::Task<> fillAvailableCourses(std::optional<QString> query);
  QCoro::Task<> signOut();
  void onApplicationStateChanged(Qt::ApplicationState state);

  // ---- available courses and join requests
  QCoro::Task<> toggleAvailableCoursesExpanded();
  QCoro::Task<> searchAvailableCourses();
  bool isAlreadyEnrolled(const QString& courseId) const;
  QCoro::Task<> joinCourse(tx::Json course);
  static QString cleanEnrollmentError(const std::exception& failure);

  // ---- withdrawal and sharing
  QCoro::Task<> requestCourseWithdrawal(tx::Json enrollment);
  QCoro::Task<> shareCourse(tx::Json course);

  // ---- portal and navigation
  QCoro::Task<> openCoursePortal(bool forExams);
  QCoro::Task<> openAssignmentsPage();
  QCoro::Task<> openStudentQrAttendancePage();
  QCoro::Task<> openFinancialPage();
  QCoro::Task<> openNotificationsPage();
  QCoro::Task<> openJoinCoursePage();
  QCoro::Task<> pushPage(QWidget* page);
  QCoro::Task<> pushPath(QString location);
  QCoro::Task<> refreshFromPull();
  void openCourse(const QString& courseId);

  // ---- screen
  void buildView();
  QWidget* buildHeaderBar();
  QWidget* buildWelcomeCard();
  QWidget* buildStudentHighlights();
  QWidget* buildStudentInfo();
  QWidget* buildAvailableCoursesSection();
  QWidget* buildCoursesSection();
  QWidget* buildFeatureGrid();
  QWidget* buildAvailableCourseCard(const tx::Json& course, QWidget* parent);
  QWidget* buildCourseCard(const tx::Json& enrollment, QWidget* parent);
  QWidget* buildPortalTile(int index, QWidget* parent);
  // Brings the widgets in line with the state; the course grids start over when their rows changed.
  void render();
  void renderAvailableCourses();
  void renderCourseCards();
  void updateSearchAction();
  void applyMargins();

  // ---- state
  std::shared_ptr<StudentRepository> studentRepository;
  std::shared_ptr<CourseRepository> courseRepository;
  QLineEdit* searchController = nullptr;
  std::optional<tx::Json> student;
  tx::JsonList myCourses;
  tx::JsonList availableCourses;
  bool isLoading = true;
  bool isLoadingAvailableCourses = false;
  bool isJoining = false;
  QSet<QString> withdrawingEnrollmentIds;
  int unreadNotificationsCount = 0;
  std::optional<QString> error;
  std::optional<QString> availableCoursesError;
  QTimer* heartbeatTimer = nullptr;
  bool availableCoursesExpanded = true;

  tx::AliveToken alive_;
  QMetaObject::Connection lifecycle_;
  // Bumped whenever the rows are replaced, so that the grids start over rather than redraw.
  quint64 availableVersion_ = 0;
  quint64 myCoursesVersion_ = 0;
  bool pulling_ = false;
  int pullDistance_ = 0;

  // ---- widgets
  QToolButton* notificationsButton_ = nullptr;
  QLabel* badge_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  BusyIndicator* pullIndicator_ = nullptr;
  QWidget* loadingBox_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorText_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* greeting_ = nullptr;
  QWidget* emailRow_ = nullptr;
  QLabel* email_ = nullptr;
  QLabel* myCoursesValue_ = nullptr;
  QLabel* activeCoursesValue_ = nullptr;
  QLabel* notificationsValue_ = nullptr;
  QLabel* studentNumberValue_ = nullptr;
  QLabel* gradeValue_ = nullptr;
  QLabel* schoolValue_ = nullptr;
  QWidget* infoTiles_ = nullptr;
  QLabel* availableSubtitle_ = nullptr;
  QLabel* availableCount_ = nullptr;
  QLabel* availableArrow_ = nullptr;
  QWidget* availableBody_ = nullptr;
  QToolButton* searchAction_ = nullptr;
  QWidget* availableLoading_ = nullptr;
  QWidget* availableErrorBox_ = nullptr;
  QLabel* availableErrorText_ = nullptr;
  QWidget* availableEmpty_ = nullptr;
  QLabel* availableEmptyIcon_ = nullptr;
  QLabel* availableEmptyText_ = nullptr;
  QLabel* availableEmptyHint_ = nullptr;
  CardGrid* availableGrid_ = nullptr;
  QLabel* myCoursesCount_ = nullptr;
  QWidget* myCoursesEmpty_ = nullptr;
  CardGrid* myCoursesGrid_ = nullptr;
  CardGrid* portalGrid_ = nullptr;
};
