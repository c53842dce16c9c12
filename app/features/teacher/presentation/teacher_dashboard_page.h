#pragma once

#include "app/features/teacher/data/teacher_home_repository.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppServices;
class AuthRepository;
class ChannelSubscription;
class CardGrid;
class NotificationRepository;
class PageBody;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TapCard;
class TeacherRepository;
enum class AppIcon;

namespace teacherhome {
class BadgeToolButton;
class ShapeGrid;
}  // namespace teacherhome

// "/teacher": the teacher's home and the hub of every teacher tool. It shows the teacher's
// courses with their student and fee figures, the permissions, the chat state of each course, the
// storage used, and the unread notifications and support replies (these live, over a realtime
// channel); it opens every teaching page and hands its one teacher repository to the private ones.
class TeacherDashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherDashboardPage() override;

  // The product's web page for managing protected videos.
  static QUrl kyrManagementUrl();

  // ---- the state, for the views and for tests
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }
  const tx::JsonList& courses() const { return courses_; }
  int pendingRequestsCount() const { return pendingRequestsCount_; }
  int unreadNotificationsCount() const { return unreadNotificationsCount_; }
  int unreadSupportMessagesCount() const { return unreadSupportMessagesCount_; }
  bool canManageCourseChat() const { return canManageCourseChat_; }
  bool canManageNotes() const { return canManageNotes_; }
  bool canUsePrivateMessaging() const { return canUsePrivateMessaging_; }
  // Per course id: true open, false locked, none when the settings could not be read.
  const QHash<QString, std::optional<bool>>& courseChatEnabled() const { return courseChatEnabled_; }
  bool isStorageLoading() const { return isStorageLoading_; }
  const std::optional<tx::Json>& storageSummary() const { return storageSummary_; }
  // Main loads ended so far (shown or failed), and side loads (permissions with chat states,
  // storage, counts); tests wait on them.
  int dashboardLoadsFinished() const { return dashboardLoadsFinished_; }
  int sideLoadsFinished() const { return sideLoadsFinished_; }
  QString supportChannelName() const;

  // The main load; also the refresh button, F5, the retry button and the returns that reload.
  QCoro::Task<> loadDashboard();

 signals:
  void dashboardLoadFinished();
  void sideLoadFinished();

 private:
  // ---- data
  QCoro::Task<> loadTeacherPermissions();
  QCoro::Task<> loadCourseChatSettings(tx::JsonList courses);
  QCoro::Task<> loadTeacherDisplayName();
  QCoro::Task<> loadTeacherStorageSummary();
  QCoro::Task<> loadTeacherUnreadNotifications();
  QCoro::Task<> loadUnreadSupportMessages();
  void subscribeToSupportMessages();
  void onSupportMessage(const tx::Json& row);
  void reload();
  void noteSideLoad();

  // ---- screen
  void buildView();
  QWidget* buildAppBar();
  QWidget* supportIcon();
  void buildBody();
  QWidget* buildWelcomeCard();
  QWidget* buildFeatureSection();
  QWidget* buildFeatureCard(AppIcon icon, const QColor& color, const QString& title, const QString& subtitle,
                            const QString& name, QLabel** badge, std::function<void()> action);
  QWidget* buildStatisticsSection();
  QWidget* buildStatCard(AppIcon icon, const QColor& color, const QString& label, const QString& name);
  QWidget* buildFinancialMetric(const QString& label, const QString& name, bool emphasize);
  QWidget* buildFinancialRow(const QString& label, const QString& name, bool emphasize);
  QWidget* buildQuickActions();
  QWidget* buildDashboardActionCard(AppIcon icon, const QColor& color, const QString& title, const QString& subtitle,
                                    const QString& name, std::function<void()> action);
  QWidget* buildCoursesSection();
  QWidget* buildEmptyCourses();
  QWidget* buildCourseCard(int index, QWidget* parent);
  QWidget* courseActionButton(AppIcon icon, std::function<void()> action, const QString& tooltip, const QString& name,
                              QWidget* parent);
  QWidget* buildCourseChatControl(const QString& courseId, const QString& courseTitle, QWidget* parent);
  QWidget* buildCompactStorageIndicator();

  // Bring the widgets in line with the state.
  void renderBody();
  void renderWelcome();
  void fitWelcomeName();
  void renderStorage();
  void renderFigures();
  void renderPermissions();
  void renderCourses();
  void renderChatControls();
  void renderNotificationsBadges();
  void renderSupportBadge();
  void relayoutMoney();

  // ---- actions and navigation
  QCoro::Task<> toggleCourseChat(QString courseId, QString courseTitle);
  void openCourse(const tx::Json& course);
  void openQuestionBank(const QString& courseId, const QString& courseTitle);
  void openCourseStudents(const QString& courseId, const QString& courseTitle);
  void openCourseEnrollmentRequests(const QString& courseId, const QString& courseTitle);
  void openCourseChat(const QString& courseId, const QString& courseTitle);
  void openPrivateMessaging(const QString& courseId, const QString& courseTitle);
  void openHomeworkOverview();
  void openSendNotifications();
  void openTeacherNotifications();
  void openStudentPresence();
  void openAttendanceManagement();
  void openStudents();
  void openEnrollmentRequests();
  void openWithdrawalRequests();
  void openPostsReview();
  void openSectionsManagement();
  void openFinancial();
  void openVideoPreview();
  void openReports();
  void openNotesStickers();
  void openSupport();
  void openKyrManagement();
  QCoro::Task<> runKyrManagement();
  QCoro::Task<> openMoreFunctions();
  QCoro::Task<> showStorageDetails();
  QCoro::Task<> signOut();

  // What runs when a pushed page closes.
  enum class OnReturn { Nothing, Reload, RecountNotifications, RecountSupport };
  void push(QWidget* page, OnReturn onReturn);
  QCoro::Task<> pushAndWait(QWidget* page, OnReturn onReturn);
  QCoro::Task<> pushPath(QString location);
  void snack(const QString& text, const QColor& ground = QColor());

  AppServices& services_;
  std::shared_ptr<TeacherRepository> teacherRepository_;
  std::shared_ptr<NotificationRepository> notificationRepository_;
  std::shared_ptr<TeacherHomeRepository> homeRepository_;
  std::shared_ptr<AuthRepository> authRepository_;

  bool isLoading_ = true;
  std::optional<QString> error_;
  tx::JsonList courses_;
  int pendingRequestsCount_ = 0;
  int studentsCount_ = 0;
  int paidStudentsCount_ = 0;
  int unpaidStudentsCount_ = 0;
  double totalFees_ = 0;
  double totalPaid_ = 0;
  double totalRemaining_ = 0;
  bool canManageCourseChat_ = false;
  bool canManageNotes_ = false;
  bool canUsePrivateMessaging_ = false;
  QHash<QString, std::optional<bool>> courseChatEnabled_;
  QSet<QString> togglingChatCourseIds_;
  std::optional<QString> teacherDisplayName_;
  std::optional<tx::Json> storageSummary_;
  bool isStorageLoading_ = true;
  int unreadNotificationsCount_ = 0;
  int unreadSupportMessagesCount_ = 0;
  QPointer<ChannelSubscription> supportChannel_;

  int dashboardLoadsFinished_ = 0;
  int sideLoadsFinished_ = 0;
  bool signingOut_ = false;
  tx::AliveToken alive_;

  // ---- views
  PageBody* body_ = nullptr;
  teacherhome::BadgeToolButton* supportButton_ = nullptr;
  teacherhome::BadgeToolButton* notificationsButton_ = nullptr;
  QLabel* welcomeName_ = nullptr;
  QLabel* welcomeEmail_ = nullptr;
  TapCard* storageIndicator_ = nullptr;
  QLabel* storageIcon_ = nullptr;
  QLabel* storageSizes_ = nullptr;
  QProgressBar* storageBar_ = nullptr;
  teacherhome::ShapeGrid* featureGrid_ = nullptr;
  QWidget* notesTile_ = nullptr;
  QLabel* notificationsTileBadge_ = nullptr;
  QLabel* moreFunctionsTileBadge_ = nullptr;
  teacherhome::ShapeGrid* statisticsGrid_ = nullptr;
  QFrame* moneyCard_ = nullptr;
  QWidget* moneyColumns_ = nullptr;
  QWidget* moneyRows_ = nullptr;
  QLabel* quickRequestsBadge_ = nullptr;
  QLabel* coursesCountChip_ = nullptr;
  QWidget* emptyCourses_ = nullptr;
  CardGrid* courseGrid_ = nullptr;

  bool eventFilter(QObject* watched, QEvent* event) override;
};
