#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/presentation/admin_dashboard_parts.h"
#include "platform/async/async.h"

#include <QMap>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class AdminAssistantsRepository;
class AdminHomeRepository;
class AdminAccountsRepository;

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
  bool isAccessResolved() const;
  bool isPrimaryAdmin() const;
  bool isAssistant() const;
  const QSet<QString>& permissions() const;
  const QMap<QString, int>& statistics() const;
  bool isLoading() const;
  const std::optional<QString>& error() const;
  int unreadSupportCount() const;
  bool isCheckingAccount() const;
  bool isSigningOut() const;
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
  QWidget* buildStatistics(QWidget* parent);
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
  // An assistant's keys, read again (nothing for the primary administrator).
  void rereadPermissions();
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

  // What the page knows, its loads and its widgets: the page's own business.
  struct State;
  std::unique_ptr<State> state_;
};
