#pragma once

#include "app/features/admin/presentation/admin_dashboard_parts.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class AdminAssistantsRepository;
class AdminHomeRepository;
class AdminAccountsRepository;
class AppServices;
class BadgeToolButton;
class ChannelSubscription;
class IconButton;
class PageLoad;
class QDialog;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ShapeGrid;
class TapCard;

// "/admin" (and "/"): the administrator home and the entry of the administration area, for the
// primary administrator and for administrator assistants. On opening it decides on its own who
// the user is (primary administrator, assistant with permission keys, or refused) and from then
// on shows that role's home: the welcome header, the platform's figures (primary administrator),
// the management tiles the role may open, the system tools (primary administrator), and, for whoever
// may work support, the support button whose badge follows unread teacher messages live.
class AdminDashboardPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString refusedText = QStringLiteral("هذا الحساب غير مخول بدخول لوحة الإدارة.");
  static inline const QString liveSupportText = QStringLiteral("وصلت رسالة دعم فني جديدة من أحد المعلمين.");

  explicit AdminDashboardPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminDashboardPage() override;

  // ---- the state, for tests
  bool isAccessResolved() const { return accessResolved_; }
  bool isPrimaryAdmin() const { return primary_; }
  bool isAssistant() const { return assistant_; }
  const QSet<QString>& permissions() const { return permissions_; }
  const QMap<QString, int>& statistics() const { return statistics_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  int unreadSupportCount() const { return unreadSupport_; }
  bool isCheckingAccount() const { return checkingAccount_; }
  bool isSigningOut() const { return signingOut_; }
  // The support channel's name; empty while there is none.
  QString supportChannelName() const;
  // Unread counts and permission re-reads ended so far (applied or failed); tests wait on them.
  int supportCountsFinished() const;
  int permissionReadsFinished() const;

 private:
  struct Access {
    bool primary = false;
    bool assistant = false;
    QSet<QString> keys;
  };
  static QCoro::Task<Access> decideAccess(std::shared_ptr<AdminAssistantsRepository> assistants);

  // ---- the screen
  void buildView();
  QWidget* buildAppBar();
  QWidget* buildRefusedView();
  QWidget* buildWelcome();
  QWidget* buildStatistics();
  QWidget* buildTools();
  QWidget* sectionHeading(const QString& name, AppIcon icon, const QColor& color, const QString& title,
                          const QString& subtitle);
  TapCard* tileCard(const adminhome::ManagementTile& tile);
  TapCard* statCard(const adminhome::StatCard& card);
  // Brings every part in line with the state.
  void render();
  void renderStatistics();
  void fitToWidth();
  int bodyWidth() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // ---- loads and actions
  void initializeDashboard();
  void refreshDashboard();
  void loadStatistics();
  void loadUnreadSupportMessages();
  void subscribeToSupportMessages();
  void startSupportFollowing();
  void open(const QString& route);
  QCoro::Task<> pushRoute(QString route);
  QCoro::Task<> openAdminSupport();
  QCoro::Task<> signOut();
  QCoro::Task<> checkOldTeacherAccount();
  QDialog* makeResultDialog(const adminhome::AccountCheck& check);
  void snack(const QString& text);

  AppServices& services_;
  std::shared_ptr<AdminAccountsRepository> adminRepository_;
  std::shared_ptr<AdminAssistantsRepository> assistantsRepository_;
  std::shared_ptr<AdminHomeRepository> homeRepository_;

  bool accessResolved_ = false;
  bool primary_ = false;
  bool assistant_ = false;
  QSet<QString> permissions_;
  QMap<QString, int> statistics_;
  bool loading_ = true;
  bool checkingAccount_ = false;
  bool signingOut_ = false;
  std::optional<QString> error_;
  int unreadSupport_ = 0;
  QPointer<ChannelSubscription> supportFeed_;

  PageLoad* accessLoad_;
  PageLoad* statisticsLoad_;
  PageLoad* supportLoad_;
  PageLoad* permissionsLoad_;

  // ---- widgets
  BadgeToolButton* supportButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QToolButton* signOutButton_ = nullptr;
  QWidget* signOutBusy_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* deciding_ = nullptr;
  QWidget* refused_ = nullptr;
  QLabel* refusedText_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* welcome_ = nullptr;
  QLabel* welcomeTitle_ = nullptr;
  QLabel* emblem_ = nullptr;
  QWidget* teachersButton_ = nullptr;
  QWidget* studentsButton_ = nullptr;
  QWidget* overviewHeading_ = nullptr;
  QWidget* statisticsSection_ = nullptr;
  QStackedWidget* statisticsStack_ = nullptr;
  QWidget* statisticsLoading_ = nullptr;
  QWidget* statisticsError_ = nullptr;
  QLabel* statisticsErrorText_ = nullptr;
  QWidget* statisticsRetry_ = nullptr;
  QWidget* statisticsShown_ = nullptr;
  QWidget* errorBar_ = nullptr;
  QLabel* errorBarText_ = nullptr;
  QWidget* errorBarRetry_ = nullptr;
  QMap<QString, QLabel*> statValues_;
  QLabel* gridTitle_ = nullptr;
  QLabel* gridSubtitle_ = nullptr;
  ShapeGrid* tileGrid_ = nullptr;
  QMap<QString, TapCard*> tiles_;
  QWidget* toolsHeading_ = nullptr;
  QWidget* tools_ = nullptr;
  IconButton* checkButton_ = nullptr;
};
